// A text from outside (a daemon's error, a path) shown whole, in as many lines as it takes.
#pragma once

#include <QString>
#include <QTextEdit>

namespace quillet::view {

// Plain text broken into lines at the width it is given, between any two characters where a
// word is longer than the line, up to `max_lines` whole lines; a longer text scrolls. The reader
// can select and copy it. It asks for no width of its own, so no text widens the layout around it;
// without a text it is 0 pixels high. A text longer than kShownUnits is shown that far, ending in
// "…"; selecting all of it copies the whole text.
class WrappingText final : public QTextEdit {
    Q_OBJECT

  public:
    WrappingText(int size_px, int max_lines, QWidget* parent = nullptr);

    // Shows the text; does nothing when it is the text already shown.
    void set_full_text(const QString& text);
    const QString& full_text() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How much of a text is laid out and shown: what the reader scrolls through; laying a text out
    // costs in its length.
    static constexpr qsizetype kShownUnits = 8192;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

  private:
    // The height of the text at the current width, at most max_lines_ lines.
    void fit_height();

    QString full_;
    bool cut_ = false;  // shown only as far as kShownUnits
    int max_lines_;
    int height_ = 0;
};

}  // namespace quillet::view
