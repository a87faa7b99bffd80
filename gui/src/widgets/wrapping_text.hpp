// A text from outside (a daemon's error, a path) shown whole, in as many lines as it takes.
#pragma once

#include <QString>
#include <QTextEdit>

#include <string>
#include <string_view>

namespace quillet::view {

// Plain text broken into lines at the width it is given, between any two characters where a
// word is longer than the line, up to `max_lines` whole lines; a longer text scrolls. The reader
// can select and copy it. It asks for no width of its own, so no text widens the layout around it;
// without a text it is 0 pixels high. A text longer than kShownUnits is shown that far, ending in
// "…"; selecting all of it copies the whole text. A daemon's text given as UTF-8 is kept as it
// came and converted only as far as it is shown, and whole only when it is copied.
class WrappingText final : public QTextEdit {
    Q_OBJECT

  public:
    WrappingText(int size_px, int max_lines, QWidget* parent = nullptr);

    // Shows the text; does nothing when it is the text already shown.
    void set_full_text(const QString& text);
    // Shows prefix followed by a daemon's text; does nothing when it is the text already shown.
    void set_utf8_text(const QString& prefix, std::string_view text);
    // The whole text shown, converted when asked for.
    QString full_text() const;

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

    void show(QString shown, bool cut);

    QString full_;    // the whole text given as a QString
    QString prefix_;  // or a prefix and the whole text given as UTF-8
    std::string utf8_;
    bool from_utf8_ = false;
    bool empty_ = true;
    bool cut_ = false;  // shown only as far as kShownUnits
    int max_lines_;
    int height_ = 0;
};

}  // namespace quillet::view
