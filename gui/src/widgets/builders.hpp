// Small view builders shared by the window's parts: buttons, labelled rows, popups, text setters.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "messages/message.hpp"
#include "theme/palette.hpp"

class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace quillet::view {

class ElidedLabel;

// Where widget callbacks send the message they built.
using Sink = std::function<void(Message)>;

QString qstr(std::string_view text);

// The Shift (0x4) and Ctrl (0x20) bits of the toolkit's modifiers, as the core reads them.
std::uint32_t modifier_bits(Qt::KeyboardModifiers modifiers);

// Setters that touch the widget only when the value differs (views sync often).
void set_text(QLabel* label, const QString& text);
void set_text(QLineEdit* input, const std::string& text);
void set_text_colour(QWidget* widget, const Colour& colour);
void set_enabled(QWidget* widget, bool enabled);
void set_visible(QWidget* widget, bool visible);
// A button that waits for the call its press started: drawn as disabled, it takes no press (a
// click, Space, Enter, a default-button Enter or a click() from code) but keeps the keyboard
// focus, so that the focus never moves on to the next control, where the next key would act.
// A button that cannot act for another reason is disabled instead. `enabled` says whether it
// could act once the call is over.
void set_busy(QPushButton* button, bool enabled, bool busy);
bool is_busy(const QWidget* widget);

// A label of the given pixel size and weight; plain text only (daemon texts are never markup).
QLabel* text_label(const QString& text, int size_px, QFont::Weight weight = QFont::Normal,
                   QWidget* parent = nullptr);
// A frameless scroll area that scrolls its resizable content vertically only.
QScrollArea* vertical_scroll_area(QWidget* parent);

// A glyph of the icon font.
QLabel* icon_label(char32_t code_point, int size_px, QWidget* parent = nullptr);

// A button with the default look (padding 5/10) holding a label of default size; the press sends
// the message built by make_message while the button is enabled. Tab reaches it, and a click gives
// it the focus.
QPushButton* text_button(const QString& label, std::function<Message()> make_message,
                         const Sink& sink, QWidget* parent = nullptr);

// Marks the button that Enter presses in its dialog (unless another button has the focus).
void set_default_button(QPushButton* button, bool is_default = true);

// Keyboard steps through a list of row widgets: each bound row widget records the row it shows,
// and whether it is the row that Tab enters the list on (the chosen or selected one).
void set_row_index(QWidget* row, std::size_t index, bool entry);
std::optional<std::size_t> row_index(const QWidget* row);
bool is_entry_row(const QWidget* row);
// The row widget of the list that Tab enters it on: its entry row in view, else its first row in
// view; null when no row is in view.
QWidget* entry_row_in(const QWidget* list);
// Tab skips the widget until the widgets of the same parent that come after it were reached (as
// a dialog's footer after its form).
void set_tab_last(QWidget* widget);
bool is_tab_last(const QWidget* widget);
bool is_default_button(const QWidget* widget);
// A control that deletes what its row shows (a Delete, a "×"): once the rows change under it,
// the keyboard focus leaves it, so a key pressed again never deletes the row now in its place.
void set_deletes_row(QWidget* control);
bool deletes_row(const QWidget* widget);
// A button that deletes the selected row of a list beside it: pressed with the focus, it hands
// the focus to that list (its chosen row in view, else the list), as the row's place will hold
// the next row.
void pass_focus_after_press(QPushButton* button, QWidget* list);

// The toolbar button: the glyph at size 13, muted when enabled and faint when disabled, with a
// tooltip; sends the message while enabled.
QPushButton* icon_button(char32_t code_point, const QString& tooltip,
                         std::function<Message()> make_message, const Sink& sink,
                         QWidget* parent = nullptr);

// A row or a column without margins and with the given spacing; with a host, the host's layout.
QHBoxLayout* bare_row(int spacing);
QHBoxLayout* bare_row(QWidget* host, int spacing);
QVBoxLayout* bare_column(QWidget* host, int spacing);
// The row of a dialog's buttons: the buttons at its right end, 8 apart.
QHBoxLayout* button_row(std::initializer_list<QWidget*> buttons);

// A vertically scrolling list without a frame: a column (no margins, the given spacing) that
// ends in a stretch, so rows are inserted before its last item.
QScrollArea* scroll_list(QWidget* parent, QVBoxLayout*& column, int spacing);

// How a labelled value takes its width: all its row gives it (the value can be selected), or
// just its text's (elided with "…" when the row is short).
// Fill: the value takes the row's free width and is clipped there; Fit: as wide as its text, elided
// at the end when the row is short; Whole: as wide as its text and never narrower, so a Fit value
// beside it gives way first; Path: the row's free width, elided in the middle, so a path keeps its
// file name.
enum class ValueWidth : std::uint8_t { Fill, Fit, Whole, Path };

// A row of the caption (size 11, width 84, in the caption colour) and the value (size 12).
class LabeledValueRow final : public QWidget {
  public:
    LabeledValueRow(const QString& caption, QWidget* parent = nullptr)
        : LabeledValueRow(caption, ValueWidth::Fill, parent) {}
    LabeledValueRow(const QString& caption, ValueWidth width, QWidget* parent = nullptr);
    void sync(const QString& value, const Colour& caption_colour);
    // A daemon's text as the value, read as single_line_text(value) would; a fitted value
    // converts only what it shows.
    void sync_utf8(std::string_view value, const Colour& caption_colour);
    // The same with a caption that follows the language.
    void sync(const QString& caption, const QString& value, const Colour& caption_colour);
    void sync_caption(const QString& caption);

  private:
    QLabel* caption_;
    QLabel* value_;
    ElidedLabel* fitted_ = nullptr;  // the value, when it fits its text
};

// The frame of a popup (padding 4, fixed width, popup style) holding entries in a column.
class PopupFrame final : public QFrame {
  public:
    PopupFrame(int width, QWidget* parent = nullptr);
    QVBoxLayout* entries() const { return entries_; }

  private:
    QVBoxLayout* entries_;
};

// One popup entry: the glyph (size 11, faint, width 16) and the text (size 12).
class PopupItem final : public QPushButton {
  public:
    PopupItem(int row_height, QWidget* parent = nullptr);
    void sync(char32_t code_point, const QString& text);

  private:
    QLabel* glyph_;
    ElidedLabel* text_;
};

}  // namespace quillet::view
