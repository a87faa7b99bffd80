// The choice chip and the list row of the settings lists.
#include "view/settings/list_widgets.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>

#include "quillet/i18n/i18n.hpp"
#include "view/fonts.hpp"
#include "view/settings/settings_widgets.hpp"

namespace quillet::view {

// Builds the two-sided page of a settings list tab and keeps it in step with the state. The
// constructors create the widgets once, mostly without texts; the sync methods then fill in
// labels, colours and enabled states and can be called again at any time. A press only sends a
// message to the sink and changes nothing here, so a new selection shows after the next sync.
// ListTab ties the parts together: resize_entries must first make the rows that entries() hands
// out for filling, and show_form picks the page on the right.
ChoiceChip::ChoiceChip(Message message, const Sink& sink, QWidget* parent) : QPushButton(parent) {
    setFont(text_font(11));
    setCursor(Qt::PointingHandCursor);
    QObject::connect(this, &QPushButton::clicked, this,
                     [sink, message = std::move(message)] { sink(message); });
}

void ChoiceChip::sync(const QString& label, bool chosen) {
    if (text() != label) {
        setText(label);
    }
    const QString background = css_colour(chosen ? theme::surface_raised() : theme::surface());
    const QString foreground = css_colour(chosen ? theme::accent_text() : theme::text_muted());
    // The three parts of the border are always given, so the one template below serves both
    // states; width 0 hides the border of a chip that is not chosen.
    const QString border = chosen ? QStringLiteral("1px solid %1").arg(css_colour(theme::accent()))
                                  : QStringLiteral("0px solid %1").arg(css_colour(theme::border()));
    set_style_sheet(this, QStringLiteral("QPushButton,QPushButton:hover,QPushButton:pressed{"
                                         "background:%1;color:%2;border:%3;border-radius:4px;"
                                         "padding:5px 12px;}")
                              .arg(background, foreground, border));
}

QString list_row_style(bool selected) {
    const QString background = css_colour(selected ? theme::surface_raised() : theme::surface());
    const QString foreground = css_colour(selected ? theme::text() : theme::text_muted());
    return QStringLiteral(
               "QPushButton,QPushButton:hover,QPushButton:pressed{background:%1;"
               "color:%2;border:0px;border-radius:4px;text-align:left;}")
        .arg(background, foreground);
}

ListRowButton::ListRowButton(std::function<Message()> make_message, const Sink& sink,
                             QWidget* parent)
    : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(8, 5, 8, 5);
    column_->setSpacing(2);
    // The message is made at the press, not here, so make_message may depend on what holds at that
    // time. Sink and maker are copied into the connection and live as long as the button.
    QObject::connect(this, &QPushButton::clicked, this,
                     [sink, make_message = std::move(make_message)] { sink(make_message()); });
}

void ListRowButton::sync_selected(bool selected) {
    set_style_sheet(this, list_row_style(selected));
    // The row's height follows its texts: the layout inside a button does not size it.
    const int height = column_->sizeHint().height();
    if (minimumHeight() != height) {
        setMinimumHeight(height);
    }
}

ListPane::ListPane(int width_px, const QString& name, Message add, Message remove, const Sink& sink,
                   QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(width_px);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    heading_ = text_label(QString(), 12, QFont::DemiBold, this);
    // The captured message is returned by copy, so the button can send it any number of times.
    add_ = text_button(
        QString(), [add = std::move(add)] { return add; }, sink, this);
    add_->setObjectName(QStringLiteral("add_%1").arg(name));
    remove_ = text_button(
        QString(), [remove = std::move(remove)] { return remove; }, sink, this);
    remove_->setObjectName(QStringLiteral("remove_%1").arg(name));
    header->addWidget(heading_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(add_, 0, Qt::AlignVCenter);
    header->addWidget(remove_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    // scroll_list sets rows_ through its reference; append must not run before this. Stretch 1
    // gives the list all the height the header leaves.
    column->addWidget(scroll_list(this, rows_, 2), 1);
}

void ListPane::sync(std::string_view heading, bool busy, bool has_selection) {
    set_text(heading_, qstr(heading));
    set_text_colour(heading_, theme::text());
    set_button_text(add_, quillet::tr("Add"));
    set_button_text(remove_, quillet::tr("Remove"));
    set_enabled(add_, !busy);
    // A selection alone is not enough: while busy, both buttons are off.
    set_enabled(remove_, has_selection && !busy);
}

void ListPane::append(ListRowButton* row) {
    // The last item is the closing stretch, which keeps the rows at the top. With three rows the
    // count is 4, so the new row goes in at index 3, behind the third row.
    rows_->insertWidget(rows_->count() - 1, row);
    row->show();  // a layout shows a widget added to a shown parent only later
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
    // The order of the two addWidget calls fixes the page numbers: the placeholder is page 0 and
    // the form page 1, as show_form expects.
    pane.stack->addWidget(pane.empty);
    pane.form = new QWidget(pane.stack);
    pane.form->setMaximumWidth(560);
    pane.column = new QVBoxLayout(pane.form);
    pane.column->setContentsMargins(0, 0, 0, 0);
    pane.column->setSpacing(10);
    pane.stack->addWidget(pane.form);
    return pane;
}

// The shape is moved into shape_ first, so the body must read shape_ and no longer the parameter.
// The layout is installed on the owner, which therefore must not have one yet. The form's scroll
// area takes the spare height in right_, and what a tab adds there later stands below it.
ListTab::ListTab(QWidget* owner, ListTabShape shape, Message add, Message remove,
                 const Sink& sink, int right_spacing)
    : shape_(std::move(shape)), sink_(sink), owner_(owner) {
    auto* body = new QHBoxLayout(owner);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    list_ = new ListPane(shape_.list_width_px, shape_.name, std::move(add), std::move(remove),
                         sink, owner);
    body->addWidget(list_);
    right_ = new QVBoxLayout();
    right_->setSpacing(right_spacing);
    detail_ = detail_pane(owner);
    right_->addWidget(detail_.scroll, 1);
    body->addLayout(right_, 1);
}

void ListTab::sync_list(std::string_view heading, bool busy, bool has_selection) {
    list_->sync(heading, busy, has_selection);
}

void ListTab::resize_entries(std::size_t count,
                             const std::function<Message(std::size_t)>& select) {
    while (entries_.size() < count) {
        // The index is copied into the press handler and stays the row's own for life. This holds
        // because rows come and go only at the end: growing from 1 to 3 makes the rows 1 and 2 and
        // leaves row 0 untouched.
        const std::size_t index = entries_.size();
        ListEntry entry{};
        // The owner is the parent only at first; inserting the button into the list's layout gives
        // it to the widget that layout belongs to.
        entry.button = new ListRowButton([select, index] { return select(index); }, sink_, owner_);
        entry.button->setObjectName(QStringLiteral("%1_row_%2").arg(shape_.name).arg(index));
        auto* title_row = new QHBoxLayout();
        title_row->setSpacing(8);
        entry.icon = icon_label(shape_.icon, shape_.icon_px, entry.button);
        entry.title = new ElidedLabel(12, QFont::Normal, entry.button);
        entry.title->setObjectName(QStringLiteral("%1_title_%2").arg(shape_.name).arg(index));
        entry.tag = text_label(QString(), 10, QFont::Normal, entry.button);
        title_row->addWidget(entry.icon, 0, Qt::AlignVCenter);
        title_row->addWidget(entry.title, 1, Qt::AlignVCenter);
        title_row->addWidget(entry.tag, 0, Qt::AlignVCenter);
        // The title line goes in before the detail, which puts it on top. Stretch 1 on the title
        // hands it the width that icon and tag leave, and it elides within that.
        entry.button->column()->addLayout(title_row);
        entry.detail = new ElidedLabel(10, QFont::Normal, entry.button);
        entry.detail->setObjectName(
            QStringLiteral("%1_%2_%3").arg(shape_.name, shape_.detail_name).arg(index));
        entry.button->column()->addWidget(entry.detail);
        list_->append(entry.button);
        entries_.push_back(entry);
    }
    while (entries_.size() > count) {
        // The button owns its labels and layouts, so they go with it. The entry's pointers dangle
        // from here on, hence the pop that follows at once.
        delete entries_.back().button;
        entries_.pop_back();
    }
}

void ListTab::show_form(bool selected, std::string_view placeholder) {
    if (!selected) {
        // The placeholder is refreshed only when it is about to be seen; behind the form it may
        // keep an older text.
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
