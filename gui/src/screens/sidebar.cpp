// The sidebar's widgets and their sync from the state.
#include "screens/sidebar.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "format/format.hpp"
#include "format/torrent_state.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/label_editor.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

// Builds the sidebar from a header, a scrolled column of state filters and labels, and a footer
// with a disk summary and two buttons. Clicks only send messages through the sink; highlights,
// counts and the collapsed form change when sync is next given a changed App. That method compares
// a snapshot of its inputs with the last one and returns early when nothing differs. Otherwise it
// stores the snapshot first, then applies the form if it changed, then refreshes the parts,
// because the label rows and the header read what the earlier steps stored.
constexpr int kLabelListHeightPx = 168;
constexpr QSize kLogoSizePx{113, 30};
constexpr QSize kBrandIconSizePx{24, 24};

// The lookup runs at each call, so texts set from sync follow a change of language.
QString translated(std::string_view english) {
    return qstr(quillet::tr(english));
}

// An entry's glyph, text and count, laid out in a row on the host; the parts let clicks through.
SidebarEntryParts entry_parts(QWidget* host, char32_t code_point, int text_size_px,
                              int count_size_px) {
    SidebarEntryParts parts;
    parts.row = new QHBoxLayout(host);
    parts.glyph = icon_label(code_point, text_size_px, host);
    parts.glyph->setObjectName(QStringLiteral("entry_glyph"));
    parts.text = new ElidedLabel(text_size_px, QFont::Normal, host);
    parts.text->setObjectName(QStringLiteral("entry_text"));
    parts.count = text_label(QString(), count_size_px, QFont::Normal, host);
    parts.count->setObjectName(QStringLiteral("entry_count"));
    for (QWidget* part : {static_cast<QWidget*>(parts.glyph), static_cast<QWidget*>(parts.text),
                          static_cast<QWidget*>(parts.count)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    parts.row->addWidget(parts.glyph);
    // The stretch gives the text all spare width and so holds the count at the right edge.
    parts.row->addWidget(parts.text, 1);
    parts.row->addWidget(parts.count);
    // The ignored width keeps a long text from widening the column; the height is set by
    // fit_height.
    host->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return parts;
}

// The host keeps exactly the height its content row asks for.
void fit_height(QWidget* host, QLayout* layout) {
    // The layout may hold a size from before a change of margins, font or hidden parts, so it is
    // dropped before measuring. Call this after such changes, not before.
    layout->invalidate();
    host->setFixedHeight(layout->sizeHint().height());
}

// Expanded: glyph 13, text and count, padding 7/12. Collapsed: the glyph alone at 14, centred,
// padding 8/0.
void apply_entry_form(SidebarEntryParts& parts, QWidget* host, bool collapsed, bool with_count) {
    parts.row->setSpacing(10);
    if (collapsed) {
        parts.row->setContentsMargins(0, 8, 0, 8);
    } else {
        parts.row->setContentsMargins(12, 7, 12, 7);
    }
    parts.glyph->setFont(icon_font(collapsed ? 14 : 13));
    // Hidden widgets take no room in the layout, which lets the glyph stand alone in the middle
    // when collapsed.
    parts.text->setHidden(collapsed);
    // Entries without a count, such as Settings and Servers, keep the label hidden in both forms.
    parts.count->setHidden(collapsed || !with_count);
    // An empty alignment undoes the centring when the sidebar expands again.
    parts.row->setAlignment(parts.glyph, collapsed ? Qt::AlignCenter : Qt::Alignment());
    fit_height(host, parts.row);
}

void sync_entry_colours(SidebarEntryParts& parts, const Colour& icon, const Colour& text) {
    set_text_colour(parts.glyph, icon);
    set_text_colour(parts.text, text);
    set_text_colour(parts.count, theme::text_faint());
}

// A count of a daemon that is not reachable is not shown: it may no longer be true.
void set_count(QLabel* count, std::uint64_t value, bool connected = true) {
    set_text(count, connected ? QString::number(value) : QString());
}

// No state means the "All torrents" entry, which takes the total. Without a status the count is 0,
// which set_count still blanks if the daemon is not connected.
std::uint32_t state_count(const std::optional<DaemonStatus>& status,
                          std::optional<TorrentState> state) {
    if (!status) {
        return 0;
    }
    if (!state) {
        return status->torrent_count;
    }
    switch (*state) {
        case TorrentState::Downloading:
            return status->downloading_count;
        case TorrentState::Moving:
            return status->moving_count;
        case TorrentState::Seeding:
            return status->seeding_count;
        case TorrentState::Queued:
            return status->queued_count;
        case TorrentState::Paused:
            return status->paused_count;
        case TorrentState::Error:
            return status->error_count;
        // States that have no entry of their own in the sidebar end here.
        default:
            return 0;
    }
}

}  // namespace

SidebarLabelRow::SidebarLabelRow(const Sink& sink, QWidget* parent) : QPushButton(parent) {
    set_role(this, "filter_entry");
    setObjectName(QStringLiteral("sidebar_label"));
    setFocusPolicy(Qt::TabFocus);
    parts_ = entry_parts(this, 0xF02B, 11, 11);
    // entry_parts takes one size for both glyph and text, so the text is raised from 11 to 12
    // here, before fit_height measures the row.
    parts_.text->setFont(text_font(12));
    parts_.row->setContentsMargins(12, 6, 12, 6);
    parts_.row->setSpacing(9);
    fit_height(this, parts_.row);
    // The name is asked for at the click and not captured now, because sync can give the same
    // widget another label.
    connect(this, &QPushButton::clicked, this,
            [this, sink] { sink(Message::LabelFilterSelected{name()}); });
}

void SidebarLabelRow::sync(const LabelRow& row, bool active, bool connected) {
    set_selected(this, active);
    parts_.text->set_utf8_text(row.label.name);
    set_count(parts_.count, row.torrent_count, connected);
    // A label colour that does not parse as hex falls back to the faint text colour.
    sync_entry_colours(parts_, parse_hex_colour(row.label.color).value_or(theme::text_faint()),
                       active ? theme::text() : theme::text_muted());
}

bool SidebarLabelRow::event(QEvent* event) {
    // When the tip call returns true the event ends here and the button does not see it.
    return show_cut_tip(parts_.text, event, this) || QPushButton::event(event);
}

Sidebar::Sidebar(Sink sink, QWidget* parent) : QFrame(parent), sink_(std::move(sink)) {
    // The column has no background of its own: the entries stand on the window's background.
    setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The calls add their parts from top to bottom. Translated texts, colours and the width are
    // still missing after this and come with the first sync.
    build_header(column);
    build_filters(column);
    build_footer(column);
}

void Sidebar::build_header(QVBoxLayout* column) {
    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    row->setSpacing(8);

    // The logo and the brand share this place: sync_header shows the logo on a dark theme, the
    // brand on a light one, and neither when collapsed.
    logo_ = new QLabel(header_);
    logo_->setObjectName(QStringLiteral("sidebar_logo"));
    // The image keeps its own proportions inside the mark's box, at its left edge.
    logo_->setPixmap(QPixmap(QStringLiteral(":/images/logo.png"))
                         .scaled(kLogoSizePx, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    logo_->setFixedSize(kLogoSizePx);

    brand_ = new QWidget(header_);
    brand_->setObjectName(QStringLiteral("sidebar_brand"));
    auto* brand_row = new QHBoxLayout(brand_);
    brand_row->setContentsMargins(0, 0, 0, 0);
    brand_row->setSpacing(8);
    auto* icon = new QLabel(brand_);
    icon->setPixmap(QPixmap(QStringLiteral(":/images/icon.png"))
                        .scaled(kBrandIconSizePx, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setFixedSize(kBrandIconSizePx);
    brand_name_ = text_label(QStringLiteral("Quillet"), 20, QFont::DemiBold, brand_);
    brand_row->addWidget(icon, 0, Qt::AlignVCenter);
    brand_row->addWidget(brand_name_, 0, Qt::AlignVCenter);

    chevron_ = new QPushButton(header_);
    set_role(chevron_, "sidebar_button");
    chevron_->setObjectName(QStringLiteral("sidebar_toggle"));
    chevron_->setFocusPolicy(Qt::TabFocus);
    auto* chevron_row = new QHBoxLayout(chevron_);
    chevron_row->setContentsMargins(6, 4, 6, 4);
    chevron_glyph_ = icon_label(0xF053, 11, chevron_);
    chevron_glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron_glyph_->setAlignment(Qt::AlignCenter);
    chevron_row->addWidget(chevron_glyph_);
    connect(chevron_, &QPushButton::clicked, chevron_,
            [this] { sink_(Message::SidebarToggled{}); });

    auto* header_gap = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The gap before the chevron always expands and pushes it to the right edge. This one has no
    // width when expanded, but apply_form lets it expand when collapsed, so the two gaps centre
    // the chevron between them.
    header_end_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addWidget(logo_, 0, Qt::AlignVCenter);
    row->addWidget(brand_, 0, Qt::AlignVCenter);
    row->addItem(header_gap);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    // The layout owns the spacer from here on; header_end_ is kept just to resize it.
    row->addItem(header_end_);
    column->addWidget(header_);
}

void Sidebar::build_filters(QVBoxLayout* column) {
    // Filled in by scroll_list, and its parent widget then hosts the entries.
    QVBoxLayout* list = nullptr;
    auto* scroll = scroll_list(this, list, 2);
    scroll->setObjectName(QStringLiteral("sidebar_filters"));
    // With the focus the list would keep the arrow and page keys, which belong to the table.
    scroll->setFocusPolicy(Qt::NoFocus);
    QWidget* host = list->parentWidget();
    // Entries go in at a counted position from the top, so items already in the layout stay below
    // them. Six filters take 0 to 5, "Active" takes 6, Error 7 and the labels 8.
    int at = 0;

    struct Spec {
        const char* name;
        const char* label;
        char32_t glyph;
        std::optional<TorrentState> state;
    };
    // The loop below runs to states_.size() and reads this array by the same index, so a new
    // filter needs both a line here and a larger states_.
    const Spec specs[] = {
        {"filter_all", "All torrents", 0xF0C9, std::nullopt},
        {"filter_downloading", "Downloading", 0xF019, TorrentState::Downloading},
        {"filter_moving", "Moving", 0xF019, TorrentState::Moving},
        {"filter_seeding", "Seeding", 0xF093, TorrentState::Seeding},
        {"filter_queued", "Queued", 0xF017, TorrentState::Queued},
        {"filter_paused", "Paused", 0xF28B, TorrentState::Paused},
        {"filter_error", "Error", 0xF071, TorrentState::Error},
    };
    for (std::size_t i = 0; i < states_.size(); ++i) {
        const Spec& spec = specs[i];
        if (spec.state == TorrentState::Error) {
            // "Active" stands between Paused and Error; it shows a count and filters nothing.
            active_ = new QFrame(host);
            set_role(active_, "sidebar_panel");
            active_->setObjectName(QStringLiteral("filter_active"));
            active_parts_ = entry_parts(active_, 0xF0E7, 13, 11);
            list->insertWidget(at++, active_);
        }
        StateEntry& entry = states_[i];
        // The English text is kept and translated at each sync, so the entry can change language
        // without being rebuilt.
        entry.label = spec.label;
        entry.state = spec.state;
        entry.button = new QPushButton(host);
        set_role(entry.button, "filter_entry");
        entry.button->setObjectName(QString::fromLatin1(spec.name));
        entry.button->setFocusPolicy(Qt::TabFocus);
        entry.parts = entry_parts(entry.button, spec.glyph, 13, 11);
        // The state is captured by value because specs is gone once this method returns.
        connect(entry.button, &QPushButton::clicked, entry.button,
                [this, state = spec.state] { sink_(Message::StateFilterSelected{state}); });
        list->insertWidget(at++, entry.button);
    }

    labels_ = new QWidget(host);
    labels_->setObjectName(QStringLiteral("sidebar_labels"));
    auto* section = new QVBoxLayout(labels_);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    auto* caption_box = new QWidget(labels_);
    auto* caption_row = new QHBoxLayout(caption_box);
    caption_row->setContentsMargins(12, 8, 12, 8);
    labels_caption_ = text_label(QString(), 10, QFont::DemiBold, caption_box);
    caption_row->addWidget(labels_caption_);
    section->addWidget(caption_box);
    // The first callback makes a row widget and the second fills it for an index. Filling reads
    // shown_ and shown_labels_, so both must be set before set_rows gives the list any rows, as
    // sync does.
    label_list_ = new VirtualRowList(
        [this](QWidget* parent) { return new SidebarLabelRow(sink_, parent); },
        [this](QWidget* row, std::size_t index) {
            const LabelRow& label = shown_labels_.get()[index];
            const bool chosen = label.label.name == shown_->label_filter;
            static_cast<SidebarLabelRow*>(row)->sync(label, chosen, shown_->connected);
            // One Tab stop, entered on the chosen label; the arrows move along it.
            set_row_index(row, index, chosen);
        },
        1, labels_);
    label_list_->setObjectName(QStringLiteral("sidebar_label_list"));
    label_list_->setFocusPolicy(Qt::NoFocus);
    // The fixed height bounds the list, so a long set of labels does not stretch the column around
    // it.
    label_list_->setFixedHeight(kLabelListHeightPx);
    section->addWidget(label_list_);
    list->insertWidget(at++, labels_);

    // The stretch gives spare height to the filters and keeps the footer at the bottom.
    column->addWidget(scroll, 1);
}

void Sidebar::build_footer(QVBoxLayout* column) {
    footer_ = new QWidget(this);
    auto* list = new QVBoxLayout(footer_);
    list->setContentsMargins(8, 10, 8, 10);
    list->setSpacing(2);

    disks_ = new QPushButton(footer_);
    set_role(disks_, "text_button");
    disks_->setObjectName(QStringLiteral("sidebar_disks"));
    disks_->setFocusPolicy(Qt::TabFocus);
    disks_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* lines = new QVBoxLayout(disks_);
    lines->setContentsMargins(12, 4, 12, 4);
    lines->setSpacing(1);
    disk_count_ = text_label(QString(), 10, QFont::Normal, disks_);
    disk_count_->setObjectName(QStringLiteral("disk_count"));
    disk_free_ = text_label(QString(), 10, QFont::Normal, disks_);
    disk_free_->setObjectName(QStringLiteral("disk_free"));
    for (QLabel* line : {disk_count_, disk_free_}) {
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(line);
    }
    fit_height(disks_, lines);
    connect(disks_, &QPushButton::clicked, disks_,
            [this] { sink_(Message::OpenStorageSettings{}); });
    list->addWidget(disks_);

    // Makes one footer button and fills the caller's parts through the reference, so later syncs
    // can reach its glyph and text.
    const auto chip = [&](const char* name, char32_t code_point, SidebarEntryParts& parts,
                          Message message) {
        auto* button = new QPushButton(footer_);
        set_role(button, "flat_chip");
        button->setObjectName(QString::fromLatin1(name));
        button->setFocusPolicy(Qt::TabFocus);
        parts = entry_parts(button, code_point, 13, 11);
        // The handler keeps its own message and passes it on at each click, so it must not move it
        // away.
        connect(button, &QPushButton::clicked, button,
                [this, message = std::move(message)] { sink_(message); });
        list->addWidget(button);
        return button;
    };
    settings_ = chip("sidebar_settings", 0xF013, settings_parts_, Message::OpenSettings{});
    servers_ = chip("sidebar_servers", 0xF233, servers_parts_, Message::OpenServers{});
    column->addWidget(footer_);
}

void Sidebar::apply_form(bool collapsed) {
    // Stored for sync_header, which reads it right after, and for the next comparison in sync.
    collapsed_ = collapsed;
    setFixedWidth(collapsed ? kSidebarCollapsedWidthPx : kSidebarExpandedWidthPx);
    auto* header_row = static_cast<QHBoxLayout*>(header_->layout());
    if (collapsed) {
        header_row->setContentsMargins(8, 16, 8, 16);
        header_end_->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    } else {
        header_row->setContentsMargins(14, 16, 14, 16);
        header_end_->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    // Qt needs the layout invalidated after changeSize, or the spacer's new policy may not take
    // effect.
    header_row->invalidate();
    chevron_glyph_->setText(glyph(collapsed ? 0xF054 : 0xF053));
    // Sized after the glyph is swapped, since the layout measures the glyph.
    chevron_->setFixedSize(chevron_->layout()->sizeHint());
    for (StateEntry& entry : states_) {
        apply_entry_form(entry.parts, entry.button, collapsed, true);
    }
    apply_entry_form(active_parts_, active_, collapsed, true);
    apply_entry_form(settings_parts_, settings_, collapsed, false);
    apply_entry_form(servers_parts_, servers_, collapsed, false);
}

void Sidebar::sync(const App& app) {
    const bool connected = app.client.has_value();
    // The snapshot holds the theme and the language too, as colours and texts depend on them. Any
    // further input that sync reads has to be added here, or a change in it alone would be missed
    // by the early return.
    Shown now{app.sidebar_collapsed, app.state_filter, app.label_filter, connected,
              app.daemon_status,     app.disks,        theme::palette(), current_language()};
    // A long label list is looked at only when its version changed, and copied only when its
    // entries did.
    const bool labels_changed = shown_labels_.take(app.settings.labels);
    if (shown_ == now && !labels_changed) {
        return;
    }
    // Stored before sync_labels runs, because the label rows read their filter and connection from
    // shown_.
    shown_ = std::move(now);
    // While collapsed_ is empty it differs from both true and false, so the form is applied before
    // sync_header reads the value.
    if (collapsed_ != app.sidebar_collapsed) {
        apply_form(app.sidebar_collapsed);
    }
    sync_header();

    const bool label_chosen = !app.label_filter.empty();
    for (StateEntry& entry : states_) {
        // A chosen label takes the highlight from the states: with the Seeding filter and a label
        // set, only the label row is lit. With neither set, the empty filter equals the empty
        // state of "All torrents".
        const bool highlighted = !label_chosen && entry.state == app.state_filter;
        set_selected(entry.button, highlighted);
        entry.parts.text->set_full_text(translated(entry.label));
        set_count(entry.parts.count, state_count(app.daemon_status, entry.state), connected);
        const Colour icon = entry.state ? state_colour(static_cast<std::int32_t>(*entry.state))
                                        : theme::text_muted();
        sync_entry_colours(entry.parts, icon, highlighted ? theme::text() : theme::text_muted());
    }
    active_parts_.text->set_full_text(translated("Active"));
    set_count(active_parts_.count, app.daemon_status ? app.daemon_status->active_count : 0,
              connected);
    sync_entry_colours(active_parts_, theme::active(), theme::text_muted());

    sync_labels(app);
    sync_disks(app);
    settings_parts_.text->set_full_text(translated("Settings"));
    sync_entry_colours(settings_parts_, theme::text_muted(), theme::text_muted());
    servers_parts_.text->set_full_text(translated("Servers"));
    sync_entry_colours(servers_parts_, theme::text_muted(), theme::text_muted());
}

void Sidebar::sync_header() {
    // Needs collapsed_ to hold a value, which apply_form gives it.
    const bool expanded = !*collapsed_;
    const bool light = theme::is_light();
    set_visible(logo_, expanded && !light);
    set_visible(brand_, expanded && light);
    set_text_colour(brand_name_, theme::text());
    set_text_colour(chevron_glyph_, theme::text_muted());
}

void Sidebar::sync_labels(const App& app) {
    const std::vector<LabelRow>& labels = app.settings.labels;
    // Caption and list hide together, both when collapsed and when there are no labels.
    set_visible(labels_, !app.sidebar_collapsed && !labels.empty());
    set_text(labels_caption_, translated("LABELS"));
    set_text_colour(labels_caption_, theme::text_faint());
    // Rows are bound from shown_labels_ and shown_, which hold this sync's labels, filter and
    // connection.
    label_list_->set_rows(labels.size());
}

void Sidebar::sync_disks(const App& app) {
    std::uint64_t taken = 0;
    // The sum stops at the maximum instead of wrapping: with a total 10 below it and a disk with
    // 25 free, the total is above the maximum minus 25, so the result is the maximum.
    std::uint64_t free_bytes = 0;
    bool low = false;
    // The disks of a daemon that cannot be reached are not shown.
    const std::vector<DiskRow> none;
    for (const DiskRow& disk : app.client ? app.disks : none) {
        // Disks without a zone count neither towards the number nor the free space, nor can they
        // raise the warning colour.
        if (disk.zones.empty()) {
            continue;
        }
        ++taken;
        // A daemon's figures are not trusted to add up without overflow.
        free_bytes = free_bytes > std::numeric_limits<std::uint64_t>::max() - disk.free_bytes
                         ? std::numeric_limits<std::uint64_t>::max()
                         : free_bytes + disk.free_bytes;
        // One low disk is enough to colour the free space of all of them.
        low = low || disk.low;
    }
    set_visible(disks_, !app.sidebar_collapsed && taken > 0);
    // The texts keep their last values here, which does not show because the button was just
    // hidden.
    if (taken == 0) {
        return;
    }
    set_text(disk_count_,
             taken == 1 ? translated("1 disk") : qstr(tr_fmt("{} disks", {std::to_string(taken)})));
    set_text(disk_free_, qstr(tr_fmt("{} free", {format_bytes(free_bytes)})));
    set_text_colour(disk_count_, theme::text_faint());
    set_text_colour(disk_free_, low ? theme::danger() : theme::text_faint());
}

}  // namespace quillet::view
