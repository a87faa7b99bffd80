// The main window's input: which keys reach the core and which stay in a text input, the Tab and
// arrow traversal of dialogs and their lists, the window-wide pointer listener and dropped files.
#include "screens/main_window.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleHints>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

#include "screens/dialogs.hpp"
#include "widgets/scrolled_focus.hpp"
#include "widgets/tab_order.hpp"
#include "widgets/torrent_table.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

// The key as the windowing layer names it, or the text it produced.
Key key_of(const QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            return NamedKey::ArrowUp;
        case Qt::Key_Down:
            return NamedKey::ArrowDown;
        case Qt::Key_Left:
            return NamedKey::ArrowLeft;
        case Qt::Key_Right:
            return NamedKey::ArrowRight;
        case Qt::Key_PageUp:
            return NamedKey::PageUp;
        case Qt::Key_PageDown:
            return NamedKey::PageDown;
        case Qt::Key_Home:
            return NamedKey::Home;
        case Qt::Key_End:
            return NamedKey::End;
        case Qt::Key_Space:
            return NamedKey::Space;
        case Qt::Key_Delete:
            return NamedKey::Delete;
        case Qt::Key_Escape:
            return NamedKey::Escape;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return NamedKey::Enter;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return NamedKey::Tab;
        case Qt::Key_Backspace:
            return NamedKey::Backspace;
        case Qt::Key_Insert:
            return NamedKey::Insert;
        case Qt::Key_Shift:
            return NamedKey::Shift;
        case Qt::Key_Control:
            return NamedKey::Control;
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return NamedKey::Alt;
        case Qt::Key_Menu:
            return NamedKey::Menu;
        case Qt::Key_F10:
            if (event->modifiers().testFlag(Qt::ShiftModifier)) {
                return NamedKey::Menu;
            }
            return NamedKey::Other;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return NamedKey::Super;
        default:
            break;
    }
    const int key = event->key();
    // With Ctrl held the produced text is a control character; the key's letter is what counts.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const bool upper = event->modifiers().testFlag(Qt::ShiftModifier);
        return std::string(1, static_cast<char>((upper ? 'A' : 'a') + (key - Qt::Key_A)));
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint()) {
        return text.toStdString();
    }
    if (key > 0x20 && key < 0x7f) {
        return std::string(1, static_cast<char>(key));
    }
    return NamedKey::Other;
}

// A widget that takes typed text (a line edit and any other input that edits text).
bool takes_text(const QWidget* widget) {
    return widget != nullptr && widget->isEnabled() &&
           widget->testAttribute(Qt::WA_InputMethodEnabled);
}

}  // namespace

bool MainWindow::card_shown() const {
    return main_block_->currentWidget() == certificate_;
}

QWidget* MainWindow::resting_focus() const {
    return card_shown() ? static_cast<QWidget*>(certificate_->safe_button())
                        : static_cast<QWidget*>(table_);
}

bool MainWindow::focusNextPrevChild(bool next) {
    // While a dialog is open, Tab moves the focus among its widgets only: the window behind the
    // backdrop takes no input. The certificate card likewise keeps it on its two buttons. Else
    // Tab walks the window's controls in drawn order: the sidebar, the toolbar and search box,
    // the table, the detail pane, the status bar.
    QWidget* frame = dialog_layer_->shown_frame();
    if (frame == nullptr && card_shown()) {
        frame = certificate_;
    }
    if (frame == nullptr) {
        frame = this;
    }
    // A control disabled or hidden while it has the focus hands it on (Qt asks for the next
    // one): to the next stop, without selecting an input's text as Tab would.
    const QWidget* focused = focusWidget();
    const bool handing_on = focused != nullptr && (!focused->isEnabled() || !focused->isVisible());
    const Qt::FocusReason reason = handing_on ? Qt::OtherFocusReason
                                   : next     ? Qt::TabFocusReason
                                              : Qt::BacktabFocusReason;
    move_tab_focus(frame, next, reason);
    return true;
}

void MainWindow::give_click_focus(QPoint at) {
    // Qt gives the focus on a click only to controls that take it by a click; the window's
    // buttons and rows take it by Tab. A click on one of them gives it the focus, so that the
    // keyboard goes on from there; a click on anything else (a label, a backdrop, a list's
    // empty part) leaves the focus where it is, as no widget around it takes it.
    for (QWidget* w = childAt(at); w != nullptr && w != this; w = w->parentWidget()) {
        const Qt::FocusPolicy policy = w->focusPolicy();
        if ((policy & Qt::ClickFocus) != 0) {
            return;  // Qt gives it the focus
        }
        if ((policy & Qt::TabFocus) != 0 && w->isEnabled()) {
            if (!w->hasFocus()) {
                w->setFocus(Qt::MouseFocusReason);
            }
            return;
        }
    }
}

bool MainWindow::step_in_row_list(int key) {
    QWidget* focused = focusWidget();
    VirtualRowList* list = row_list_of(focused);
    std::optional<std::size_t> from = list ? row_index(focused) : std::nullopt;
    if (auto* held = qobject_cast<VirtualRowList*>(focused); held && list == nullptr) {
        // The list itself holds the focus (its focused row scrolled away): the keys go on from
        // that row, else from the first row in view.
        const std::vector<QWidget*> shown = held->shown_rows();
        if (!shown.empty() && row_index(shown.front())) {
            list = held;
            from = held->held_row() ? held->held_row() : row_index(shown.front());
            focused = shown.front();
        }
    }
    if (list == nullptr || list->row_count() == 0 || !from) {
        return false;
    }
    const std::size_t at = *from;
    const std::size_t last = list->row_count() - 1;
    const int row_px = std::max(focused->height(), 1);
    const std::size_t page =
        static_cast<std::size_t>(std::max(list->viewport()->height() / row_px - 1, 1));
    std::size_t to = at;
    switch (key) {
        case Qt::Key_Up:
            to = at == 0 ? 0 : at - 1;
            break;
        case Qt::Key_Down:
            to = std::min(at + 1, last);
            break;
        case Qt::Key_PageUp:
            to = at > page ? at - page : 0;
            break;
        case Qt::Key_PageDown:
            to = std::min(at + page, last);
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = last;
            break;
        default:
            return false;
    }
    list->scroll_to(to);
    if (QWidget* row = list->widget_of(to)) {
        row->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    event->accept();
    const int pressed = event->key();
    if (pressed == Qt::Key_Return || pressed == Qt::Key_Enter) {
        if (dialog_layer_->press_default()) {
            return;
        }
        // Outside the dialogs Enter presses the focused button, as Space does.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && !dialog_layer_->isVisible() && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
    // While a certificate waits for the user's decision the table is hidden, and no key acts
    // on it or trusts: Escape cancels, everything else the card's buttons did not take is
    // dropped.
    if (card_shown() && !dialog_layer_->isVisible()) {
        if (pressed == Qt::Key_Escape) {
            sink_(Message::RejectCertificate{});
        }
        return;
    }
    // Every key typed into a text input stays there, also the ones the input passes on (arrows,
    // page keys, Escape, Return, Shift): none may move the selection under the user's typing.
    // Only the shortcuts that leave the table alone go on (Ctrl+F, Ctrl+O, Ctrl+R), and Escape
    // while a dialog, the row menu or the column chooser is open, to close it. Enter in a dialog
    // presses its default button.
    if (takes_text(focusWidget())) {
        const int key = event->key();
        const bool shortcut =
            event->modifiers().testFlag(Qt::ControlModifier) && key > Qt::Key_A && key <= Qt::Key_Z;
        const bool closes_dialog = key == Qt::Key_Escape && dialog_layer_->isVisible();
        const bool closes_popup =
            key == Qt::Key_Escape && (chooser_->isVisible() || row_menu_->isVisible());
        if (!shortcut && !closes_dialog && !closes_popup) {
            return;
        }
    }
    sink_(Message::KeyPressed{key_of(event), modifier_bits(event->modifiers())});
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // A text input's releases were reported as they reached it (eventFilter).
    if (!event->isAutoRepeat() && !takes_text(focusWidget())) {
        sink_(Message::KeyReleased{key_of(event), modifier_bits(event->modifiers())});
    }
}

namespace {

// The dropped file's path as the file system's bytes. A name that is not UTF-8 arrives
// percent-encoded in the URL; decoding the percent-encoding itself keeps those bytes, where a
// detour through QString would replace them. "file://localhost/…" names a file of this machine
// as "file:///…" does; any other host stays in the path ("//host/path"), which then fails to
// read under that name.
std::string dropped_file_path(const QUrl& url) {
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        return QFile::encodeName(url.toLocalFile()).toStdString();
    }
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    static std::uint64_t drops = 0;
    ++drops;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            sink_(Message::FileDropped{dropped_file_path(url), drops});
        }
    }
    event->acceptProposedAction();
}

bool MainWindow::walk_popup(QKeyEvent* key) {
    QWidget* focused = focusWidget();
    PopupFrame* popup = row_menu_->isAncestorOf(focused)  ? row_menu_
                        : chooser_->isAncestorOf(focused) ? chooser_
                                                          : nullptr;
    if (popup == nullptr) {
        return false;
    }
    const std::vector<PopupItem*>& items = popup == row_menu_ ? row_menu_items_ : chooser_items_;
    const auto at = std::find(items.begin(), items.end(), focused);
    if (at == items.end()) {
        return false;
    }
    const auto index = static_cast<std::size_t>(at - items.begin());
    const std::size_t last = items.size() - 1;
    switch (key->key()) {
        case Qt::Key_Escape:
            return false;  // the core closes the menu
        case Qt::Key_Up:
            items[index == 0 ? last : index - 1]->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Down:
            items[index == last ? 0 : index + 1]->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Home:
        case Qt::Key_PageUp:
            items.front()->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_End:
        case Qt::Key_PageDown:
            items.back()->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!key->isAutoRepeat()) {
                (*at)->click();
            }
            return true;
        default:
            return true;
    }
}

bool MainWindow::in_closing_layer(const QWidget* widget) const {
    for (const QWidget* layer :
         {static_cast<const QWidget*>(dialog_layer_), static_cast<const QWidget*>(row_menu_),
          static_cast<const QWidget*>(chooser_), static_cast<const QWidget*>(certificate_)}) {
        if (widget == layer || layer->isAncestorOf(widget)) {
            return true;
        }
    }
    return false;
}

bool MainWindow::rest_of_closing_click(QEvent::Type type, const QMouseEvent& mouse) {
    if (type == QEvent::MouseButtonDblClick) {
        return eating_click_;
    }
    if (type == QEvent::MouseButtonRelease) {
        const bool eaten = eating_click_;
        if (mouse.buttons() == Qt::NoButton) {
            eating_click_ = false;
        }
        return eaten;
    }
    if (type != QEvent::MouseButtonPress) {
        return false;
    }
    eating_click_ = false;
    if (mouse.button() != Qt::LeftButton) {
        last_press_.reset();
        return false;
    }
    const std::optional<LeftPress> before = std::exchange(last_press_, std::nullopt);
    QWidget* under = childAt(mouse.position().toPoint());
    if (under != nullptr && in_closing_layer(under)) {
        last_press_ = LeftPress{mouse.timestamp(), mouse.position(), under};
    }
    if (!before || mouse.timestamp() < before->at) {
        return false;
    }
    const QStyleHints* hints = QGuiApplication::styleHints();
    const QPointF moved = mouse.position() - before->where;
    const int reach = hints->mouseDoubleClickDistance();
    const bool second_press =
        mouse.timestamp() - before->at < static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
        std::abs(moved.x()) <= reach && std::abs(moved.y()) <= reach;
    // The layer it pressed was closed by that click (the widget went with it, or is hidden).
    const bool closed = !before->on || !before->on->isVisible();
    if (!second_press || !closed) {
        return false;
    }
    last_press_.reset();
    eating_click_ = true;
    return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Polish && watched->isWidgetType() &&
        watched->inherits("QAbstractScrollArea") && isAncestorOf(static_cast<QWidget*>(watched))) {
        // A list or scroll area is no stop: its rows and controls are. A click on its empty part
        // or its scroll bar leaves the focus where it was.
        static_cast<QWidget*>(watched)->setFocusPolicy(Qt::NoFocus);
        if (auto* scroll = qobject_cast<QScrollArea*>(watched)) {
            hold_scrolled_focus(scroll);
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // Seen first by the widget under the pointer (a press it passes on reaches its parents
        // after it, with the pointer over that widget).
        auto* pressed = static_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if ((pressed == this || isAncestorOf(pressed)) && pressed->childAt(at) == nullptr) {
            give_click_focus(pressed->mapTo(this, at));
        }
    }
    if (type == QEvent::KeyPress && watched == focusWidget()) {
        // The arrow, page, Home and End keys move between the rows of a list, before the list
        // would scroll by them and leave the focus behind.
        auto* key = static_cast<QKeyEvent*>(event);
        if (walk_popup(key)) {
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && step_in_row_list(key->key())) {
            return true;
        }
    }
    if (type == QEvent::KeyRelease && watched == focusWidget() && takes_text(focusWidget())) {
        // The release of a key typed into an input is reported whether or not the input keeps
        // it, so a Shift or Ctrl let go there never stays held in the core's modifiers.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            sink_(Message::KeyReleased{key_of(key), modifier_bits(key->modifiers())});
        }
        return false;
    }
    if (watched == row_menu_ && type == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        // A press on the frame around the entries (the application-wide filter sees it) goes
        // to the core's hit test as the table click it lies on.
        const QPointF p =
            table_->mapFrom(table_area_, row_menu_->mapTo(table_area_, mouse->position()));
        sink_(Message::TableEvent{TableEvent{
            TableEvent::Click{Point{static_cast<float>(p.x()), static_cast<float>(p.y())},
                              modifier_bits(mouse->modifiers())}}});
        return true;
    }
    const bool mouse_event = type == QEvent::MouseMove || type == QEvent::MouseButtonRelease ||
                             type == QEvent::MouseButtonPress ||
                             type == QEvent::MouseButtonDblClick;
    // Qt hands each mouse event first to the window and then to the widgets it reaches; the
    // window's copy is seen whether or not a widget takes it, in window coordinates.
    if (!mouse_event || watched != windowHandle() || windowHandle() == nullptr) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (rest_of_closing_click(type, *mouse)) {
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            sink_(Message::MouseReleased{});
        }
        return true;
    }
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    if (type == QEvent::MouseMove) {
        const QPointF p = mouse->position();
        sink_(Message::CursorMoved{Point{static_cast<float>(p.x()), static_cast<float>(p.y())}});
    } else if (mouse->button() == Qt::LeftButton) {
        sink_(Message::MouseReleased{});
    }
    return false;
}

}  // namespace quillet::view
