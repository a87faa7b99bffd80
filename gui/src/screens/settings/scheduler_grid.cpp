// The scheduler's painted week grid and its hit test.
#include "screens/settings/scheduler_grid.hpp"

#include <QMouseEvent>
#include <QPainter>

#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

// Paints the week as rounded cells and turns pointer positions back into cells. Painting, hit
// test, size and cell centres all derive from the same steps, so a change in geometry must go
// through the constants. A click does not alter week_: it is sent to the sink, and the new colour
// arrives through sync(). The mouse handlers keep only the hovered cell and the pressed flag,
// which affect nothing but the shade.
constexpr const char* kDayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr int kColumnStep = kGridCellWidth + kGridSpacing;
constexpr int kRowStep = kGridCellHeight + kGridSpacing;

}  // namespace

// For the point (100, 40), cells_x is 64, so hour = 64 / 16 = 4 and day = 40 / 19 = 2, giving {2,
// 4}.
std::optional<GridCell> scheduler_cell_at(double x, double y) {
    // Negative offsets must be turned away first: the casts below round toward zero, so x = 30,
    // which is 6 left of the cells, would otherwise count as hour 0.
    if (x < kGridCellsLeft || y < 0) {
        return std::nullopt;
    }
    const double cells_x = x - kGridCellsLeft;
    const int hour = static_cast<int>(cells_x / kColumnStep);
    const int day = static_cast<int>(y / kRowStep);
    // The remainder within a step tells a cell from the gap after it. At x = 51 the offset is 15,
    // still hour 0, but 15 is not below the cell width, so the point hits nothing.
    if (hour >= 24 || day >= 7 || cells_x - hour * kColumnStep >= kGridCellWidth ||
        y - day * kRowStep >= kGridCellHeight) {
        return std::nullopt;
    }
    return GridCell{day, hour};
}

QColor scheduler_cell_colour(SchedulerCell cell) {
    switch (cell) {
        case SchedulerCell::Green:
            return QColor(33, 197, 93);
        case SchedulerCell::Yellow:
            return QColor(242, 204, 21);
        default:
            return QColor(239, 68, 68);
    }
}

SchedulerGrid::SchedulerGrid(const Sink& sink, QWidget* parent) : QWidget(parent), sink_(sink) {
    // Without tracking, Qt reports moves only while a button is held, and hovering would not
    // lighten a cell.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SchedulerGrid::sync(const SchedulerWeek& week) {
    if (week_ != week) {
        week_ = week;
        update();
    }
}

QSize SchedulerGrid::sizeHint() const {
    // The last column and row have no gap after them, hence the subtraction: 36 + 24 * 16 - 1 =
    // 419 wide and 7 * 19 - 1 = 132 high.
    return {kGridCellsLeft + 24 * kColumnStep - kGridSpacing, 7 * kRowStep - kGridSpacing};
}

QPoint SchedulerGrid::cell_centre(GridCell cell) {
    return {kGridCellsLeft + cell.hour * kColumnStep + kGridCellWidth / 2,
            cell.day * kRowStep + kGridCellHeight / 2};
}

void SchedulerGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(text_font(10));
    painter.setPen(to_qcolor(theme::text_faint()));
    for (int day = 0; day < 7; ++day) {
        const int top = day * kRowStep;
        painter.setPen(to_qcolor(theme::text_faint()));
        painter.drawText(QRect(0, top, kGridDayWidth, kGridCellHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, qstr(quillet::tr(kDayNames[day])));
        painter.setPen(Qt::NoPen);
        for (int hour = 0; hour < 24; ++hour) {
            QColor colour = scheduler_cell_colour(week_[day][hour]);
            // Lowering the opacity lets the background through, which makes the hovered cell
            // paler.
            if (hovered_ == GridCell{day, hour} && !pressed_) {
                colour.setAlphaF(colour.alphaF() * 0.8f);
            }
            painter.setBrush(colour);
            painter.drawRoundedRect(
                QRectF(kGridCellsLeft + hour * kColumnStep, top, kGridCellWidth, kGridCellHeight),
                2, 2);
        }
    }
}

void SchedulerGrid::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<GridCell> cell =
        scheduler_cell_at(event->position().x(), event->position().y());
    if (cell != hovered_) {
        hovered_ = cell;
        // Leaving the pressed cell ends the press for good; coming back with the button still down
        // shows the hover shade.
        pressed_ = false;
        update();
    }
}

void SchedulerGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const std::optional<GridCell> cell =
            scheduler_cell_at(event->position().x(), event->position().y())) {
        pressed_ = true;
        update();
        // Sent on the press, not on the release, so dragging away afterwards does not cancel it.
        sink_(Message::SchedulerCellClicked{static_cast<std::uint64_t>(cell->day),
                                            static_cast<std::uint64_t>(cell->hour)});
    }
}

void SchedulerGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        update();
    }
}

void SchedulerGrid::leaveEvent(QEvent*) {
    if (hovered_ || pressed_) {
        hovered_.reset();
        pressed_ = false;
        update();
    }
}

}  // namespace quillet::view
