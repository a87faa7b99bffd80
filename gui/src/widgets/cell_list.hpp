// A painted list of rows of text cells for the detail pane's long lists (a torrent's files, its
// peers, the activity log), and a label that elides its text.
//
// Policy: the list holds no widget per row. It asks its row source for the cells of the rows on
// screen only, at paint time, and elides each text to its cell; so a list of 100,000 rows costs
// what the few visible rows cost, and its colours are read from the palette on every paint.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QLabel>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "theme/palette.hpp"
#include "widgets/elided_label.hpp"

namespace quillet::view {

// One text of a row. width > 0: that many pixels; kFillWidth: what the other cells leave;
// kFitWidth: as wide as its text.
struct Cell {
    QString text;
    Colour colour;
    int width = 0;
};
inline constexpr int kFillWidth = 0;
inline constexpr int kFitWidth = -1;

class CellList final : public QAbstractScrollArea {
    Q_OBJECT

  public:
    // Fills `cells` with the cells of row `index`.
    using RowSource = std::function<void(std::size_t index, std::vector<Cell>& cells)>;

    // Rows of texts at text_size_px, cells cell_spacing_px apart, each row padded by
    // row_padding_px above and below and row_spacing_px from the next.
    CellList(int text_size_px, int cell_spacing_px, int row_padding_px, int row_spacing_px,
             QWidget* parent = nullptr);

    // Shows `count` rows from `source`, scrolled to the top when keep_scroll is false.
    void set_rows(std::size_t count, RowSource source, bool keep_scroll = false);
    // A line above the first row that scrolls with the rows (empty text: none).
    void set_hint(const QString& text, int size_px, const Colour& colour);
    // Called with the row index on a left press on a row. Such a list is a Tab stop too: the
    // arrow, page, Home and End keys move its current row (marked), Space or Enter presses it;
    // scrolled out of view, the current row is only brought back by them.
    void set_row_press(std::function<void(std::size_t)> press);
    // The row the keys act on, and the stop that holds them (null without a row press).
    std::size_t current_row() const { return current_; }
    QWidget* row_keys() const { return keys_; }

    std::size_t row_count() const { return count_; }
    // Distance from one row's top to the next one's.
    int row_pitch() const;
    // The row under a point of the viewport.
    std::optional<std::size_t> row_at(QPoint viewport_point) const;
    // The row's rectangle in viewport coordinates at the current scroll.
    QRect row_rect(std::size_t index) const;

    // A cell as painted: its text elided to its rectangle (viewport coordinates).
    struct PlacedCell {
        QString text;
        Colour colour;
        QRect rect;
    };
    std::vector<PlacedCell> placed_row(std::size_t index) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    friend class RowKeys;
    int hint_height() const;
    // Scrolls by the least amount that shows the row whole.
    void scroll_to(std::size_t index);
    int content_top() const;  // of the first row, in content coordinates
    void update_scroll_range();

    QFont font_;
    QFont hint_font_;
    int cell_spacing_;
    int row_padding_;
    int row_spacing_;
    std::size_t count_ = 0;
    RowSource source_;
    QString hint_;
    Colour hint_colour_;
    std::function<void(std::size_t)> press_;
    QWidget* keys_ = nullptr;
    std::size_t current_ = 0;
    mutable std::vector<Cell> scratch_;
};

}  // namespace quillet::view
