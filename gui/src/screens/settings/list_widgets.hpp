// Widgets of the settings lists: the choice chip and the selectable list row, shared by every
// list tab (watch directories, hooks, feeds, labels, channels).
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

class QScrollArea;
class QStackedWidget;

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/message.hpp"
#include "screens/settings/settings_widgets.hpp"
#include "settings/shared_rows.hpp"
#include "widgets/builders.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {

// A small button for one of a few values, highlighted while its value is the current one; it
// sends its message on every press, also when already chosen.
class ChoiceChip final : public QPushButton {
  public:
    ChoiceChip(Message message, const Sink& sink, QWidget* parent);
    void sync(const QString& label, bool chosen);
};

// A selectable list entry: a button (padding 5 and 8) that sends select(its row) when pressed
// and holds a column (spacing 2) for the row's texts.
class ListRowButton : public QPushButton {
  public:
    ListRowButton(std::function<Message(std::size_t)> select, const Sink& sink, QWidget* parent);
    QVBoxLayout* column() const { return column_; }
    void show_row(std::size_t index, bool selected);

  private:
    QVBoxLayout* column_;
    std::size_t index_ = 0;
};

// What a list pane sends: Add, Remove, and the select of a row.
struct ListMessages {
    template <class Select, class Add, class Remove>
    static ListMessages of() {
        return {Add{}, Remove{}, [](std::size_t index) { return Message(Select{index}); }};
    }

    Message add;
    Message remove;
    std::function<Message(std::size_t)> select;
};

// A list as its tab shows it: its messages, and how it names and draws its entries and fields:
// object names <name>_row_i, <name>_title_i, <name>_<detail_name>_i and <name>_field_i; no glyph
// when icon is 0, and a tag beside the title only when has_tag is set.
struct ListSpec {
    ListMessages messages;
    QString name;
    QString detail_name;
    char32_t icon;
    int icon_px;
    int list_width_px;
    bool has_tag = true;
};

// One entry of a list tab: a glyph, a title and a tag over a second line.
class ListEntry final : public ListRowButton {
  public:
    ListEntry(const ListSpec& spec, const Sink& sink, QWidget* parent);
    // Names the entry and its texts after the row it now shows.
    void show_row(std::size_t index, bool selected);

    QLabel* icon = nullptr;
    ElidedLabel* title;
    QLabel* tag = nullptr;
    ElidedLabel* detail;

  private:
    const ListSpec* spec_;
    std::optional<std::size_t> named_;
};

// The list side of a list tab: a header row (heading, a stretch, "Add" and "Remove") above the
// scrolling rows, one ListEntry per row in view; pressing an entry sends select(its row).
class ListPane final : public QWidget {
  public:
    ListPane(ListSpec spec, const Sink& sink, QWidget* parent);

    // Add is enabled while nothing runs, Remove while a row is selected and nothing runs; the
    // rows in view are filled by fill(entry, row), and a new selection is scrolled into view.
    // The rows are bound from the pane's own copy, taken when their version changed (a copy
    // shares the rows, so it costs no row); `fill` keeps no reference into the state either,
    // since it runs again at every scroll.
    template <class Row, class Fill>
    void sync(std::string_view heading, bool busy, const SharedRows<Row>& rows,
              std::optional<std::uint64_t> selected, Fill fill) {
        sync_header(heading, busy, selected.has_value());
        const auto* shown = std::any_cast<SharedRows<Row>>(&shown_rows_);
        if (shown == nullptr || shown->version() != rows.version()) {
            shown = &shown_rows_.emplace<SharedRows<Row>>(rows);
        }
        set_typed_rows<ListEntry>(rows_, shown->size(),
                                  [shown, selected, fill](ListEntry& entry, std::size_t index) {
                                      if (index < shown->size()) {
                                          entry.show_row(index, selected == index);
                                          fill(entry, (*shown)[index], selected == index);
                                      }
                                  });
        follow_selection(selected);
    }
    VirtualRowList* rows() const { return rows_; }

  private:
    void sync_header(std::string_view heading, bool busy, bool has_selection);
    void follow_selection(std::optional<std::uint64_t> selected);

    ListSpec spec_;
    QLabel* heading_;
    QPushButton* add_;
    QPushButton* remove_;
    VirtualRowList* rows_;
    std::any shown_rows_;  // the SharedRows of the list
    std::optional<std::uint64_t> followed_;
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

// The shape the watch-directory and hook tabs share, whatever their rows: the list pane on the
// left and, on the right, a column that starts with the selected row's form; the tab adds its
// fields to the form and its own parts below it.
class ListTab {
  public:
    ListTab(QWidget* owner, ListSpec spec, const Sink& sink, int right_spacing);

    QWidget* form() const { return detail_.form; }
    QVBoxLayout* form_column() const { return detail_.column; }
    QVBoxLayout* right() const { return right_; }
    ListPane* list() const { return list_; }

    // One labelled field per text of a row, in field order, in the form (labeled_fields).
    template <class Edit, std::size_t N>
    std::array<LabeledField*, N> make_fields() {
        return labeled_fields<Edit, N>(name_, sink_, detail_.form);
    }
    // Shows the form while a row is selected, otherwise the placeholder in the faint colour.
    void show_form(bool selected, std::string_view placeholder);

  private:
    QString name_;
    Sink sink_;
    ListPane* list_;
    DetailPane detail_;
    QVBoxLayout* right_;
};

// Sets a button's label only when it differs.
void set_button_text(QPushButton* button, std::string_view text);

}  // namespace quillet::view
