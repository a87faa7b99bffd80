// A scrolling column of rows of one height over a list of any length, for the settings lists
// (watch directories, hooks, feeds, webhooks, Telegram chats, storage zones).
//
// Policy: only rows in view have widgets. The list keeps one row widget per row that fits in its
// viewport and places them itself, so an update costs no layout pass over the rows. Row i is
// shown by widget i mod the pool's size: a sync fills the rows in view again (each widget sets
// only what differs), and a scroll fills only the widgets whose row changed. When fewer widgets
// are needed (the list shrank, the view got lower) the rest are deleted.
#pragma once

#include <QAbstractScrollArea>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace quillet::view {

class RowListView final : public QAbstractScrollArea {
  public:
    // Builds one row widget, a child of the given viewport.
    using Make = std::function<QWidget*(QWidget* viewport)>;
    // Shows row `index` in a widget that Make built.
    using Fill = std::function<void(QWidget* row, std::size_t index)>;

    RowListView(Make make, int spacing_px, QWidget* parent);

    // Shows `count` rows, filled by `fill` now and whenever a row scrolls into view.
    void set_rows(std::size_t count, Fill fill);
    // A list inside a page that scrolls as a whole: as high as its rows, up to max_height_px,
    // then it scrolls by itself.
    void fit_height_to_rows(int max_height_px);
    // Scrolls the least that shows the whole row.
    void scroll_to(std::size_t index);

    std::size_t row_count() const { return count_; }
    // From one row's top to the next one's; 0 before the first row is measured.
    int row_pitch() const { return row_height_ + spacing_; }
    // The row widgets that exist now.
    std::size_t widget_count() const { return pool_.size(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    struct Slot {
        QWidget* widget;
        std::optional<std::size_t> shown;  // the row it was last filled with
    };
    void measure_row_height();
    void update_scroll_range();
    // Keeps one widget per row that fits, places the rows in view and fills those that need it
    // (all of them when refill is set).
    void place_rows(bool refill);
    std::size_t widgets_needed() const;
    int content_height() const;

    Make make_;
    Fill fill_;
    int spacing_;
    int row_height_ = 0;
    std::optional<int> max_height_;
    std::size_t count_ = 0;
    std::vector<Slot> pool_;
};

// Builds the rows as RowWidget and fills them through fill(RowWidget&, index).
template <class RowWidget, class Fill>
void set_typed_rows(RowListView* view, std::size_t count, Fill fill) {
    view->set_rows(count, [fill = std::move(fill)](QWidget* row, std::size_t index) {
        fill(*static_cast<RowWidget*>(row), index);
    });
}

}  // namespace quillet::view
