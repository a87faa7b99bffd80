// The speed graph's scale, its series and its painting.
#include "widgets/speed_graph.hpp"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

// Turns the rate samples into two lines over a filled background. For each painting, draw takes
// one scale from both series, so their heights can be compared, and strokes a path built from the
// computed points; nothing but the samples is kept between paintings. The edge left free at top
// and bottom is wider than half the stroke, so a line at zero or at the maximum is not clipped.
constexpr float kEdgePx = 2;
constexpr qreal kStrokePx = 1.5;

float plotted(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

float speed_scale_max(const std::vector<RateSample>& samples) {
    // Starting at 1 keeps the divisor in speed_series_points above zero when all rates are zero or
    // there are no samples.
    float max = 1.0f;
    for (const RateSample& sample : samples) {
        for (float value : {sample.download, sample.upload}) {
            if (std::isfinite(value)) {
                max = std::max(max, value);
            }
        }
    }
    return max;
}

std::vector<QPointF> speed_series_points(const std::vector<RateSample>& samples, float width,
                                         float height, SampleValue value, float scale_max) {
    const double w = std::max(width, 1.0f);
    const double h = std::max(height, 1.0f);
    // A single sample would otherwise divide 0 by 0; with 1 it lands at x = 0.
    const double last = samples.size() > 1 ? static_cast<double>(samples.size() - 1) : 1.0;
    std::vector<QPointF> points;
    points.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double share = static_cast<double>(plotted(value(samples[i]))) / scale_max;
        // y grows downwards: at height 100 and scale 50, a value of 0 gives 98, 25 gives 50 and 50
        // gives 2.
        points.emplace_back(static_cast<double>(i) / last * w,
                            h - kEdgePx - share * (h - 2 * kEdgePx));
    }
    return points;
}

QPainterPath speed_series_path(const std::vector<RateSample>& samples, float width, float height,
                               SampleValue value, float scale_max) {
    const std::vector<QPointF> points =
        speed_series_points(samples, width, height, value, scale_max);
    QPainterPath path;
    // front() on an empty vector is undefined, so this has to come first.
    if (points.empty()) {
        return path;
    }
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.lineTo(points[i]);
    }
    return path;
}

SpeedGraph::SpeedGraph(QWidget* parent) : QWidget(parent) {
    // Qt then no longer clears the widget before paintEvent, so draw must cover the whole area
    // itself, which is why it fills the background before it returns early for too few samples.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpeedGraph::set_samples(std::vector<RateSample> samples) {
    if (samples == samples_) {
        return;
    }
    samples_ = std::move(samples);
    update();
}

void SpeedGraph::draw(QPainter& painter, QSizeF size) const {
    const Palette palette = theme::palette();
    painter.fillRect(QRectF(QPointF(0, 0), size), to_qcolor(palette.surface));
    if (samples_.size() < 2) {
        return;
    }
    const float max = speed_scale_max(samples_);
    const auto w = static_cast<float>(size.width());
    const auto h = static_cast<float>(size.height());
    const auto stroke = [&](SampleValue value, const Colour& colour) {
        QPen pen(to_qcolor(colour), kStrokePx, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(speed_series_path(samples_, w, h, value, max));
    };
    stroke(sample_down, palette.success);
    stroke(sample_up, palette.info);
}

void SpeedGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, QSizeF(size()));
}

}  // namespace quillet::view
