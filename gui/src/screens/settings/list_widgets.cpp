// The choice chip, the list entries, the list pane and the list tab of the settings lists.
#include "screens/settings/list_widgets.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>

#include "quillet/i18n/i18n.hpp"
#include "screens/settings/settings_widgets.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {

// Builds the widgets of a settings list tab once, then lets later calls bring them up to date.
// ListTab puts a ListPane beside a detail pane, and the pane's VirtualRowList makes ListEntry
// buttons that are rebound to other rows as the list scrolls. A press hands a message to the sink
// and changes no selection here; the highlight, the form page and the scroll position follow when
// the next sync passes the new state in. Entries send the index stored by their last show_row, so
// binding an entry must go through that call.
ChoiceChip::ChoiceChip(Message message, const Sink& sink, QWidget* parent) : QPushButton(parent) {
    setFont(text_font(11));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QObject::connect(this, &QPushButton::clicked, this,
                     [sink, message = std::move(message)] { sink(message); });
}

// Colours are read from the theme at each call, so a theme change reaches the chip with its next
// sync even when label and choice stay the same.
void ChoiceChip::sync(const QString& label, bool chosen) {
    if (text() != label) {
        setText(label);
    }
    const QString background = css_colour(chosen ? theme::surface_raised() : theme::surface());
    const QString foreground = css_colour(chosen ? theme::accent_text() : theme::text_muted());
    const QString border = chosen ? QStringLiteral("1px solid %1").arg(css_colour(theme::accent()))
                                  : QStringLiteral("0px solid %1").arg(css_colour(theme::border()));
    // Hover and pressed share the normal rule, so the pointer does not alter the chip and its look
    // tells only whether it is chosen.
    set_style_sheet(this, QStringLiteral("QPushButton,QPushButton:hover,QPushButton:pressed{"
                                         "background:%1;color:%2;border:%3;border-radius:4px;"
                                         "padding:5px 12px;}")
                              .arg(background, foreground, border));
}

ListRowButton::ListRowButton(std::function<Message(std::size_t)> select, const Sink& sink,
                             QWidget* parent)
    : QPushButton(parent) {
    set_role(this, "list_row");
    // Unselected from the start, so that showing its first row changes no style.
    setProperty("selected", false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(8, 5, 8, 5);
    column_->setSpacing(2);
    // The index is read at the press, not captured here: a button first shown as row 3 and later
    // rebound to row 12 sends select(12).
    QObject::connect(this, &QPushButton::clicked, this,
                     [this, sink, select = std::move(select)] { sink(select(index_)); });
}

void ListRowButton::show_row(std::size_t index, bool selected) {
    index_ = index;
    set_row_index(this, index, selected);
    set_selected(this, selected);
}

// Keeps a pointer to the spec, not a copy, so the spec must stay in place as long as the entry
// names itself from it; ListPane passes its own member.
ListEntry::ListEntry(const ListSpec& spec, const Sink& sink, QWidget* parent)
    : ListRowButton(spec.messages.select, sink, parent), spec_(&spec) {
    auto* title_row = new QHBoxLayout();
    title_row->setSpacing(8);
    // With icon 0 the member stays null, as tag does without has_tag, so code that fills entries
    // must not touch either one for such a list.
    if (spec.icon != 0) {
        icon = icon_label(spec.icon, spec.icon_px, this);
        title_row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    title = new ElidedLabel(12, QFont::Normal, this);
    title_row->addWidget(title, 1, Qt::AlignVCenter);
    if (spec.has_tag) {
        tag = text_label(QString(), 10, QFont::Normal, this);
        title_row->addWidget(tag, 0, Qt::AlignVCenter);
    }
    column()->addLayout(title_row);
    detail = new ElidedLabel(10, QFont::Normal, this);
    column()->addWidget(detail);
    // The texts let the mouse through, so a press on them lands on the button. This runs after all
    // parts exist, since a label added later would not be covered.
    for (QWidget* part : findChildren<QWidget*>()) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row's height follows its texts: the layout inside a button does not size it.
    setMinimumHeight(column()->sizeHint().height());
}

// The selection is applied before the early return because it can change while the row stays the
// same. The names are rebuilt only for another row; named_ starts empty, so the first call sets
// them. For the list "webhook" with detail name "subtitle", row 2 gives webhook_row_2,
// webhook_title_2 and webhook_subtitle_2.
void ListEntry::show_row(std::size_t index, bool selected) {
    ListRowButton::show_row(index, selected);
    if (named_ == index) {
        return;
    }
    named_ = index;
    const ListSpec& spec = *spec_;
    setObjectName(QStringLiteral("%1_row_%2").arg(spec.name).arg(index));
    title->setObjectName(QStringLiteral("%1_title_%2").arg(spec.name).arg(index));
    detail->setObjectName(QStringLiteral("%1_%2_%3").arg(spec.name, spec.detail_name).arg(index));
}

// The parameter is moved from before the body runs, so everything below reads spec_.
ListPane::ListPane(ListSpec spec, const Sink& sink, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)) {
    setFixedWidth(spec_.list_width_px);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    heading_ = text_label(QString(), 12, QFont::DemiBold, this);
    add_ = text_button(
        QString(), [this] { return spec_.messages.add; }, sink, this);
    add_->setObjectName(QStringLiteral("add_%1").arg(spec_.name));
    remove_ = text_button(
        QString(), [this] { return spec_.messages.remove; }, sink, this);
    remove_->setObjectName(QStringLiteral("remove_%1").arg(spec_.name));
    header->addWidget(heading_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(add_, 0, Qt::AlignVCenter);
    header->addWidget(remove_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    // Each sync brings the rows and how to show them.
    rows_ = new VirtualRowList(
        [this, sink](QWidget* viewport) -> QWidget* {
            return new ListEntry(spec_, sink, viewport);
        },
        nullptr, 2, this);
    rows_->setObjectName(QStringLiteral("%1_list").arg(spec_.name));
    rows_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(rows_, 1);
    pass_focus_after_press(remove_, rows_);
}

void ListPane::sync_header(std::string_view heading, bool busy, bool has_selection) {
    set_text(heading_, qstr(heading));
    set_text_colour(heading_, theme::text());
    set_button_text(add_, quillet::tr("Add"));
    set_button_text(remove_, quillet::tr("Remove"));
    set_busy(add_, true, busy);
    set_busy(remove_, has_selection, busy);
}

// Runs after the rows are set, so the row to scroll to is already in the list. It scrolls only
// when the selection differs from the last one followed: a sync that repeats row 5 leaves the
// user's own scrolling alone, while clearing the selection and choosing 5 again scrolls once more.
void ListPane::follow_selection(std::optional<std::uint64_t> selected) {
    // The keyboard enters the list on the selected row, wherever the list is scrolled.
    rows_->set_entry_row(selected ? std::optional<std::size_t>(*selected) : std::nullopt);
    if (selected != followed_) {
        followed_ = selected;
        if (selected) {
            rows_->scroll_to(*selected);
        }
    }
}

DetailPane detail_pane(QWidget* parent) {
    DetailPane pane{};
    pane.scroll = new QScrollArea(parent);
    pane.scroll->setFrameShape(QFrame::NoFrame);
    pane.scroll->setWidgetResizable(true);
    pane.stack = new QStackedWidget(pane.scroll);
    pane.scroll->setWidget(pane.stack);
    pane.empty = text_label(QString(), 12, QFont::Normal, pane.stack);
    pane.empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The order of the two addWidget calls fixes the page numbers that show_form uses: 0 for the
    // placeholder, 1 for the form.
    pane.stack->addWidget(pane.empty);
    pane.form = new QWidget(pane.stack);
    pane.form->setMaximumWidth(560);
    pane.column = new QVBoxLayout(pane.form);
    pane.column->setContentsMargins(0, 0, 0, 0);
    pane.column->setSpacing(10);
    pane.stack->addWidget(pane.form);
    return pane;
}

// The name is copied before the spec is moved into the pane; make_fields needs it later for the
// object names.
ListTab::ListTab(QWidget* owner, ListSpec spec, const Sink& sink, int right_spacing)
    : name_(spec.name), sink_(sink) {
    auto* body = new QHBoxLayout(owner);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    list_ = new ListPane(std::move(spec), sink, owner);
    body->addWidget(list_);
    right_ = new QVBoxLayout();
    right_->setSpacing(right_spacing);
    detail_ = detail_pane(owner);
    right_->addWidget(detail_.scroll, 1);
    body->addLayout(right_, 1);
}

// The placeholder is refreshed only when it is about to show, so its text may be old while the
// form is up.
void ListTab::show_form(bool selected, std::string_view placeholder) {
    if (!selected) {
        set_text(detail_.empty, qstr(placeholder));
        set_text_colour(detail_.empty, theme::text_faint());
    }
    detail_.stack->setCurrentIndex(selected ? 1 : 0);
}

void set_button_text(QPushButton* button, std::string_view text) {
    const QString label = qstr(text);
    if (button->text() != label) {
        button->setText(label);
    }
}

}  // namespace quillet::view
