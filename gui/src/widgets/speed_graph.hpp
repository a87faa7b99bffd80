// The Stats tab's speed graph: the daemon's download and upload rates of the last five minutes.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <vector>

#include "types/records.hpp"

namespace quillet::view {

inline float sample_down(const RateSample& sample) {
    return sample.download;
}
inline float sample_up(const RateSample& sample) {
    return sample.upload;
}
using SampleValue = float (*)(const RateSample&);

// The scale both series share: the largest download or upload value, at least 1.0; values that
// are not finite numbers are left out.
float speed_scale_max(const std::vector<RateSample>& samples);

// The points of one series across a w × h graph (each at least 1): sample i at x = i / (n − 1)
// × W, the maximum 2 px below the top and zero 2 px above the bottom. A value that is not a
// finite number is drawn as zero.
std::vector<QPointF> speed_series_points(const std::vector<RateSample>& samples, float width,
                                         float height, SampleValue value, float scale_max);
QPainterPath speed_series_path(const std::vector<RateSample>& samples, float width, float height,
                               SampleValue value, float scale_max);

// Draws the graph (the surface background and, from two samples on, the download series in the
// success colour under the upload series in the info colour).
class SpeedGraph final : public QWidget {
  public:
    explicit SpeedGraph(QWidget* parent = nullptr);
    // Repaints only when the samples differ from the shown ones.
    void set_samples(std::vector<RateSample> samples);
    const std::vector<RateSample>& samples() const { return samples_; }
    void draw(QPainter& painter, QSizeF size) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<RateSample> samples_;
};

}  // namespace quillet::view
