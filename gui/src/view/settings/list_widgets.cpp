// The choice chip and the list row of the settings lists.
#include "view/settings/list_widgets.hpp"

#include "view/fonts.hpp"
#include "view/settings/settings_widgets.hpp"

namespace quillet::view {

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

}  // namespace quillet::view
