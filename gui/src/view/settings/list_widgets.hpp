// Widgets of the settings lists: the choice chip and the selectable list row, shared by every
// list tab (watch directories, hooks, feeds, labels, channels).
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

class QScrollArea;
class QStackedWidget;

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "view/builders.hpp"
#include "view/elided_label.hpp"
#include "view/settings/settings_widgets.hpp"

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

// One entry of a list tab: a selectable row of a glyph, a title and a tag over a second line.
struct ListEntry {
    ListRowButton* button;
    QLabel* icon;
    ElidedLabel* title;
    QLabel* tag;
    ElidedLabel* detail;
};

// How a list tab names and draws its entries and fields: object names <name>_row_i,
// <name>_title_i, <name>_<detail_name>_i and <name>_field_i.
struct ListTabShape {
    QString name;
    QString detail_name;
    char32_t icon;
    int icon_px;
    int list_width_px;
};

// The shape the watch-directory and hook tabs share, whatever their rows: the list pane on the
// left and, on the right, a column that starts with the selected row's form; the tab adds its
// fields to the form and its own parts below it.
class ListTab {
  public:
    ListTab(QWidget* owner, ListTabShape shape, Message add, Message remove, const Sink& sink,
            int right_spacing);

    QWidget* form() const { return detail_.form; }
    QVBoxLayout* form_column() const { return detail_.column; }
    QVBoxLayout* right() const { return right_; }
    const std::vector<ListEntry>& entries() const { return entries_; }

    // One labelled field per text of a row, in field order; an edit sends edited(field, text).
    template <class Field, std::size_t N>
    std::array<LabeledField*, N> make_fields(std::function<Message(Field, std::string)> edited) {
        std::array<LabeledField*, N> fields{};
        for (std::size_t i = 0; i < N; ++i) {
            const auto field = static_cast<Field>(i);
            fields[i] = new LabeledField(
                [edited, field](std::string text) { return edited(field, std::move(text)); },
                sink_, detail_.form);
            fields[i]->input()->setObjectName(QStringLiteral("%1_field_%2").arg(shape_.name).arg(i));
        }
        return fields;
    }
    // The list's heading and buttons (ListPane::sync).
    void sync_list(std::string_view heading, bool busy, bool has_selection);
    // Keeps one entry per row: entries are added or dropped at the end; pressing entry i sends
    // select(i).
    void resize_entries(std::size_t count, const std::function<Message(std::size_t)>& select);
    // Shows the form while a row is selected, otherwise the placeholder in the faint colour.
    void show_form(bool selected, std::string_view placeholder);

  private:
    ListTabShape shape_;
    Sink sink_;
    QWidget* owner_;
    ListPane* list_;
    DetailPane detail_;
    QVBoxLayout* right_;
    std::vector<ListEntry> entries_;
};

// Sets a button's label only when it differs.
void set_button_text(QPushButton* button, std::string_view text);

}  // namespace quillet::view
