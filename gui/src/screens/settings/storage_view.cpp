// The Storage tab: the daemon's filesystems, the disk guard and its zones.
#include "screens/settings/storage_view.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <span>

#include "quillet/i18n/i18n.hpp"
#include "settings/storage_form.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

// Builds the Storage tab once in the constructor and refreshes it from the App state in sync,
// while edits and clicks leave as Messages through the sink. The column tables give the header
// texts and width shares; the disk rows take their shares from the same table, but the zone rows
// repeat theirs in ZoneRowView. A zone row can be bound to one zone after another, so its handlers
// read the index when they fire. Zone rows are filled from shown_zones_, which sync_zones must
// refresh before it binds them.
struct Column {
    const char* text;
    // Stretch factor relative to the other columns: MOUNT has 4 of the disk table's 15.
    int share;
    // When false, the header shows the text as written instead of passing it through tr.
    bool translated;
};

// The order must match the cells DiskEntry fills, which pairs texts with columns by position.
constexpr Column kDiskColumns[] = {
    {"MOUNT", 4, false},   {"FS", 2, false},    {"FREE / TOTAL", 3, true},
    {"TORRENTS", 2, true}, {"STATUS", 2, true}, {"ZONES", 2, true},
};
// Past this the zone rows scroll inside the page.
constexpr int kZoneListMaxHeightPx = 320;
// The shares 6, 3, 2, 1, 1 must equal the stretch factors in ZoneRowView's constructor, or the
// headers drift away from their cells. The last column belongs to the remove button.
constexpr Column kZoneColumns[] = {
    {"PATH", 6, true}, {"LABEL", 3, false}, {"STAGING", 2, false}, {"ON", 1, false}, {"", 1, false},
};

constexpr int kDiskTableMaxHeightPx = 240;

std::vector<int> disk_shares() {
    std::vector<int> shares;
    for (const Column& c : kDiskColumns) {
        shares.push_back(c.share);
    }
    return shares;
}

QLineEdit* row_input(QWidget* parent, const char* placeholder) {
    auto* input = new QLineEdit(parent);
    input->setFont(text_font(12));
    input->setTextMargins(8, 4, 8, 4);
    input->setPlaceholderText(QString::fromUtf8(placeholder));
    // With the width hint ignored, the input's width comes from its stretch factor alone, whatever
    // it contains.
    input->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return input;
}

// Switches a button between the text style and the highlighted (primary) style.
void set_button_role(QPushButton* button, const char* role, bool selected) {
    // Style sheet rules that select on a property are not evaluated again when the property
    // changes, so the button has to be unpolished and polished. That is done only on a change of
    // role because it restyles the button.
    if (button->property("role").toString() != QLatin1String(role)) {
        set_role(button, role);
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    set_selected(button, selected);
}

}  // namespace

// One zone: path, label (or "staging"), the two switches and its remove button; its messages
// name the zone it shows now.
class ZoneRowView final : public QWidget {
  public:
    ZoneRowView(const Sink& sink, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        path_ = row_input(this, "/mnt/usbhdd2/Filmek");
        label_ = row_input(this, "Filmek");
        staging_text_ = text_label(QStringLiteral("staging"), 11, QFont::Normal, this);
        staging_text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        staging_ = new SyncedCheckBox(
            14,
            [this](bool on) {
                // index_ is read at the click, not when the row is built: a row first bound to
                // zone 2 and later to zone 5 sends 5.
                return Message(Message::ZoneStagingToggled{index_, on});
            },
            sink, this);
        enabled_ = new SyncedCheckBox(
            14,
            [this](bool on) {
                return Message(Message::ZoneEnabledToggled{index_, on});
            },
            sink, this);
        remove_ = text_button(
            QString::fromUtf8("\u00d7"),
            [this] { return Message(Message::RemoveZoneClicked{index_}); }, sink, this);
        remove_->setFont(text_font(14));
        set_deletes_row(remove_);
        remove_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        ring_outside(remove_);
        QObject::connect(path_, &QLineEdit::textEdited, path_, [this, sink](const QString& t) {
            sink(Message::ZonePathChanged{index_, t.toStdString()});
        });
        QObject::connect(label_, &QLineEdit::textEdited, label_, [this, sink](const QString& t) {
            sink(Message::ZoneLabelChanged{index_, t.toStdString()});
        });
        row->addWidget(path_, 6, Qt::AlignVCenter);
        row->addWidget(label_, 3, Qt::AlignVCenter);
        // Has the same share as label_, and show_row shows exactly one of the two, so the switches
        // and the remove button keep their columns.
        row->addWidget(staging_text_, 3, Qt::AlignVCenter);
        row->addWidget(staging_, 2, Qt::AlignVCenter);
        row->addWidget(enabled_, 1, Qt::AlignVCenter);
        row->addWidget(remove_, 1, Qt::AlignVCenter);
    }

    // While `busy` (a load, a save or a scan runs) the row is edited but not removed, as on the
    // other lists.
    void show_row(std::size_t index, const ZoneRow& zone, bool selected, bool busy) {
        if (named_ != index) {
            named_ = index;
            const std::pair<QWidget*, const char*> parts[] = {
                {path_, "path"},       {label_, "label"},   {staging_, "staging"},
                {enabled_, "enabled"}, {remove_, "remove"},
            };
            for (const auto& [part, name] : parts) {
                part->setObjectName(
                    QStringLiteral("zone_%1_%2").arg(QLatin1String(name)).arg(index));
            }
        }
        // From here on the row's messages name this zone.
        index_ = index;
        set_text(path_, zone.path);
        set_text(label_, zone.label);
        // A staging zone's label stays in the hidden input, so it is there again when staging is
        // switched off.
        set_visible(label_, !zone.staging);
        set_visible(staging_text_, zone.staging);
        set_text_colour(staging_text_, theme::text_faint());
        staging_->sync("", zone.staging);
        enabled_->sync("", zone.enabled);
        set_button_role(remove_, selected ? "choice_button" : "text_button", selected);
        set_busy(remove_, true, busy);
        // Chosen, it is filled with the accent: its face keeps the ring's margin.
        set_style_sheet(remove_, QStringLiteral("QPushButton{margin:%1px;padding:%2px %3px;}")
                                     .arg(kFocusRingPx)
                                     .arg(2 - kFocusRingPx)
                                     .arg(8 - kFocusRingPx));
    }

  private:
    std::size_t index_ = 0;
    // The index the object names were last made for. It is separate from index_, which starts at
    // 0: a new row for zone 0 would otherwise look as if it were already named.
    std::optional<std::size_t> named_;
    QLineEdit* path_;
    QLineEdit* label_;
    QLabel* staging_text_;
    SyncedCheckBox* staging_;
    SyncedCheckBox* enabled_;
    QPushButton* remove_;
};

StorageView::StorageView(const Sink& sink, QWidget* parent)
    : SectionView(parent), disks_(disk_shares(), 4, this) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scroll_list(this, column, 10);
    outer->addWidget(scroll);
    QWidget* body = scroll->widget();
    // column is captured by value, so these helpers must be defined after scroll_list has set it.
    const auto add = [column](QWidget* widget) {
        // Inserts in front of the column's last item, which therefore stays last: with one item
        // present, the first widget goes to position 0 and the next to 1.
        column->insertWidget(column->count() - 1, widget);
    };
    const auto add_layout = [column](QLayout* layout) {
        column->insertLayout(column->count() - 1, layout);
    };
    // Appends the labels in column order, which sync relies on to pair label i with column i. The
    // texts are set there too, so that they follow the language.
    const auto header = [&](std::span<const Column> columns, std::vector<ToneLabel*>& labels) {
        QHBoxLayout* row = bare_row(0);
        for (const Column& c : columns) {
            auto* label = new ToneLabel(10, QFont::Normal, theme::text_faint, body);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(label, c.share);
            labels.push_back(label);
        }
        return row;
    };
    for (ToneLabel*& title : titles_) {
        title = new ToneLabel(12, QFont::Medium, theme::text, body);
    }

    add(titles_[0]);
    auto* disk_table = new QVBoxLayout();
    disk_table->setSpacing(4);
    disk_table->addLayout(header(kDiskColumns, disk_header_));
    no_disks_ = new ToneLabel(11, QFont::Normal, theme::text_faint, body);
    no_disks_->setObjectName(QStringLiteral("no_disks"));
    disk_table->addWidget(no_disks_);
    // As tall as its rows up to a screenful; a longer list scrolls in its own place.
    VirtualRowList* disk_rows = disks_.widget();
    // The list was created under the view itself, before the scroll area's body existed, and moves
    // into the body here so that it scrolls with the page.
    disk_rows->setParent(body);
    disk_rows->setObjectName(QStringLiteral("disk_rows"));
    disk_rows->set_fit_height(kDiskTableMaxHeightPx);
    disk_table->addWidget(disk_rows);
    add_layout(disk_table);

    add(titles_[1]);
    QHBoxLayout* flag_row = bare_row(14);
    // The order is that of flags_ in sync: guard enabled, allow low add, require room. Swapping
    // two here alone would make a box send another box's message.
    const std::array<std::function<Message(bool)>, 3> toggles = {
        [](bool on) { return Message(Message::DiskGuardEnabledToggled{on}); },
        [](bool on) { return Message(Message::DiskGuardAllowLowAddToggled{on}); },
        [](bool on) { return Message(Message::DiskGuardRequireRoomToggled{on}); },
    };
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        flags_[i] = new SyncedCheckBox(14, toggles[i], sink, body);
        flags_[i]->setObjectName(QStringLiteral("diskguard_flag_%1").arg(i));
        flag_row->addWidget(flags_[i]);
    }
    flag_row->addStretch(1);
    add_layout(flag_row);
    QHBoxLayout* number_row = bare_row(10);
    constexpr int kWidths[] = {150, 150, 80};
    for (std::size_t i = 0; i < numbers_.size(); ++i) {
        // The loop index serves as the StorageField value, so the widths here and the captions in
        // sync must follow the order of that enum.
        const auto field = static_cast<StorageField>(i);
        numbers_[i] = new LabeledField(
            [field](std::string text) {
                return Message(Message::StorageFieldChanged{field, std::move(text)});
            },
            sink, body);
        numbers_[i]->setFixedWidth(kWidths[i]);
        numbers_[i]->input()->setObjectName(QStringLiteral("storage_field_%1").arg(i));
        number_row->addWidget(numbers_[i]);
    }
    number_row->addStretch(1);
    add_layout(number_row);
    hint_ = new ToneLabel(10, QFont::Normal, theme::text_faint, body);
    hint_->setWordWrap(true);
    add(hint_);

    add(titles_[2]);
    auto* zone_table = new QVBoxLayout();
    zone_table->setSpacing(4);
    zone_table->addLayout(header(kZoneColumns, zone_header_));
    no_zones_ = new ToneLabel(11, QFont::Normal, theme::text_faint, body);
    no_zones_->setObjectName(QStringLiteral("no_zones"));
    zone_table->addWidget(no_zones_);
    // No bind callback is given here, because binding needs the current selection and busy state;
    // sync_zones supplies one through set_typed_rows.
    zones_ = new VirtualRowList(
        [sink](QWidget* viewport) -> QWidget* { return new ZoneRowView(sink, viewport); }, nullptr,
        4, body);
    zones_->setObjectName(QStringLiteral("zone_rows"));
    // The list itself takes no keyboard focus; the inputs and buttons in its rows are separate
    // widgets with their own focus policy.
    zones_->setFocusPolicy(Qt::NoFocus);
    zones_->set_fit_height(kZoneListMaxHeightPx);
    zone_table->addWidget(zones_);
    add_layout(zone_table);
    add_zone_ = text_button(
        QString(), [] { return Message(Message::AddZoneClicked{}); }, sink, body);
    add_zone_->setObjectName(QStringLiteral("add_zone"));
    QHBoxLayout* add_row = bare_row(0);
    add_row->addWidget(add_zone_);
    add_row->addStretch(1);
    add_layout(add_row);
}

void StorageView::sync_disks(const std::vector<DiskRow>& disks) {
    set_visible(no_disks_, disks.empty());
    // The text is synced even while hidden, so it has the current language and colour when it
    // appears.
    no_disks_->sync(quillet::tr("Connect and open this tab to see the filesystems."));
    disks_.sync(disks);
}

void StorageView::sync_zones(const App& app) {
    // The rows are bound from the view's own copy, taken when their version changed.
    if (shown_zones_.version() != app.settings.storage.zones.version()) {
        // Comparing versions avoids comparing the zones one by one on every sync.
        shown_zones_ = app.settings.storage.zones;
    }
    const SharedRows<ZoneRow>& zones = shown_zones_;
    const std::optional<std::uint64_t> selected = app.settings.selected_zone;
    const bool busy = app.settings.work.busy;
    // The selection and the busy state are captured by value, so this runs on every sync and not
    // only when the zones change; otherwise rows would go on showing the old values.
    set_typed_rows<ZoneRowView>(
        zones_, zones.size(), [this, selected, busy](ZoneRowView& row, std::size_t index) {
            // The copy above is replaced before the list learns the new count, so an index from
            // the old count could still arrive: when five zones become three, index 4 is skipped.
            if (index < shown_zones_.size()) {
                // An empty selection compares unequal to every index, so no row is then marked.
                row.show_row(index, shown_zones_[index], selected == index, busy);
            }
        });
    // Scrolling only on a change leaves the user's own scroll position alone on later syncs. A
    // cleared selection is recorded too, so choosing the same zone again scrolls to it again. This
    // comes after the rows are set, so that a newly added zone is already in the list.
    if (selected != followed_zone_) {
        followed_zone_ = selected;
        if (selected) {
            zones_->scroll_to(*selected);
        }
    }
    set_visible(no_zones_, zones.empty());
    no_zones_->sync(
        quillet::tr("No zones yet: add the label folders and one staging folder per disk."));
}

void StorageView::sync(const App& app) {
    const SettingsState& settings = app.settings;
    const StorageForm& form = settings.storage;
    titles_[0]->sync(quillet::tr("Filesystems"));
    titles_[1]->sync(quillet::tr("Guard"));
    titles_[2]->sync(quillet::tr("Zones"));
    const auto header_text = [](const Column& c) {
        return c.translated ? quillet::tr(c.text) : std::string_view(c.text);
    };
    // The constructor made one label per column, so the label count is also a valid bound for the
    // column table.
    for (std::size_t i = 0; i < disk_header_.size(); ++i) {
        disk_header_[i]->sync(header_text(kDiskColumns[i]));
    }
    for (std::size_t i = 0; i < zone_header_.size(); ++i) {
        zone_header_[i]->sync(header_text(kZoneColumns[i]));
    }
    sync_disks(settings.disks);
    flags_[0]->sync(quillet::tr("Guard enabled"), form.enabled);
    flags_[1]->sync(quillet::tr("Allow low add"), form.allow_low_add);
    flags_[2]->sync(quillet::tr("Require room for the payload"), form.require_room);
    constexpr const char* kCaptions[] = {"Minimum free (bytes)", "Recovery margin (bytes)",
                                         "Poll (s)"};
    for (std::size_t i = 0; i < numbers_.size(); ++i) {
        // The texts come from the form on every sync, so the fields show the state's version of
        // what was typed.
        numbers_[i]->sync(kCaptions[i], "0", storage_field_text(form, static_cast<StorageField>(i)),
                          "");
    }
    hint_->sync(
        quillet::tr("Minimum free and margin apply per filesystem; the guard pauses "
                    "writers only, never seeds."));
    // Needs the whole App because the selection and the busy flag are kept outside the storage
    // form.
    sync_zones(app);
    const QString add = qstr(quillet::tr("Add zone"));
    if (add_zone_->text() != add) {
        add_zone_->setText(add);
    }
    set_busy(add_zone_, true, settings.work.busy);
}

}  // namespace quillet::view
