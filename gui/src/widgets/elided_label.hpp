// A label that always stays one line: outside texts of any shape or length never move a layout.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include <string_view>

namespace quillet::view {

// Whether drawing the character would break the line or reorder the text around it: the
// control characters (line breaks and tabs among them), the line and paragraph separators, and
// the bidirectional embeddings, overrides, isolates and marks (U+202A-U+202E, U+2066-U+2069,
// U+200E, U+200F, U+061C).
bool is_layout_control(QChar c);

// A text from the daemon (a name, a path, a label) for one line: every layout control shown as
// U+FFFD, so no name can break a line or mirror the text around it. Plain text, never markup.
QString single_line(QString text);
QString single_line_text(std::string_view text);

// The text as one line: line breaks, tabs and the other C0 controls become blanks; the other
// layout controls are shown as U+FFFD.
QString one_line(const QString& text);

// The text as a tooltip that shows it whole and as plain text, in lines of at most 100
// characters.
QString readable_tip(const QString& text);

// A plain-text label that shows its text folded to one line and elided with "…" at the width it
// is given; while it is cut short, its tooltip shows the whole text. Its height is one line
// whatever the text, and it asks for no minimum width, so the layout around it never moves when the
// text changes.
class ElidedLabel final : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    // In the text font at that size and weight, taking only the width its column gives it.
    ElidedLabel(int size_px, QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);

    // Shows the text; does nothing when it is the text already shown.
    void set_full_text(const QString& text);
    // Shows head, middle and tail as one line; when it does not fit, the middle gives way first.
    void set_full_text(const QString& head, const QString& middle, const QString& tail);
    const QString& full_text() const { return full_; }
    // Where the text gives way when it does not fit: at its end unless set otherwise.
    void set_elide_mode(Qt::TextElideMode mode);
    // The text as painted at the label's current width.
    QString shown_text() const;

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString full_;
    Qt::TextElideMode mode_ = Qt::ElideRight;
    // The parts of a three-part text (empty for a plain one).
    QString head_;
    QString middle_;
    QString tail_;
};

}  // namespace quillet::view
