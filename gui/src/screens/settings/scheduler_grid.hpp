// The scheduler's week grid as one painted widget: 7 rows of a day name and 24 hour cells, each
// cell in its colour, lighter under the pointer; pressing a cell sends SchedulerCellClicked.
#pragma once

#include <QWidget>

#include <optional>

#include "settings/scheduler_form.hpp"
#include "widgets/builders.hpp"

namespace quillet::view {

// The grid's geometry in logical pixels.
inline constexpr int kGridDayWidth = 32;  // the day name
inline constexpr int kGridDayGap = 4;     // between the name and the first cell
inline constexpr int kGridCellWidth = 15;
inline constexpr int kGridCellHeight = 18;
inline constexpr int kGridSpacing = 1;  // between cells and between rows
inline constexpr int kGridCellsLeft = kGridDayWidth + kGridDayGap;

struct GridCell {
    int day = 0;
    int hour = 0;
    bool operator==(const GridCell&) const = default;
};

// The cell under a point of the widget; none on a day name, a gap or outside the grid.
std::optional<GridCell> scheduler_cell_at(double x, double y);
// The colour of a cell's value.
QColor scheduler_cell_colour(SchedulerCell cell);

class SchedulerGrid final : public QWidget {
  public:
    SchedulerGrid(const Sink& sink, QWidget* parent);
    void sync(const SchedulerWeek& week);
    QSize sizeHint() const override;
    // The centre of a cell, for pointing at it.
    static QPoint cell_centre(GridCell cell);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    Sink sink_;
    SchedulerWeek week_{};
    std::optional<GridCell> hovered_;
    // The left button went down on the hovered cell and is still held: it shows at full colour.
    bool pressed_ = false;
};

}  // namespace quillet::view
