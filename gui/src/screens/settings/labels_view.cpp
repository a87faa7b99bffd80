// The Labels tab: the label list with colour dots, the label form with its colour presets, and
// the delete question.
#include "screens/settings/labels_view.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "quillet/i18n/i18n.hpp"
#include "settings/label_editor.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

constexpr int kListPaneWidthPx = 272;
// The dot's sheet in LabelListRow::sync has a radius of 4px, half of this size, which makes the
// square a circle. A change of one needs a change of the other.
constexpr int kDotPx = 8;
constexpr int kPresetPx = 18;

// The content is resized to the width of the viewport and there is no horizontal bar, so whatever
// is put inside has to fit the width or be cut off.
QScrollArea* vertical_scroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->verticalScrollBar()->setFixedWidth(10);
    return scroll;
}

}  // namespace

// The message is fixed when the button is made and the same one is sent on every click. It suits
// an action without data of its own, such as deleting whichever label the state has selected.
QPushButton* danger_button(const QString& label, Message message, const Sink& sink,
                           QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    // The Tab key reaches the button, but a mouse click does not take the focus away from where it
    // was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Its face, filled with a red of its own, keeps the ring's margin.
    ring_outside(button);
    // The ring's width is taken out of the padding and put into the margin, so the two add up to
    // 4px vertically and 12px horizontally. With a ring of 2 the margin is 2 and the paddings are
    // 2 and 10. A ring wider than 4 would make the vertical padding negative. The busy property
    // gives the same look as a disabled button.
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:#331c1f;color:#f27a7a;border:0;border-radius:6px;"
                       "margin:%1px;padding:%2px %3px;}"
                       "QPushButton:hover{background:#4d2124;}"
                       "QPushButton:pressed{background:#5c2629;}"
                       "QPushButton:disabled,QPushButton[busy=\"true\"]{background:#2a1c1e;"
                       "color:#7d5558;}")
            .arg(kFocusRingPx)
            .arg(4 - kFocusRingPx)
            .arg(12 - kFocusRingPx));
    // Sink and message are captured by value, since the parameters are gone by the time of a
    // click. With the button as context object, the connection ends when the button is destroyed.
    QObject::connect(button, &QPushButton::clicked, button,
                     [sink, message = std::move(message)] { sink(message); });
    return button;
}

// The whole row is one button with three labels laid out inside it, so a click anywhere on it
// selects the label. It is built without content; sync binds it to a label.
LabelListRow::LabelListRow(const Sink& sink, QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("label_row"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);
    dot_ = new QLabel(this);
    dot_->setObjectName(QStringLiteral("label_dot"));
    dot_->setFixedSize(kDotPx, kDotPx);
    name_label_ = new ElidedLabel(12, QFont::Normal, this);
    name_label_->setObjectName(QStringLiteral("label_name"));
    count_ = text_label(QString(), 11, QFont::Normal, this);
    count_->setObjectName(QStringLiteral("label_count"));
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    row->addWidget(name_label_, 1, Qt::AlignVCenter);
    row->addWidget(count_, 0, Qt::AlignVCenter);
    // A QPushButton works out its size hint from its own text and icon, and this one has neither.
    // The height therefore comes from the layout that holds the labels.
    setMinimumHeight(row->sizeHint().height());
    // The name is read at the moment of the click, not captured when the row is made, because the
    // list binds the same row to different labels over time.
    QObject::connect(this, &QPushButton::clicked, this,
                     [this, sink] { sink(Message::LabelSelected{name_label_->utf8_text()}); });
}

// The reference points at text held by the name label, which the next sync may replace. Copy it if
// it has to last longer.
const std::string& LabelListRow::name() const {
    return name_label_->utf8_text();
}

// Binds the row to a label, and may run many times for different ones, so every visible part is
// set again, including the look of an unselected row.
void LabelListRow::sync(const LabelRow& row, bool selected) {
    name_label_->set_utf8_text(row.label.name);
    set_text(count_, QString::number(row.torrent_count));
    // A colour that cannot be parsed gives the faint text colour, so the row still has a dot.
    const Colour dot = parse_hex_colour(row.label.color).value_or(theme::text_faint());
    set_style_sheet(dot_, QStringLiteral("background:%1;border-radius:4px;").arg(css_colour(dot)));
    // The texts' colours are part of the row's sheet: a palette set on them would be dropped
    // whenever a new sheet restyles the row, as on its first bind.
    set_style_sheet(
        this, QStringLiteral("QPushButton,QPushButton:hover,QPushButton:pressed{background:%1;"
                             "border:0;border-radius:4px;padding:0;}"
                             "QLabel#label_name{color:%2;}QLabel#label_count{color:%3;}")
                  .arg(css_colour(selected ? theme::surface_raised() : theme::surface()),
                       css_colour(selected ? theme::text() : theme::text_muted()),
                       css_colour(theme::text_faint())));
    // The sheet above does not select on this property, because the chosen colours are already
    // written into it; the property just records the state on the widget.
    setProperty("selected", selected);
}

// Builds the list pane and the editor pane. The right side holds both the hint and the editor, of
// which sync shows exactly one.
LabelsView::LabelsView(const Sink& sink, QWidget* parent) : SectionView(parent), sink_(sink) {
    auto* panes = new QHBoxLayout(this);
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(4);

    auto* left = new QWidget(this);
    left->setFixedWidth(kListPaneWidthPx);
    auto* left_column = new QVBoxLayout(left);
    left_column->setContentsMargins(0, 0, 0, 0);
    left_column->setSpacing(6);
    QHBoxLayout* header = bare_row(8);
    heading_ = new ToneLabel(12, QFont::DemiBold, theme::text, left);
    new_button_ = text_button(
        QString(), [] { return Message(Message::NewLabelClicked{}); }, sink_, left);
    new_button_->setObjectName(QStringLiteral("new_label"));
    header->addWidget(heading_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(new_button_, 0, Qt::AlignVCenter);
    left_column->addLayout(header);
    // The first function makes an empty row, the second binds a row to an index. Since the first
    // makes nothing but LabelListRow, the static_cast in the second is valid.
    list_ = new VirtualRowList([this](QWidget* parent) { return new LabelListRow(sink_, parent); },
                               [this](QWidget* row, std::size_t index) {
                                   // The row is read from shown_ and not from the settings, which
                                   // are at hand only during a sync. sync_list therefore has to
                                   // update shown_ before it asks the list for rows, or the index
                                   // could belong to another set of labels.
                                   const LabelRow& label = shown_.labels.get()[index];
                                   static_cast<LabelListRow*>(row)->sync(
                                       label, shown_.selected == label.label.name);
                                   // The selected name is an optional; when it is empty it equals
                                   // no name, so no row is marked.
                                   set_row_index(row, index, shown_.selected == label.label.name);
                               },
                               2, left);
    list_->setObjectName(QStringLiteral("label_list"));
    list_->verticalScrollBar()->setFixedWidth(10);
    left_column->addWidget(list_, 1);
    panes->addWidget(left);

    auto* right = new QWidget(this);
    auto* right_column = new QVBoxLayout(right);
    right_column->setContentsMargins(0, 0, 0, 0);
    empty_ = new ToneLabel(12, QFont::Normal, theme::text_faint, right);
    empty_->setObjectName(QStringLiteral("label_editor_empty"));
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    right_column->addWidget(empty_, 1);
    // The editor is taller than a small dialog may allow, so the form scrolls on its own while the
    // list beside it stays in place.
    QScrollArea* scroll = vertical_scroll(right);
    editor_ = scroll;
    auto* form_host = new QWidget(scroll);
    auto* form_column = new QVBoxLayout(form_host);
    form_column->setContentsMargins(0, 0, 0, 0);
    form_column->setSpacing(12);
    // The form is complete before setWidget takes it, as QScrollArea expects the layout to be in
    // place by then. The stretch after it keeps the fields at the top.
    build_form(form_host, form_column);
    form_column->addStretch(1);
    scroll->setWidget(form_host);
    right_column->addWidget(scroll, 1);
    panes->addWidget(right, 1);
}

// Creates every widget of the editor once, for a new label and an existing one alike.
// LabelsView::sync then picks the name variant and the delete or question row by visibility.
void LabelsView::build_form(QWidget* host, QVBoxLayout* column) {
    auto* form = new QVBoxLayout();
    form->setSpacing(8);
    // Makes the field for one LabelField and stores it at that enum's number in fields_, where
    // sync_field looks it up. The same number ends its object name, so renumbering the enum
    // changes both. The callback captures which by value because it outlives this call.
    const auto field = [&](LabelField which) {
        auto* f = new LabeledField(
            [which](std::string text) {
                return Message(Message::LabelFieldChanged{which, std::move(text)});
            },
            sink_, host);
        f->input()->setObjectName(QStringLiteral("label_field_%1").arg(static_cast<int>(which)));
        fields_[static_cast<std::size_t>(which)] = f;
        return f;
    };

    // The same widget is also in fields_. The extra pointer lets sync hide it and switch its input
    // off without a lookup.
    name_field_ = field(LabelField::Name);
    // Stands in for the name field when an existing label is edited: a caption, a marker and a
    // framed text that takes no input.
    fixed_name_ = new QWidget(host);
    fixed_name_->setObjectName(QStringLiteral("label_fixed_name"));
    auto* fixed_column = new QVBoxLayout(fixed_name_);
    fixed_column->setContentsMargins(0, 0, 0, 0);
    fixed_column->setSpacing(3);
    QHBoxLayout* fixed_head = bare_row(6);
    fixed_caption_ = text_label(QString(), 11, QFont::Normal, fixed_name_);
    fixed_marker_ = text_label(QString(), 10, QFont::Normal, fixed_name_);
    fixed_head->addWidget(fixed_caption_);
    fixed_head->addWidget(fixed_marker_);
    fixed_head->addStretch(1);
    fixed_column->addLayout(fixed_head);
    fixed_box_ = new QFrame(fixed_name_);
    fixed_box_->setObjectName(QStringLiteral("label_fixed_box"));
    auto* box_row = new QHBoxLayout(fixed_box_);
    box_row->setContentsMargins(8, 4, 8, 4);
    fixed_value_ = text_label(QString(), 13, QFont::Normal, fixed_box_);
    fixed_value_->setObjectName(QStringLiteral("label_fixed_value"));
    // Ignoring the width hint keeps a long name from widening the form; the box takes the width
    // its row gives it.
    fixed_value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    box_row->addWidget(fixed_value_);
    fixed_column->addWidget(fixed_box_);

    // The name field and the fixed name share one place. Hidden widgets take no room in a layout
    // and sync shows exactly one of the two, so the colour field gets half of the row in either
    // case.
    QHBoxLayout* first = bare_row(8);
    first->addWidget(name_field_, 1);
    first->addWidget(fixed_name_, 1);
    first->addWidget(field(LabelField::Colour), 1);
    form->addLayout(first);

    QHBoxLayout* presets = bare_row(4);
    // The index also addresses presets_, so that array needs at least as many places as there are
    // presets.
    for (std::size_t i = 0; i < kLabelColourPresets.size(); ++i) {
        const std::string preset(kLabelColourPresets[i]);
        auto* swatch = new QPushButton(host);
        swatch->setObjectName(QStringLiteral("label_preset_%1").arg(i));
        swatch->setFixedSize(kPresetPx, kPresetPx);
        swatch->setCursor(Qt::PointingHandCursor);
        // The swatches are left out of the Tab order. From the keyboard the same colour can be
        // typed into the colour field.
        swatch->setFocusPolicy(Qt::NoFocus);
        const Colour fill = parse_hex_colour(preset).value_or(Colour{});
        swatch->setStyleSheet(QStringLiteral("QPushButton,QPushButton:hover,QPushButton:pressed{"
                                             "background:%1;border:0;border-radius:4px;"
                                             "padding:0;}")
                                  .arg(css_colour(fill)));
        // Sends the same message as typing the value into the colour field, so both ways share one
        // path through the state and the field's text follows at the next sync. The preset is
        // captured by value because it is local to the loop.
        QObject::connect(swatch, &QPushButton::clicked, swatch, [this, preset] {
            sink_(Message::LabelFieldChanged{LabelField::Colour, preset});
        });
        presets_[i] = swatch;
        presets->addWidget(swatch);
    }
    presets->addStretch(1);
    form->addLayout(presets);

    form->addWidget(field(LabelField::MoveOnComplete));
    QHBoxLayout* rates = bare_row(8);
    rates->addWidget(field(LabelField::DownloadLimit), 1);
    rates->addWidget(field(LabelField::UploadLimit), 1);
    form->addLayout(rates);
    QHBoxLayout* counts = bare_row(8);
    counts->addWidget(field(LabelField::Connections), 1);
    counts->addWidget(field(LabelField::UploadSlots), 1);
    form->addLayout(counts);
    form->addWidget(field(LabelField::MatchTrackers));
    form->addWidget(field(LabelField::MatchNameRegex));
    column->addLayout(form);

    // Holds the first of two steps: this button sends DeleteLabelClicked, while the deletion
    // itself is asked for by DeleteLabelConfirmed from the row below. sync shows at most one of
    // the two rows.
    delete_row_ = new QWidget(host);
    QHBoxLayout* delete_layout = bare_row(8);
    delete_row_->setLayout(delete_layout);
    delete_ = danger_button(QString(), Message::DeleteLabelClicked{}, sink_, delete_row_);
    delete_->setObjectName(QStringLiteral("delete_label"));
    delete_layout->addStretch(1);
    delete_layout->addWidget(delete_);
    column->addWidget(delete_row_);

    confirm_row_ = new QWidget(host);
    QHBoxLayout* confirm_layout = bare_row(8);
    confirm_row_->setLayout(confirm_layout);
    question_ = text_label(QString(), 11, QFont::Normal, confirm_row_);
    question_->setObjectName(QStringLiteral("delete_label_question"));
    // The question gives up width before the two answers do, so Cancel and the delete button stay
    // whole in a narrow form.
    question_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cancel_ = text_button(
        QString(), [] { return Message(Message::DeleteLabelCancelled{}); }, sink_, confirm_row_);
    cancel_->setObjectName(QStringLiteral("cancel_delete_label"));
    confirm_delete_ =
        danger_button(QString(), Message::DeleteLabelConfirmed{}, sink_, confirm_row_);
    confirm_delete_->setObjectName(QStringLiteral("confirm_delete_label"));
    confirm_layout->addWidget(question_, 1, Qt::AlignVCenter);
    confirm_layout->addWidget(cancel_, 0, Qt::AlignVCenter);
    confirm_layout->addWidget(confirm_delete_, 0, Qt::AlignVCenter);
    column->addWidget(confirm_row_);
}

// Refreshes the list when the labels, the selection, the palette or the row count differ from what
// it last showed. Otherwise it returns early, so the frequent passes do not bind rows again.
void LabelsView::sync_list(const SettingsState& settings) {
    // The rows' colours come from the palette: a theme change binds them again too.
    const bool labels_changed = shown_.labels.take(settings.labels);
    // The labels are taken before this test and not inside it, so shown_ is up to date even when
    // another condition alone causes the refresh. The row count catches a list that has not yet
    // been given its rows.
    if (!labels_changed && shown_.selected == settings.selected_label &&
        shown_.palette == theme::palette() && list_->row_count() == settings.labels.size()) {
        return;
    }
    // Both are stored before set_rows, because the binding function reads shown_.selected to mark
    // the row.
    shown_.selected = settings.selected_label;
    shown_.palette = theme::palette();
    // The keyboard enters the list on the label in the editor, wherever the list is scrolled.
    const auto& labels = shown_.labels.get();
    // The selection is a name, so its index has to be searched for. With nothing selected, or a
    // name no longer in the list, the search ends at end() and the list gets no entry row; a match
    // on the second label gives 1.
    const auto selected = std::find_if(labels.begin(), labels.end(), [&](const LabelRow& row) {
        return row.label.name == settings.selected_label;
    });
    list_->set_entry_row(
        selected == labels.end()
            ? std::nullopt
            : std::optional<std::size_t>(static_cast<std::size_t>(selected - labels.begin())));
    list_->set_rows(labels.size());
}

// Draws the tab from the state. The order matters where the keyboard focus is concerned: it is
// examined and moved before the widget that holds it is hidden.
void LabelsView::sync(const App& app) {
    const SettingsState& settings = app.settings;
    const bool idle = !settings.work.busy;
    heading_->sync(quillet::tr("Labels"));
    const QString new_text = qstr(quillet::tr("New"));
    if (new_button_->text() != new_text) {
        new_button_->setText(new_text);
    }
    set_busy(new_button_, true, !idle);
    sync_list(settings);

    // Creating takes precedence over a selected label, and the question can be open only while
    // editing. If a new label is begun with another still selected, editing and confirming are
    // both false, and the form shows the name field without a Delete.
    const bool creating = settings.creating_label;
    const bool editing = !creating && settings.selected_label.has_value();
    const bool confirming = editing && settings.confirm_delete_label;
    empty_->sync(quillet::tr("Select a label to edit, or create a new one."));
    set_visible(empty_, !creating && !editing);
    // A focus inside the editor as it goes (the label was deleted) stays in the tab, on "New",
    // instead of wandering along the dialog.
    if (!creating && !editing && editor_->isAncestorOf(QApplication::focusWidget())) {
        new_button_->setFocus(Qt::OtherFocusReason);
    }
    // Comes after the focus check, because hiding a widget makes Qt move the focus out of it, and
    // the check would then find nothing inside the editor.
    set_visible(editor_, creating || editing);
    // A hidden form is not updated. Its old texts are replaced in the same pass that shows it
    // again.
    if (!creating && !editing) {
        return;
    }

    const LabelForm& form = settings.label_form;
    const auto text = [&form](LabelField f) -> const std::string& {
        return form.texts[static_cast<std::size_t>(f)];
    };
    const auto sync_field = [&](LabelField f, std::string_view placeholder) {
        fields_[static_cast<std::size_t>(f)]->sync(label_field_caption(f), placeholder, text(f),
                                                   "");
    };
    // These two conditions are opposites, so exactly one of the name variants is visible.
    set_visible(name_field_, creating);
    set_visible(fixed_name_, !creating);
    if (creating) {
        sync_field(LabelField::Name, "movies");
        // The name a save on its way creates stays as sent.
        set_enabled(name_field_->input(), !settings.work.label_sent.has_value());
    } else {
        set_text(fixed_caption_, qstr(label_field_caption(LabelField::Name)));
        set_text_colour(fixed_caption_, theme::text_faint());
        set_text(fixed_marker_, qstr(quillet::tr("fixed")));
        set_text_colour(fixed_marker_, theme::text_faint());
        set_text(fixed_value_, shown_single_line(text(LabelField::Name)));
        set_text_colour(fixed_value_, theme::text());
        set_style_sheet(fixed_box_,
                        QStringLiteral("QFrame#label_fixed_box{background:%1;"
                                       "border:1px solid %2;border-radius:4px;}")
                            .arg(css_colour(theme::surface()), css_colour(theme::border())));
    }
    sync_field(LabelField::Colour, "#RRGGBB");
    sync_field(LabelField::MoveOnComplete, "/mnt/media/movies");
    sync_field(LabelField::DownloadLimit, "0");
    sync_field(LabelField::UploadLimit, "0");
    sync_field(LabelField::Connections, "0");
    sync_field(LabelField::UploadSlots, "0");
    sync_field(LabelField::MatchTrackers, "tracker.example.org, announce.example.net");
    sync_field(LabelField::MatchNameRegex, ".*\\.mkv");

    const QString delete_text = qstr(quillet::tr("Delete"));
    // Tells whether the question was open after the previous pass, so it has to be read before
    // set_visible changes the row. isVisibleTo(this) leaves aside whether the tab itself is on the
    // screen.
    const bool asked = confirm_row_->isVisibleTo(this);
    // Read this early for the same reason: once the row is hidden, the focus is no longer inside
    // it.
    const bool question_had_focus = confirm_row_->isAncestorOf(QApplication::focusWidget());
    // The Delete row is shown before the focus goes to its button, since a hidden widget cannot
    // hold it. If a new label is being created the row stays hidden, and the check below leaves
    // the focus alone.
    set_visible(delete_row_, editing && !confirming);
    // The question opens with the keyboard on its safe answer; answered, the keyboard goes back
    // to the Delete that asked it.
    if (asked && !confirming && question_had_focus && delete_row_->isVisibleTo(this)) {
        delete_->setFocus(Qt::OtherFocusReason);
    }
    // When the question opens, the row is shown and then Cancel gets the focus. On the next pass
    // asked is true, so the focus is left alone; otherwise each sync would pull the keyboard back
    // from the confirming button.
    set_visible(confirm_row_, confirming);
    if (confirming && !asked) {
        cancel_->setFocus(Qt::OtherFocusReason);
    }
    // Both buttons carry the same word and are set together, so comparing one of them is enough.
    if (delete_->text() != delete_text) {
        delete_->setText(delete_text);
        confirm_delete_->setText(delete_text);
    }
    set_busy(delete_, true, !idle);
    set_busy(confirm_delete_, true, !idle);
    // The entry may be null, in which case the count reads 0. For a label on three torrents the
    // question is "Delete and clear 3 assignment(s)?".
    const LabelRow* entry = selected_label_entry(settings);
    set_text(
        question_,
        QStringLiteral("Delete and clear %1 assignment(s)?").arg(entry ? entry->torrent_count : 0));
    set_text_colour(question_, theme::warning());
    const QString cancel_text = qstr(quillet::tr("Cancel"));
    if (cancel_->text() != cancel_text) {
        cancel_->setText(cancel_text);
    }
}

}  // namespace quillet::view
