// Widgets of the settings lists: the choice chip and the selectable list row, shared by every
// list tab (watch directories, hooks, feeds, labels, channels).
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

class QScrollArea;
class QStackedWidget;

#include <string_view>

#include "view/builders.hpp"

namespace quillet::view {

// A small button for one of a few values, highlighted while its value is the current one; it
// sends its message on every press, also when already chosen.
class ChoiceChip final : public QPushButton {
  public:
    ChoiceChip(Message message, const Sink& sink, QWidget* parent);
    void sync(const QString& label, bool chosen);
};

// The style sheet of a list row: raised and in the text colour when selected, flat and muted
// otherwise; no border, radius 4, the same in every button state.
QString list_row_style(bool selected);

// A selectable list entry: a button (padding 5 and 8) that sends its message when pressed and
// holds a column (spacing 2) for the row's texts.
class ListRowButton final : public QPushButton {
  public:
    ListRowButton(std::function<Message()> make_message, const Sink& sink, QWidget* parent);
    QVBoxLayout* column() const { return column_; }
    void sync_selected(bool selected);

  private:
    QVBoxLayout* column_;
};

// The list side of a list tab: a column of the given width with a header row (heading, a
// stretch, "Add" and "Remove") above a scrolling column of rows.
class ListPane final : public QWidget {
  public:
    ListPane(int width_px, const QString& name, Message add, Message remove, const Sink& sink,
             QWidget* parent);
    // Add is enabled while nothing runs, Remove while a row is selected and nothing runs.
    void sync(std::string_view heading, bool busy, bool has_selection);
    // Appends a row button before the column's closing stretch and shows it.
    void append(ListRowButton* row);

  private:
    QLabel* heading_;
    QPushButton* add_;
    QPushButton* remove_;
    QVBoxLayout* rows_;
};

// The detail side of a list tab: a scrolling stack of the placeholder shown without a selection
// (page 0) and the selected row's form (page 1), a column at most 560 wide with spacing 10.
struct DetailPane {
    QScrollArea* scroll;
    QStackedWidget* stack;
    QLabel* empty;
    QWidget* form;
    QVBoxLayout* column;
};
DetailPane detail_pane(QWidget* parent);

// Sets a button's label only when it differs.
void set_button_text(QPushButton* button, std::string_view text);

}  // namespace quillet::view
