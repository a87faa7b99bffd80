// A vertical list of widget rows that builds only the rows in view and reuses their widgets.
//
// Policy: the list knows its rows by their number and their heights, never by a widget per row.
// It keeps a pool of row widgets for its viewport plus one row (the most rows that any offset
// shows, so a scroll by part of a row never makes or deletes a widget), places them over the rows
// in view (one placement pass per update, no layout over the whole list) and binds a widget to a
// row only when that row comes into view or the owner says the rows changed; the row's own sync
// sets only what differs. So a list of 100,000 rows costs the widgets of the dozen on screen.
// Widgets beyond that pool are let go once the list or its viewport has been smaller for a
// moment, so a list that shrinks and grows again at once keeps its widgets. A spare widget is
// parked below the viewport, shown: a scroll only moves widgets and binds them again, it never
// hides or shows one (each show lays the row out again and asks the window system where the
// pointer is). The keyboard focus stays in the list and on its row: when the focused row leaves
// the view (a wheel, the scroll bar), the list itself holds the focus for that row, drawing its
// mark, and hands it back to the row once it is in view again, so that scrolling never moves the
// focus to another row; when the rows change under a control that deletes, the focus leaves that
// control, so that a second Enter never deletes the row that moved up into its place.
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace quillet::view {

class VirtualRowList final : public QAbstractScrollArea {
    Q_OBJECT

  public:
    // Makes an empty row widget on the given parent.
    using MakeRow = std::function<QWidget*(QWidget* parent)>;
    // Shows row `index` in the widget `make` built.
    using BindRow = std::function<void(QWidget* row, std::size_t index)>;
    // Rows of one kind are equally tall; a kind's height is measured on the first row of that
    // kind bound, as a layout would size it.
    using RowKind = std::function<int(std::size_t index)>;

    VirtualRowList(MakeRow make, BindRow bind, int spacing_px, QWidget* parent = nullptr);

    // Shows `count` rows and binds every row in view again.
    void set_rows(std::size_t count);
    // The same for an owner whose rows come with each update: `bind` shows them from now on.
    void set_rows(std::size_t count, BindRow bind);
    // Rows of several kinds (every row is of kind 0 without it); takes effect at set_rows.
    void set_row_kind(RowKind kind) { kind_ = std::move(kind); }
    // The list is as tall as its rows, up to max_px, and scrolls beyond (0: it takes the height
    // its layout gives it).
    void set_fit_height(int max_px);

    std::size_t row_count() const { return count_; }
    // The widget that shows row `index` while that row is in view, else null.
    QWidget* widget_of(std::size_t index) const;
    // Row widgets that exist, in view or waiting to be reused.
    std::size_t built_rows() const { return slots_.size(); }
    // The most widgets the list keeps: the rows its viewport holds at any offset (its height
    // over the shortest row pitch, plus the row cut at each end), at most one per row.
    std::size_t pool_size() const;
    // How long the list must stay smaller before it lets its spare widgets go.
    static constexpr int kTrimDelayMs = 1000;
    // Whether the list is waiting to let spare widgets go (it stayed smaller, for less than
    // kTrimDelayMs so far).
    bool trim_pending() const { return trim_timer_.isActive(); }
    // Scrolls by the least amount that brings the row into view.
    void scroll_to(std::size_t index);
    // The widgets that show rows, in row order (the parked ones are not among them).
    std::vector<QWidget*> shown_rows() const;
    // The row the keyboard enters the list on (the chosen one), wherever it is scrolled.
    void set_entry_row(std::optional<std::size_t> index) { entry_ = index; }
    std::optional<std::size_t> entry_row() const { return entry_; }
    // Scrolls the entry row (else the first row in view) into view and gives its widget the
    // focus; the widget, or null when the list shows no row.
    QWidget* focus_entry();
    // The row the list holds the focus for while its widget is out of view.
    std::optional<std::size_t> held_row() const { return held_; }

  protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Enter or Space on the list holding the focus brings its row back into view and onto it.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Slot {
        QWidget* widget = nullptr;
        std::optional<std::size_t> index;
    };
    // Where the keyboard focus was in the list before its rows moved or changed.
    struct FocusMark {
        QWidget* slot_widget = nullptr;
        std::optional<std::size_t> index;
        int centre_y = 0;       // the focused row's middle in the viewport
        bool on_row = false;    // the focus was on the row widget itself
        bool deleting = false;  // the focus was on a control that deletes its row
        std::size_t count = 0;  // the rows the list had
    };

    int kind_of(std::size_t index) const { return kind_ ? kind_(index) : 0; }
    // Heights of the kinds present, each measured on a row of it; then the rows' tops.
    void measure();
    long long top_of(std::size_t index) const;
    int height_of(std::size_t index) const;
    long long content_height() const;
    // The first row whose bottom lies below y (content coordinates).
    std::size_t row_at_or_after(long long y) const;
    void update_range();
    // Puts a widget on every row in view, binding the rows that are new there (or all of them
    // when `rebind`), and hides the spare ones.
    void place(bool rebind);
    // Lets go of the spare widgets beyond pool_size().
    void trim();
    Slot& free_slot();
    // The slot no longer shows its row; its widget waits parked for another.
    static void release(Slot& slot);
    // Remembers where the focus is in the list (once until place() has run).
    void note_focus();
    // Puts the focus back into the list after the rows moved or changed (place()).
    void restore_focus();
    QRect parked_rect(const QWidget* widget) const;
    // Gives the held row's widget the focus back once it is in view.
    void return_focus();

    MakeRow make_;
    BindRow bind_;
    RowKind kind_;
    int spacing_;
    int fit_max_ = 0;
    std::size_t count_ = 0;
    std::vector<int> kind_heights_;  // by kind; 0 while unmeasured
    std::vector<long long> tops_;    // one per row with several kinds; empty with one
    std::vector<Slot> slots_;
    std::optional<std::size_t> entry_;
    std::optional<FocusMark> focus_mark_;
    std::optional<std::size_t> held_;
    // The mark drawn over the list while it holds the focus itself.
    QWidget* ring_ = nullptr;
    QTimer trim_timer_;
};

// Binds the rows as RowWidget through bind(RowWidget&, index).
template <class RowWidget, class Bind>
void set_typed_rows(VirtualRowList* list, std::size_t count, Bind bind) {
    list->set_rows(count, [bind = std::move(bind)](QWidget* row, std::size_t index) {
        bind(*static_cast<RowWidget*>(row), index);
    });
}

}  // namespace quillet::view
