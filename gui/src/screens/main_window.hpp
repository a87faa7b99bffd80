// The main window: toolbar, search row, torrent table with its popups, detail frame, status bar,
// the certificate card and the dialog layer, synced from the application state.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <array>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/row_menu.hpp"
#include "quillet/i18n/i18n.hpp"
#include "widgets/builders.hpp"

class QFrame;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QStackedWidget;

namespace quillet::view {

class CertificateCard;
class CursorBlink;
class DetailPane;
class DialogLayer;
class ElidedLabel;
class PopupFrame;
class PopupItem;
class Sidebar;
class TorrentTable;

// The label colour map of the table: every label whose colour parses, in list order.
std::vector<std::pair<std::string, Colour>> collect_label_colours(
    const std::vector<LabelRow>& labels);

// The status bar's scheduler indicator: the level text (untranslated) and its colour.
struct SchedulerLook {
    const char* text;
    Colour colour;
};
SchedulerLook scheduler_look(const std::optional<DaemonStatus>& status);

class MainWindow final : public QWidget {
    Q_OBJECT

  public:
    MainWindow(Sink sink, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Brings every widget in line with the state; touches only what differs.
    void sync(const App& app);
    // Moves keyboard focus to the text input with that widget id, when it is on screen.
    void focus_input(const std::string& widget_id);
    // In the benchmark mode, called after every painted frame of the table.
    void set_frame_listener(std::function<void()> listener);

    TorrentTable* table() const { return table_; }
    DetailPane* detail_pane() const { return detail_pane_; }
    CursorBlink& cursor_blink() const { return *cursor_blink_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    QWidget* build_toolbar();
    QWidget* build_table_area();
    QWidget* build_detail_frame();
    QWidget* build_status_bar();
    void sync_toolbar(const App& app);
    void sync_table(const App& app);
    void sync_popups(const App& app);
    void sync_detail(const App& app);
    void sync_status(const App& app);
    // Where the keyboard rests while no dialog is open: the card's Cancel while a certificate
    // waits, else the table.
    QWidget* resting_focus() const;
    bool card_shown() const;
    // Moves the focus from a row of a list to the row the key names; false when the focus is in
    // no list or the key is not one of them.
    bool step_in_row_list(int key);
    // The keys of an open menu whose entry has the keyboard: the arrows, Home and End walk its
    // entries, Enter and Space take the focused one, Escape closes it; no other key acts.
    bool walk_popup(QKeyEvent* key);
    // Before a menu hides: the keyboard in it goes back to what opened it.
    void give_back_popup_focus(QWidget* popup);
    // A press at that point of the window: a control there that takes the focus gets it.
    void give_click_focus(QPoint at);

    Sink sink_;
    CursorBlink* cursor_blink_ = nullptr;
    QStackedWidget* main_block_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    CertificateCard* certificate_ = nullptr;
    // The certificate the card was last opened for (profile and fingerprint): a new one puts
    // the keyboard back on Cancel.
    std::string card_shown_for_;
    DialogLayer* dialog_layer_ = nullptr;
    // The button the keyboard was on when the open dialog opened: it takes the keyboard back
    // when the dialog closes (a dialog opened from the table, or by a key there, gives it back to
    // the table).
    QPointer<QWidget> opener_;
    // A click that closes what it pressed (a dialog, a question in it, a menu, the certificate
    // card) is the end of that click: the rest of a double click (the next press within the
    // platform's double-click interval and distance, the double click made of it and its
    // release) reaches nothing behind. Times are the events' own, as the platform counts them.
    struct LeftPress {
        quint64 at = 0;        // the event's timestamp
        QPointF where;         // in window coordinates
        QPointer<QWidget> on;  // the widget it landed on, inside one of those layers
    };
    std::optional<LeftPress> last_press_;
    bool eating_click_ = false;  // a press was eaten: its double click and release are too
    // Whether the window's copy of a mouse event is the rest of a click that closed its layer.
    bool rest_of_closing_click(QEvent::Type type, const QMouseEvent& mouse);
    // Whether the widget lies in a layer a click can close.
    bool in_closing_layer(const QWidget* widget) const;

    // Toolbar and search.
    QPushButton* remove_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* resume_ = nullptr;
    QPushButton* queue_up_ = nullptr;
    QPushButton* queue_down_ = nullptr;
    QWidget* search_row_ = nullptr;
    QLineEdit* search_ = nullptr;

    // Table and popups.
    QWidget* table_area_ = nullptr;
    TorrentTable* table_ = nullptr;
    PopupFrame* chooser_ = nullptr;
    // The Tab stop of the table's header (its sort and column chooser keys).
    QWidget* header_keys_ = nullptr;
    std::vector<PopupItem*> chooser_items_;
    PopupFrame* row_menu_ = nullptr;
    std::vector<PopupItem*> row_menu_items_;
    std::array<RowAction, kRowMenuItems> row_menu_actions_{};
    ShownCopy<std::vector<LabelRow>> synced_labels_;
    bool frame_listener_ = false;
    std::optional<Palette> applied_palette_;
    std::optional<Language> painted_language_;  // the language the table was last painted in

    // Detail frame.
    std::vector<QPushButton*> tabs_;
    DetailPane* detail_pane_ = nullptr;

    // Status bar, and what it was last drawn from: a sync that finds that unchanged (most of
    // the once-a-second refreshes) formats nothing.
    struct StatusShown {
        bool connected = false;
        ConnectionState state{};
        std::string server;
        std::optional<std::string> notice;
        std::string status;
        std::uint64_t page_total = 0;
        std::optional<DaemonStatus> daemon;
        Palette palette;
        Language language = Language::English;
        bool operator==(const StatusShown&) const = default;
    };
    std::optional<StatusShown> status_shown_;
    QLabel* dot_ = nullptr;
    QLabel* state_ = nullptr;
    QLabel* server_ = nullptr;
    ElidedLabel* status_ = nullptr;
    QLabel* down_ = nullptr;
    QLabel* up_ = nullptr;
    QLabel* active_ = nullptr;
    QLabel* torrents_ = nullptr;
    QPushButton* scheduler_ = nullptr;
    QLabel* scheduler_glyph_ = nullptr;
};

}  // namespace quillet::view
