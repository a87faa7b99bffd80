// A layout that places its items left to right and starts a new line when the width runs out.
#pragma once

#include <QLayout>
#include <QList>

namespace quillet::view {

// Items keep their size hints and stand in reading order, wrapped at the layout's width; the
// layout is as tall as its lines need, so it asks its parent for height-for-width.
class FlowLayout final : public QLayout {
  public:
    FlowLayout(int horizontal_spacing, int vertical_spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places the items inside the rectangle (only measures when place is false); the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int horizontal_;
    int vertical_;
};

}  // namespace quillet::view
