// The add, remove, set-label and rename dialogs' contents.
#include "screens/torrent_dialogs.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <algorithm>

#include "app/adding.hpp"
#include "app/set_label.hpp"
#include "format/format.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"
#include "widgets/virtual_row_list.hpp"
#include "widgets/wrapping_text.hpp"

namespace quillet::view {
namespace {

QString translated(std::string_view english) {
    return qstr(quillet::tr(english));
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = text_label(text, 11, QFont::Normal, parent);
    set_text_colour(label, theme::text_faint());
    return label;
}

// The placeholder goes through fromUtf8, so a literal with non-ASCII characters shows correctly.
QLineEdit* input(const char* placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(QString::fromUtf8(placeholder));
    edit->setFont(text_font(kDefaultTextSizePx));
    return edit;
}

// Writes only on a difference, so a sync that brings the same text leaves the button alone.
void set_button_text(QPushButton* button, const QString& text) {
    if (button->text() != text) {
        button->setText(text);
    }
}

// One line of the rename dialog's file list; a press picks the file.
class FileLine final : public QLabel {
  public:
    // The line keeps its own copy of the sink, since the parameter is only a reference. Plain text
    // is forced because QLabel would otherwise guess the format, and a file name that looks like
    // HTML would be drawn as markup.
    FileLine(const Sink& sink, QWidget* parent) : QLabel(parent), sink_(sink) {
        setTextFormat(Qt::PlainText);
        setFont(text_font(11));
        setObjectName(QStringLiteral("rename_file_line"));
        // With the horizontal hint ignored, a long path takes the width it is given and cannot
        // push the list or the dialog wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Tab reaches the list, the arrow keys move along it, Space or Enter picks the file.
        setFocusPolicy(Qt::TabFocus);
    }

    // The list reuses the line for whichever file scrolls into its place.
    void sync(const QString& text, std::uint64_t index, bool chosen, const Colour& colour) {
        // shown_part may hand back less than the whole text, so the tooltip test below looks at
        // two things: whether characters were dropped, and whether those that remain are wider in
        // pixels than the line.
        const QString shown = shown_part(text);
        set_text(this, shown);
        // A path longer than the line is cut at the list's edge; its tooltip shows it whole.
        const QString tip =
            shown.size() < text.size() || fontMetrics().horizontalAdvance(shown) > width()
                ? readable_tip(text)
                : QString();
        if (toolTip() != tip) {
            setToolTip(tip);
        }
        set_text_colour(this, colour);
        // Must change together with the text: the mouse and key handlers send index_, and a stale
        // one would pick the file this line showed before.
        index_ = index;
        set_row_index(this, static_cast<std::size_t>(index), chosen);
    }

  protected:
    // The pick happens on the press, without waiting for the release. The message carries the
    // index from the latest sync, and accepting the event keeps it from going on to the parent.
    void mousePressEvent(QMouseEvent* event) override {
        sink_(Message::RenameFileSelected{index_});
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // With Shift, Ctrl or Alt held, the key is not a pick. A key that picks is accepted, so
        // Enter does not travel on to the parents, where it could set off the dialog's default
        // button; other keys are left to QLabel.
        if (event->modifiers() == Qt::NoModifier &&
            (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            sink_(Message::RenameFileSelected{index_});
            event->accept();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        // The label paints first, so the focus frame lies on top of the text. The frame is what
        // shows a keyboard user which line Space or Enter would pick.
        QLabel::paintEvent(event);
        if (hasFocus()) {
            QPainter painter(this);
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = rect();
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }

  private:
    std::uint64_t index_ = 0;
    Sink sink_;
};

}  // namespace

CheckRow::CheckRow(const Sink& sink, QWidget* parent) : QPushButton(parent) {
    set_role(this, "list_row");
    // Tab reaches the list, the arrow keys move along it, Space or Enter chooses.
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("check_row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(6);
    mark_ = new QLabel(this);
    mark_->setFont(icon_font(10));
    mark_->setFixedWidth(14);
    // A label's name from the daemon: elided at the row's width, never widening the dialog.
    text_ = new ElidedLabel(12, QFont::Normal, this);
    // Both labels lie on top of the button. Letting the mouse through them means that hover,
    // presses and tooltip requests reach the button itself, whose event() then answers for the
    // text.
    for (QLabel* part : {mark_, static_cast<QLabel*>(text_)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    row->addWidget(mark_);
    row->addWidget(text_, 1);
    // A push button works out its size hint from its own text and icon, and this one has neither.
    // The height therefore has to be taken from the layout, or the row could be squeezed below its
    // contents.
    setMinimumHeight(row->sizeHint().height());
    // message_ is looked up at the click, so a reused row sends what its latest sync gave it. A
    // row not yet synced holds an empty function, and calling that would throw, hence the test.
    // The sink is captured by value because the parameter does not outlive the constructor.
    connect(this, &QPushButton::clicked, this, [this, sink] {
        if (message_) {
            sink(message_());
        }
    });
}

void CheckRow::sync(std::string_view label, bool marked, std::function<Message()> message) {
    set_selected(this, marked);
    // An unmarked row empties the mark but keeps its fixed 14 px column, so names line up whether
    // or not a row is chosen.
    set_text(mark_, marked ? glyph(0xF058) : QString());
    set_text_colour(mark_, theme::accent());
    text_->set_utf8_text(label);
    set_text_colour(text_, marked ? theme::text() : theme::text_muted());
    message_ = std::move(message);
}

// Returns a reference to the text the row holds now, which the next sync may replace. The label
// rows' message function calls this at the press instead of capturing a name.
const std::string& CheckRow::label() const {
    return text_->utf8_text();
}

// Events that show_cut_tip does not report as handled go on to the button; without that hand-over,
// clicks, focus and painting would stop working.
bool CheckRow::event(QEvent* event) {
    return show_cut_tip(text_, event, this) || QPushButton::event(event);
}

// Has to run before sync or chosen_row, which both use list_. The binding function captures this
// and reads shown_ and message_ whenever a row is bound, so this object must stay at its address
// for as long as the list can bind rows.
VirtualRowList* CheckRowList::build(const Sink& sink, QWidget* parent) {
    list_ = new VirtualRowList(
        [sink](QWidget* host) { return new CheckRow(sink, host); },
        [this](QWidget* row, std::size_t index) {
            auto* check = static_cast<CheckRow*>(row);
            // Row 0 stands for no label. It is marked when the choice is an empty string, but not
            // when there is no choice at all, and pressing it passes nullopt to message_ where the
            // other rows pass a name.
            if (shown_.with_none && index == 0) {
                const bool none = shown_.chosen && shown_.chosen->empty();
                check->sync(quillet::tr("None"), none, [this] { return message_(std::nullopt); });
                set_row_index(check, index, none);
                return;
            }
            // The None row shifts the names down by one. With names {"iso", "tv"} and the None row
            // present, row 2 reads names[1], "tv"; without it, "tv" is row 1.
            const std::size_t first = shown_.with_none ? 1 : 0;
            const std::string& name = shown_.names[index - first];
            // An optional without a value equals no string, so when there is no choice none of the
            // names is marked.
            const bool marked = shown_.chosen == name;
            // The row keeps the name it shows, and reads it when pressed.
            check->sync(name, marked, [this, check] { return message_(check->label()); });
            set_row_index(check, index, marked);
        },
        2, parent);
    return list_;
}

// Brings the list in line with the labels and the choice, and does nothing when what the rows show
// is unchanged. In that case the new message function is dropped and the earlier one stays in use,
// so a caller has to pass one that behaves the same on each call.
void CheckRowList::sync(const Versioned<std::vector<LabelRow>>& labels,
                        const std::optional<std::string>& chosen, bool with_none,
                        std::function<Message(std::optional<std::string>)> message) {
    // An equal version settles the question cheaply. When it differs, the names are compared one
    // by one, because a new version may only bring changes in other parts of a LabelRow, which
    // these rows do not show. Lists of different lengths compare as unequal.
    const bool same_names =
        names_version_ == labels.version() ||
        std::equal(
            labels.begin(), labels.end(), shown_.names.begin(), shown_.names.end(),
            [](const LabelRow& row, const std::string& name) { return row.label.name == name; });
    // Stored even when the call returns early below, so the next sync with this version skips the
    // name comparison.
    names_version_ = labels.version();
    // The palette and language count as well, since the rows take their colours and the word
    // "None" from them. built_ makes the first call go through even if its arguments happen to
    // match the initial values.
    if (built_ && same_names && shown_.chosen == chosen && shown_.with_none == with_none &&
        shown_.palette == theme::palette() && shown_.language == current_language()) {
        return;
    }
    if (!same_names) {
        shown_.names.clear();
        shown_.names.reserve(labels.size());
        for (const LabelRow& row : labels) {
            shown_.names.push_back(row.label.name);
        }
    }
    // From here to message_, everything the binding function reads is put in place before
    // set_rows, so that rows bound by it do not show the old choice or index past the names.
    shown_.chosen = chosen;
    shown_.with_none = with_none;
    shown_.palette = theme::palette();
    shown_.language = current_language();
    message_ = std::move(message);
    built_ = true;
    // The keyboard enters the list on the chosen row; on none when the choice is not listed.
    std::optional<std::size_t> entry;
    if (!chosen) {
        // No choice is marked: the keyboard enters on the first row in view.
    } else if (with_none && chosen->empty()) {
        // An empty name means the None row, which is at the top.
        entry = 0;
    } else if (const auto at = std::find(shown_.names.begin(), shown_.names.end(), *chosen);
               at != shown_.names.end()) {
        // The position among the names becomes a row number by adding the None row. With names
        // {"iso", "tv"}, choice "tv" and the None row, that is 1 + 1 = row 2. A choice missing
        // from the names leaves entry empty.
        entry = static_cast<std::size_t>(at - shown_.names.begin()) + (with_none ? 1 : 0);
    }
    list_->set_entry_row(entry);
    // The None row is counted even without any labels, so the list then still has one row.
    list_->set_rows(shown_.names.size() + (with_none ? 1 : 0));
}

// Gives the widget of the chosen row, or null when there is no entry row. The scroll has to come
// first: rows exist only for the part in view, so a choice further down may have no widget until
// the list has moved to it.
QWidget* CheckRowList::chosen_row() const {
    const std::optional<std::size_t> entry = list_->entry_row();
    if (!entry) {
        return nullptr;
    }
    list_->scroll_to(*entry);
    return list_->widget_of(*entry);
}

// Lays out the fields once. Texts left empty here are filled by sync, which has to run before the
// dialog is shown and renews them when the language changes.
AddTorrentDialog::AddTorrentDialog(const Sink& sink, QWidget* parent)
    : QWidget(parent), sink_(sink) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* file_row = new QHBoxLayout();
    file_row->setSpacing(8);
    file_ = new LabeledValueRow(QStringLiteral("File"), ValueWidth::Path, this);
    file_->setObjectName(QStringLiteral("add_file"));
    create_ = text_button(
        QString(), [] { return Message(Message::CreateFromFolderClicked{}); }, sink_, this);
    create_->setObjectName(QStringLiteral("create_from_folder"));
    file_row->addWidget(file_, 1);
    file_row->addWidget(create_);
    column->addLayout(file_row);

    column->addWidget(caption(QStringLiteral("Name"), this));
    name_ = input("Torrent name", this);
    name_->setObjectName(QStringLiteral("add_name"));
    // textEdited fires for the user's typing but not for setText, so when sync writes the app's
    // name into the field, no message is sent back. The save path below relies on the same.
    connect(name_, &QLineEdit::textEdited, name_,
            [this](const QString& text) { sink_(Message::AddNameChanged{text.toStdString()}); });
    column->addWidget(name_);

    column->addWidget(caption(QStringLiteral("Label"), this));
    VirtualRowList* list = labels_.build(sink_, this);
    list->setObjectName(QStringLiteral("add_label_list"));
    // A fixed height keeps the fields below in place however many labels there are; the list
    // scrolls inside it.
    list->setFixedHeight(120);
    column->addWidget(list);

    hint_ = new WrappingText(10, 3, this);
    hint_->setObjectName(QStringLiteral("storage_hint"));
    column->addWidget(hint_);

    save_caption_ = caption(QString(), this);
    column->addWidget(save_caption_);
    save_path_ = input("Save path (daemon default)", this);
    save_path_->setObjectName(QStringLiteral("add_save_path"));
    connect(save_path_, &QLineEdit::textEdited, save_path_, [this](const QString& text) {
        sink_(Message::AddSavePathChanged{text.toStdString()});
    });
    column->addWidget(save_path_);
    column->addStretch(1);

    cancel_ = text_button(
        QString(), [] { return Message(Message::CloseDialog{}); }, sink_, this);
    add_ = text_button(
        QStringLiteral("Add torrent"), [] { return Message(Message::AddTorrentSubmitted{}); },
        sink_, this);
    add_->setObjectName(QStringLiteral("add_submit"));
    set_default_button(add_);
    column->addLayout(button_row({cancel_, add_}));
}

void AddTorrentDialog::sync(const App& app) {
    file_->sync_utf8(app.add_path, theme::text_faint());
    set_button_text(create_, QStringLiteral("Create from folder…"));
    const bool can_create = can_create_from_folder(app);
    set_enabled(create_, can_create);
    const QString why_not =
        can_create
            ? QString()
            : translated("Creating a torrent from a folder needs a daemon on this computer.");
    if (create_->toolTip() != why_not) {
        create_->setToolTip(why_not);
    }
    set_text(name_, app.add_name);
    // add_label is a plain string, so the list always has a choice here, and an empty one marks
    // None. Pressing None gives nullopt, which value_or turns back into that empty string.
    labels_.sync(app.settings.labels, app.add_label, true, [](std::optional<std::string> name) {
        return Message(Message::AddLabelChosen{name.value_or(std::string())});
    });
    // Chooses the hint in three steps: no label, a label with a storage zone, a label without one.
    // The name is trimmed first, so one made only of blanks counts as no label.
    if (trim_whitespace(app.add_label).empty()) {
        hint_->set_full_text(
            translated("No label: the payload goes to the global download directory."));
        set_text_colour(hint_, theme::warning());
    } else if (auto zone = library_zone_for_label(app.disks, app.add_label)) {
        hint_->set_utf8_text(QStringLiteral("Staging folder of the label's filesystem: "), *zone);
        set_text_colour(hint_, theme::text_faint());
    } else {
        hint_->set_full_text(
            translated("This label has no storage zone yet; the path stays editable."));
        set_text_colour(hint_, theme::warning());
    }
    set_text(save_caption_, translated("Save path"));
    set_text(save_path_, app.add_save_path);
    set_button_text(cancel_, translated("Cancel"));
    set_busy(add_, true, app.work.add_in_flight);
    // The tooltip explains why the button is waiting and is cleared once the add has been
    // answered.
    const QString waits =
        app.work.add_in_flight
            ? translated("Another add is on its way; this one can go once it is answered.")
            : QString();
    if (add_->toolTip() != waits) {
        add_->setToolTip(waits);
    }
}

QWidget* AddTorrentDialog::first_field() const {
    return name_;
}

// This dialog keeps no sink of its own, so the checkbox handler captures a copy.
RemoveTorrentsDialog::RemoveTorrentsDialog(const Sink& sink, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    question_ = text_label(QString(), 13, QFont::Normal, this);
    question_->setObjectName(QStringLiteral("remove_question"));
    size_ = text_label(QString(), 11, QFont::Normal, this);
    size_->setObjectName(QStringLiteral("remove_size"));
    with_data_ = new QCheckBox(QStringLiteral("Include downloaded files"), this);
    with_data_->setObjectName(QStringLiteral("remove_with_data"));
    // clicked reports the user's action and is not emitted by setChecked. The app holds the real
    // state, and the box is set from it in sync.
    connect(with_data_, &QCheckBox::clicked, with_data_,
            [sink](bool checked) { sink(Message::RemoveWithDataToggled{checked}); });
    column->addWidget(question_);
    column->addWidget(size_);
    column->addWidget(with_data_);
    column->addStretch(1);
    cancel_ = text_button(
        QString(), [] { return Message(Message::CloseDialog{}); }, sink, this);
    auto* remove = text_button(
        QStringLiteral("Remove"), [] { return Message(Message::RemoveConfirmed{}); }, sink, this);
    remove->setObjectName(QStringLiteral("remove_confirm"));
    // Removing cannot be undone: Enter keeps the torrents.
    set_default_button(cancel_);
    column->addLayout(button_row({cancel_, remove}));
}

void RemoveTorrentsDialog::sync(const App& app) {
    const std::size_t count = app.selected_ids.size();
    set_text(question_, QStringLiteral("Remove %1 torrent%2?")
                            .arg(count)
                            .arg(count == 1 ? QString() : QStringLiteral("s")));
    // The test compares each size with the room left below the maximum, since adding first would
    // already have wrapped. If only 10 bytes of room are left and a row has 20, the sum becomes
    // the maximum and stays there for the remaining rows.
    std::uint64_t bytes = 0;
    for (const auto& [id, row] : app.selected_rows) {
        // Absurd sizes from the daemon saturate instead of wrapping around.
        bytes = row.total_bytes > ~0ull - bytes ? ~0ull : bytes + row.total_bytes;
    }
    set_text(size_, qstr(format_bytes(bytes)) + QStringLiteral(" of data on the daemon host."));
    set_text_colour(size_, theme::text_faint());
    // Corrects the box when it differs from the app's state, with signals blocked so that the
    // correction is not announced as a change.
    if (with_data_->isChecked() != app.remove_with_data) {
        const QSignalBlocker block(with_data_);
        with_data_->setChecked(app.remove_with_data);
    }
    set_button_text(cancel_, translated("Cancel"));
}

// A question: the keyboard starts on the answer that changes nothing.
QWidget* RemoveTorrentsDialog::first_field() const {
    return cancel_;
}

// There is no confirm button: pressing a row assigns its label at once, and Cancel is the only
// other way to answer, so it is the default for Enter.
SetLabelDialog::SetLabelDialog(const Sink& sink, QWidget* parent) : QWidget(parent), sink_(sink) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    count_ = text_label(QString(), 12, QFont::Normal, this);
    count_->setObjectName(QStringLiteral("label_count"));
    column->addWidget(count_);
    mixed_ = text_label(QString(), 12, QFont::Normal, this);
    mixed_->setObjectName(QStringLiteral("labels_differ"));
    mixed_->setWordWrap(true);
    column->addWidget(mixed_);
    list_ = labels_.build(sink_, this);
    list_->setObjectName(QStringLiteral("set_label_list"));
    column->addWidget(list_, 1);
    empty_ = text_label(QString(), 12, QFont::Normal, this);
    empty_->setObjectName(QStringLiteral("no_labels"));
    empty_->setWordWrap(true);
    column->addWidget(empty_);
    cancel_ = text_button(
        QString(), [] { return Message(Message::CloseDialog{}); }, sink_, this);
    cancel_->setObjectName(QStringLiteral("set_label_cancel"));
    set_default_button(cancel_);
    column->addLayout(button_row({cancel_}));
}

void SetLabelDialog::sync(const App& app) {
    set_text(count_,
             qstr(tr_fmt("{} torrent(s) selected", {std::to_string(app.selected_ids.size())})));
    set_text_colour(count_, theme::text_muted());
    const bool any = !app.settings.labels.empty();
    set_visible(list_, any);
    set_visible(empty_, !any);
    set_text(empty_, translated("No labels yet; create them under Settings → Labels."));
    // Three outcomes matter here: a name marks its row, an empty string marks None, and no value
    // marks nothing and brings up the text about differing labels.
    const std::optional<std::string> shared = marked_label(app);
    set_visible(mixed_, any && !shared);
    set_text(mixed_, translated("These torrents have different labels, so none is marked; Enter "
                                "leaves each one's label as it is."));
    set_text_colour(mixed_, theme::text_muted());
    // Without labels the list is hidden and keeps whatever it last held; first_field checks its
    // visibility before using it.
    if (any) {
        labels_.sync(app.settings.labels, shared, true, [](std::optional<std::string> name) {
            // Here nullopt is passed on as it is, unlike in the add dialog, where None becomes an
            // empty string.
            return Message(Message::AssignLabelClicked{std::move(name)});
        });
    }
    set_button_text(cancel_, translated("Cancel"));
}

// On the current label, scrolled into view, so that Enter keeps it; on Cancel when the label is
// not among the choices or the torrents carry different ones (Enter on a row would change it).
QWidget* SetLabelDialog::first_field() const {
    // isVisibleTo asks whether the list would be visible once the window is. isVisible would be
    // false for a dialog that is not on screen yet, and the keyboard would then start on Cancel.
    QWidget* row = list_->isVisibleTo(window()) ? labels_.chosen_row() : nullptr;
    return row != nullptr ? row : cancel_;
}

RenameFileDialog::RenameFileDialog(const Sink& sink, QWidget* parent)
    : QWidget(parent), sink_(sink) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    help_ = text_label(QString(), 11, QFont::Normal, this);
    column->addWidget(help_);
    auto* files = new QWidget(this);
    // The message and the list share this box and only one of them is visible at a time, so the
    // dialog keeps its size when the files arrive.
    files->setFixedHeight(190);
    auto* files_column = new QVBoxLayout(files);
    files_column->setContentsMargins(0, 0, 0, 0);
    files_message_ = new WrappingText(12, 8, files);
    files_message_->setObjectName(QStringLiteral("rename_files_message"));
    files_column->addWidget(files_message_, 1, Qt::AlignTop);
    file_list_ =
        new VirtualRowList([this](QWidget* host) { return new FileLine(sink_, host); },
                           [this](QWidget* row, std::size_t index) {
                               // Lines are bound from built_, so it must be set before the list
                               // gets any rows. rebuild_files gives it rows only when there are
                               // files, which keeps both the dereference and the index valid.
                               const bool chosen = built_->chosen == index;
                               const QString path = shown_single_line((*built_->files)[index].path);
                               static_cast<FileLine*>(row)->sync(
                                   (chosen ? QStringLiteral("▶ ") : QStringLiteral("   ")) + path,
                                   index, chosen, chosen ? theme::info() : theme::text_muted());
                           },
                           2, files);
    file_list_->setObjectName(QStringLiteral("rename_file_list"));
    files_column->addWidget(file_list_, 1);
    column->addWidget(files);
    caption_ = caption(QString(), this);
    column->addWidget(caption_);
    name_ = input("new-name.ext", this);
    name_->setObjectName(QStringLiteral("rename_name"));
    connect(name_, &QLineEdit::textEdited, name_,
            [this](const QString& text) { sink_(Message::RenameNameChanged{text.toStdString()}); });
    column->addWidget(name_);
    error_ = new WrappingText(10, 3, this);
    error_->setObjectName(QStringLiteral("rename_error"));
    column->addWidget(error_);
    column->addStretch(1);
    cancel_ = text_button(
        QString(), [] { return Message(Message::CloseDialog{}); }, sink_, this);
    rename_ = text_button(
        QString(), [] { return Message(Message::RenameSubmitted{}); }, sink_, this);
    rename_->setObjectName(QStringLiteral("rename_submit"));
    set_default_button(rename_);
    column->addLayout(button_row({cancel_, rename_}));
}

// Switches the file area between three states: files not yet received, an empty answer, and a
// filled list. Called by sync after it has replaced built_.
void RenameFileDialog::rebuild_files(const App& app) {
    const bool listed = app.work.rename_files && !app.work.rename_files->empty();
    set_visible(files_message_, !listed);
    set_visible(file_list_, listed);
    if (!app.work.rename_files) {
        files_message_->set_full_text(translated("Loading files…"));
    } else if (!listed) {
        // An empty answer may come with an error; its text then takes the place of the general
        // message.
        files_message_->set_full_text(app.rename.error ? qstr(*app.rename.error)
                                                       : translated("No files reported."));
    }
    set_text_colour(files_message_, theme::text_muted());
    // Lines are bound from built_, which holds this sync's files and choice.
    const bool chosen_listed =
        listed && app.rename.file && *app.rename.file < app.work.rename_files->size();
    // The picked index is checked against the present list first. Index 5 with three files gives
    // no entry row, so first_field does not ask for a row that does not exist.
    file_list_->set_entry_row(chosen_listed ? std::optional<std::size_t>(*app.rename.file)
                                            : std::nullopt);
    file_list_->set_rows(listed ? app.work.rename_files->size() : 0);
}

void RenameFileDialog::sync(const App& app) {
    set_text(help_, translated("Pick a file, then enter its new name."));
    set_text_colour(help_, theme::text_muted());
    Built now{app.work.rename_files, app.rename.file, app.rename.error};
    // The typed name is not among the values handed to now, so a keystroke in the name field does
    // not by itself rebind the file lines.
    if (!built_ || !(*built_ == now)) {
        // built_ has to be replaced before rebuild_files runs, because the lines it binds read
        // their paths and the choice from there.
        built_ = std::move(now);
        rebuild_files(app);
    }
    set_text(caption_, translated("New name"));
    set_text(name_, app.rename.name);
    // With an empty list, rebuild_files already shows the error in the file area, so it is left
    // out here to avoid showing it twice. While files are still loading, that area says so, and
    // the error appears here.
    const bool shown_in_list = app.work.rename_files && app.work.rename_files->empty();
    error_->set_full_text(app.rename.error && !shown_in_list ? qstr(*app.rename.error) : QString());
    set_text_colour(error_, theme::danger());
    set_button_text(cancel_, translated("Cancel"));
    set_button_text(rename_, translated("Rename"));
    set_busy(rename_, app.rename.file.has_value(), app.work.rename_in_flight);
}

// Tries the picked file's line first, scrolled into view so that its widget exists, then a line
// the list offers for entry. The name field takes the keyboard when the list is hidden or yields
// no widget.
QWidget* RenameFileDialog::first_field() const {
    QWidget* row = nullptr;
    if (file_list_->isVisibleTo(window())) {
        if (const auto entry = file_list_->entry_row()) {
            file_list_->scroll_to(*entry);
            row = file_list_->widget_of(*entry);
        } else {
            row = entry_row_in(file_list_);
        }
    }
    return row != nullptr ? row : name_;
}

}  // namespace quillet::view
