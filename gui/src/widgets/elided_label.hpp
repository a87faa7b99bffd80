// A label that always stays one line: outside texts of any shape or length never move a layout.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include <string>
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

// The text as a tooltip, as plain text in lines of at most 100 characters, each at most the
// screen's width, and at most 8 lines: a longer text ends in "…" there.
QString readable_tip(const QString& text);

// How much of a one-line text is laid out: no screen shows more than this many characters on a
// line, and laying out a text costs in its length.
inline constexpr qsizetype kLaidOutLineUnits = 4096;

// The text as far as a line can show it: a longer one keeps its first and last
// kLaidOutLineUnits / 2 units, joined by "…", so it can give way at either end or in its middle.
QString shown_part(const QString& text);
// shown_part(single_line_text(text)), converting only the ends of a long text that it keeps.
QString shown_single_line(std::string_view text);
// The first `units` UTF-16 units of a UTF-8 text, converting only as much of it as they take;
// `more` says whether the text goes on past them.
QString utf8_head(std::string_view text, qsizetype units, bool& more);

// A plain-text label that shows its text folded to one line and elided with "…" at the width it
// is given; while it is cut short, its tooltip shows the whole text (made when the pointer rests on
// it, never while painting). Its height is one line whatever the text, and it asks for no minimum
// width, so the layout around it never moves when the text changes. Only the shown_part of a text
// is laid out; a daemon's text given as UTF-8 is kept as it came and converted only as far as it
// is shown.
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
    // Shows a daemon's text as single_line_text(text) would read, converting only the ends that
    // are shown; does nothing when it is the text already shown.
    void set_utf8_text(std::string_view text);
    // The whole text shown, converted when asked for.
    QString full_text() const;
    // The text last given to set_utf8_text, as it came (empty after set_full_text).
    const std::string& utf8_text() const { return utf8_; }
    // Where the text gives way when it does not fit: at its end unless set otherwise.
    void set_elide_mode(Qt::TextElideMode mode);
    // The text as painted at the label's current width.
    QString shown_text() const;
    // The tooltip of the whole text while it is cut short at the label's width; empty while it
    // shows whole.
    QString cut_tip() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void clear_parts();
    QString elide(int width) const;

    QString full_;      // the whole text given as a QString
    std::string utf8_;  // or the whole text given as UTF-8
    bool from_utf8_ = false;
    bool capped_ = false;  // longer than what is laid out: cut at any width
    mutable QString tip_;  // readable_tip of the text, made when first shown
    Qt::TextElideMode mode_ = Qt::ElideRight;
    // The parts of a three-part text (empty for a plain one).
    QString head_;
    QString middle_;
    QString tail_;
    qsizetype full_head_ = 0;  // the lengths of head and tail in full_
    qsizetype full_tail_ = 0;
    // The text as last elided, and what it was elided for.
    mutable QString elided_;
    mutable QString elided_text_;
    mutable QFont elided_font_;
    mutable int elided_width_ = -1;
    mutable Qt::TextElideMode elided_mode_ = Qt::ElideRight;
};

// For a widget whose label lets the pointer through (a row of a list): on a tooltip event, shows
// the label's cut_tip over the widget (or hides the tooltip while the text shows whole); whether
// the event was one.
bool show_cut_tip(const ElidedLabel* label, QEvent* event, QWidget* over);

}  // namespace quillet::view
