// The main window's composition and its sync from the state; its input is in window_input.cpp.
#include "screens/main_window.hpp"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cctype>

#include "app/row_menu.hpp"
#include "format/format.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/detail_pane.hpp"
#include "screens/dialogs.hpp"
#include "screens/sidebar.hpp"
#include "settings/label_editor.hpp"
#include "table/columns.hpp"
#include "widgets/cursor_blink.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"
#include "widgets/tab_order.hpp"
#include "widgets/torrent_table.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

// Builds the main window once and then keeps its widgets in line with the application state. The
// constructor stacks the workspace (sidebar, toolbar, table and detail pane) and the certificate
// card as two pages, puts the status bar below and lays the dialog layer over everything. From
// then on state enters through sync, where the costlier parts compare it with what they already
// show, and user input leaves as messages through the sink. The order inside sync matters for the
// keyboard: a popup or dialog gives the focus back while it is still visible. The dialog layer is
// synced last, because its visibility from the previous sync shows whether a dialog is just
// opening.
constexpr int kDetailHeightPx = 220;

// The words are the keys that sync_status hands to tr, so changing one here also changes which
// translation is found.
const char* connection_word(ConnectionState state) {
    switch (state) {
        case ConnectionState::Idle:
            return "idle";
        case ConnectionState::Connecting:
            return "connecting";
        case ConnectionState::Connected:
            return "connected";
        case ConnectionState::Reconnecting:
            return "reconnecting";
        case ConnectionState::Offline:
            return "offline";
    }
    return "idle";
}

// Idle and Offline take the default branch and share the faint colour.
Colour connection_colour(ConnectionState state) {
    switch (state) {
        case ConnectionState::Connecting:
        case ConnectionState::Reconnecting:
            return theme::active();
        case ConnectionState::Connected:
            return theme::success();
        default:
            return theme::text_faint();
    }
}

// Looked up on each call, so sync_detail picks up a language switch by comparing the result with
// the button's text.
QString detail_tab_name(DetailTab tab) {
    switch (tab) {
        case DetailTab::General:
            return qstr(quillet::tr("General"));
        case DetailTab::Files:
            return qstr(quillet::tr("Files"));
        case DetailTab::Peers:
            return qstr(quillet::tr("Peers"));
        case DetailTab::Trackers:
            return qstr(quillet::tr("Trackers"));
        case DetailTab::Stats:
            return qstr(quillet::tr("Stats"));
        case DetailTab::Activity:
            return qstr(quillet::tr("Activity"));
    }
    return {};
}

// What the table says while it shows no rows. "No torrents yet" is said only when the daemon
// answered an unfiltered query with none; without a connection the list is unknown, and a
// search or filter that matches nothing says so (the page remembers what it was asked with).
std::string empty_table_hint(const App& app) {
    if (app.page.total > 0) {
        return {};
    }
    // Comes before the page tests, so a missing connection is reported whether or not a page is
    // held.
    if (!app.client) {
        return std::string(quillet::tr("Not connected"));
    }
    if (!app.page_offset) {
        return {};  // the list's first page is on its way
    }
    if (app.page_filtered) {
        return std::string(quillet::tr("No torrents match the search or filter"));
    }
    return std::string(quillet::tr("No torrents yet; add a .torrent from the toolbar"));
}

}  // namespace

// A label whose colour does not parse is left out, so the result can be shorter than the input.
// Order and duplicate names are kept; sync_table settles duplicates.
std::vector<std::pair<std::string, Colour>> collect_label_colours(
    const std::vector<LabelRow>& labels) {
    std::vector<std::pair<std::string, Colour>> colours;
    for (const LabelRow& row : labels) {
        if (auto colour = parse_hex_colour(row.label.color)) {
            colours.emplace_back(row.label.name, *colour);
        }
    }
    return colours;
}

// Picks a text and colour from the first word of the daemon's level, in English or Hungarian and
// in either case: "Yellow, evening" is lowered and matches "yellow", which gives "Scheduler:
// limited" in the warning colour. The texts are translation keys that sync_status passes to tr.
SchedulerLook scheduler_look(const std::optional<DaemonStatus>& status) {
    if (!status) {
        return {"Scheduler", theme::text_faint()};
    }
    const QString level = qstr(status->scheduler_level).toLower();
    const auto starts = [&level](const char* word) {
        // Two of the words have letters outside ASCII, so they are read as UTF-8.
        return level.startsWith(QString::fromUtf8(word));
    };
    if (starts("green") || starts("zöld")) {
        return {"Scheduler: full speed", theme::success()};
    }
    if (starts("yellow") || starts("sárga")) {
        return {"Scheduler: limited", theme::warning()};
    }
    if (starts("red") || starts("piros")) {
        return {"Scheduler: paused", theme::danger()};
    }
    // Reached when no colour word matched. A known level therefore wins over the flag: "red" reads
    // as paused even with the scheduler disabled.
    if (status->scheduler_enabled) {
        return {"Scheduler", theme::text_faint()};
    }
    return {"Scheduler: off", theme::text_faint()};
}

MainWindow::MainWindow(Sink sink, QWidget* parent) : QWidget(parent), sink_(std::move(sink)) {
    setWindowTitle(QStringLiteral("Quillet"));
    setAcceptDrops(true);
    // The window's controls take the focus; a click on the window between them leaves it where
    // it is (window_input.cpp).
    setFocusPolicy(Qt::NoFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    main_block_ = new QStackedWidget(this);
    auto* workspace = new QWidget(main_block_);
    auto* row = new QHBoxLayout(workspace);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(sink_, workspace);
    row->addWidget(sidebar_);

    auto* main_column = new QWidget(workspace);
    auto* column = new QVBoxLayout(main_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(build_toolbar());
    column->addWidget(build_table_area(), 1);
    column->addWidget(build_detail_frame());
    row->addWidget(main_column, 1);
    // The first page added has index 0, the index sync uses to leave the certificate card.
    main_block_->addWidget(workspace);

    certificate_ = new CertificateCard(sink_, main_block_);
    main_block_->addWidget(certificate_);
    root->addWidget(main_block_, 1);
    root->addWidget(build_status_bar());

    // Not in the layout, so its geometry is set by hand here and in resizeEvent. It covers the
    // status bar as well as the pages.
    dialog_layer_ = new DialogLayer(sink_, this);
    dialog_layer_->setGeometry(rect());
    // The arrow and page keys are the table's from the start.
    table_->setFocus(Qt::OtherFocusReason);

    // Installed on the application and not on the window, so the window sees events before the
    // widgets they are meant for.
    qApp->installEventFilter(this);
    cursor_blink_ = new CursorBlink(this);
}

// Ends the filtering before the members are destroyed, so no event passes through the window while
// it is being taken down.
MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
}

QWidget* MainWindow::build_toolbar() {
    auto* strip = new QFrame(this);
    set_role(strip, "plain_surface");
    strip->setObjectName(QStringLiteral("toolbar"));
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);

    // The outer lambda may capture by reference because it is used only while the toolbar is
    // built. The inner one copies the message, as it runs on clicks after this function has
    // returned. The English tooltip also serves as the object name.
    const auto add = [&](char32_t code_point, const char* tooltip, Message message) {
        auto* button = icon_button(
            code_point, QString::fromUtf8(tooltip), [message] { return message; }, sink_, strip);
        button->setObjectName(QString::fromUtf8(tooltip));
        row->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    add(0x002B, "Add torrent", Message::AddTorrentClicked{});
    // Pointers are kept just for the buttons that sync_toolbar enables and disables.
    remove_ = add(0xF2ED, "Remove selected", Message::RemoveSelectedClicked{});
    add(0xF002, "Search", Message::SearchToggled{});
    pause_ = add(0xF04C, "Pause selected", Message::BulkActionClicked{BulkAction::Pause});
    resume_ = add(0xF04B, "Resume selected", Message::BulkActionClicked{BulkAction::Resume});
    queue_up_ = add(0xF062, "Move up in queue", Message::QueueMoveClicked{QueueDirection::Up});
    queue_down_ =
        add(0xF063, "Move down in queue", Message::QueueMoveClicked{QueueDirection::Down});
    // Pushes Refresh to the right end of the row.
    row->addStretch(1);
    add(0xF01E, "Refresh", Message::RefreshClicked{});
    column->addLayout(row);

    search_row_ = new QWidget(strip);
    auto* search_line = new QHBoxLayout(search_row_);
    search_line->setContentsMargins(0, 0, 0, 0);
    search_line->setSpacing(6);
    // Sends the same toggle as the Search button, so the state decides whether the row opens or
    // closes.
    auto* close = icon_button(
        0xF00D, QStringLiteral("Close search"), [] { return Message(Message::SearchToggled{}); },
        sink_, search_row_);
    close->setObjectName(QStringLiteral("Close search"));
    search_ = new QLineEdit(search_row_);
    search_->setObjectName(QStringLiteral("filter"));
    search_->setPlaceholderText(QStringLiteral("Search torrents…"));
    search_->setFont(text_font(kDefaultTextSizePx));
    // textEdited fires for the user's edits and not for setText, so the text that sync_toolbar
    // writes back is not sent out again as a new search.
    connect(search_, &QLineEdit::textEdited, search_,
            [this](const QString& text) { sink_(Message::SearchChanged{text.toStdString()}); });
    search_line->addWidget(close, 0, Qt::AlignVCenter);
    search_line->addWidget(search_, 1);
    search_row_->hide();
    column->addWidget(search_row_);
    return strip;
}

QWidget* MainWindow::build_table_area() {
    table_area_ = new QWidget(this);
    auto* layout = new QVBoxLayout(table_area_);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new TorrentTable(table_area_);
    table_->setObjectName(QStringLiteral("torrent_table"));
    // The table's events are wrapped in a message and take the same path as the buttons' clicks.
    table_->set_event_sink([this](const TableEvent& event) { sink_(Message::TableEvent{event}); });
    layout->addWidget(table_);
    // sync_popups compares the focus with this widget to see whether the chooser was opened by
    // keyboard, and the focus returns to it when the chooser closes.
    header_keys_ = table_->header_keys();

    // The chooser is drawn on the rectangle its hit test uses (entries from 6 pixels below its
    // top), so a press beside it reaches the table, which only closes it.
    chooser_ = new PopupFrame(static_cast<int>(kChooserWidthPx), table_area_);
    chooser_->setObjectName(QStringLiteral("column_chooser"));
    chooser_->setFixedHeight(static_cast<int>(kChooserHeightPx));
    const int entry_inset = static_cast<int>(kChooserFirstRowPx);
    chooser_->entries()->setContentsMargins(4, entry_inset, 4, entry_inset);
    // The items stand in the order of all_columns(), while sync_popups fills them by index from
    // column_headers(). Both must list the same columns in the same order.
    for (Column column : all_columns()) {
        auto* item = new PopupItem(static_cast<int>(kChooserRowHeightPx), chooser_);
        connect(item, &QPushButton::clicked, item, [this, column] {
            sink_(Message::TableEvent{TableEvent{TableEvent::ToggleColumn{column}}});
        });
        chooser_->entries()->addWidget(item);
        chooser_items_.push_back(item);
    }
    chooser_->hide();

    // Like the chooser, a child of the table area outside its layout, so it lies over the table
    // and is moved by hand.
    row_menu_ = new PopupFrame(static_cast<int>(kRowMenuWidthPx), table_area_);
    row_menu_->setObjectName(QStringLiteral("row_menu"));
    for (std::size_t i = 0; i < row_menu_actions_.size(); ++i) {
        auto* item = new PopupItem(static_cast<int>(kRowMenuItemHeightPx), row_menu_);
        // Captures the index and not an action, because sync_popups rewrites row_menu_actions_ for
        // each menu. The click reads the action that is current then.
        connect(item, &QPushButton::clicked, item,
                [this, i] { sink_(Message::ContextMenuAction{row_menu_actions_[i]}); });
        row_menu_->entries()->addWidget(item);
        row_menu_items_.push_back(item);
    }
    row_menu_->hide();
    return table_area_;
}

QWidget* MainWindow::build_detail_frame() {
    auto* frame = new QFrame(this);
    set_role(frame, "band");
    frame->setObjectName(QStringLiteral("detail_pane"));
    frame->setFixedHeight(kDetailHeightPx);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* strip = new QHBoxLayout();
    strip->setSpacing(4);
    // The order must follow the numeric values of DetailTab, because sync_detail turns a button's
    // index back into a tab.
    for (DetailTab tab : {DetailTab::General, DetailTab::Files, DetailTab::Peers,
                          DetailTab::Trackers, DetailTab::Stats, DetailTab::Activity}) {
        auto* button = new QPushButton(frame);
        set_role(button, "tab_button");
        button->setFont(text_font(12, QFont::Medium));
        // The tabs can be reached with the Tab key, while a click leaves the focus where it was,
        // for example in the table.
        button->setFocusPolicy(Qt::TabFocus);
        button->setObjectName(QStringLiteral("detail_tab_%1").arg(static_cast<int>(tab)));
        connect(button, &QPushButton::clicked, button,
                [this, tab] { sink_(Message::DetailTabSelected{tab}); });
        strip->addWidget(button);
        tabs_.push_back(button);
    }
    strip->addStretch(1);
    column->addLayout(strip);
    detail_pane_ = new DetailPane(sink_, frame);
    detail_pane_->setObjectName(QStringLiteral("detail_content"));
    column->addWidget(detail_pane_, 1);
    return frame;
}

QWidget* MainWindow::build_status_bar() {
    auto* bar = new QFrame(this);
    set_role(bar, "band");
    bar->setObjectName(QStringLiteral("status_bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(14);
    const auto label = [&](const char* name) {
        auto* l = text_label(QString(), 11, QFont::Normal, bar);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    dot_ = label("connection_dot");
    // Set once; sync_status changes only the dot's colour.
    dot_->setText(QStringLiteral("●"));
    state_ = label("connection_state");
    server_ = label("connection_server");
    // One line, elided: a daemon text of any length or with line breaks never moves the bar.
    status_ = new ElidedLabel(bar);
    status_->setObjectName(QStringLiteral("status_line"));
    status_->setFont(text_font(11));
    // Ignored makes the layout disregard the text's own width. With the stretch below, the line
    // takes the room left over and a long text does not widen the window.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    down_ = label("download_rate");
    up_ = label("upload_rate");
    active_ = label("active_count");
    torrents_ = label("torrent_count");
    // The glyph is a label of its own: the style sheet's button text colour would override the
    // level colour on the button itself.
    scheduler_ = new QPushButton(bar);
    set_role(scheduler_, "ghost_button");
    scheduler_->setObjectName(QStringLiteral("scheduler"));
    scheduler_->setFocusPolicy(Qt::TabFocus);
    auto* scheduler_row = new QHBoxLayout(scheduler_);
    scheduler_row->setContentsMargins(4, 2, 4, 2);
    scheduler_glyph_ = icon_label(0xF252, 12, scheduler_);
    scheduler_glyph_->setObjectName(QStringLiteral("scheduler_glyph"));
    // The glyph lies on top of the button, so clicks have to pass through it to reach the button.
    scheduler_glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
    scheduler_row->addWidget(scheduler_glyph_);
    // A push button works out its size from its own text and icon, which are empty here. The size
    // is taken from the inner layout, and only after the glyph has been added to it.
    scheduler_->setMinimumSize(scheduler_row->sizeHint());
    connect(scheduler_, &QPushButton::clicked, scheduler_,
            [this] { sink_(Message::OpenSchedulerSettings{}); });
    for (QWidget* w : {static_cast<QWidget*>(dot_), static_cast<QWidget*>(state_),
                       static_cast<QWidget*>(server_)}) {
        row->addWidget(w, 0, Qt::AlignVCenter);
    }
    row->addWidget(status_, 1, Qt::AlignVCenter);
    for (QWidget* w :
         {static_cast<QWidget*>(down_), static_cast<QWidget*>(up_), static_cast<QWidget*>(active_),
          static_cast<QWidget*>(torrents_), static_cast<QWidget*>(scheduler_)}) {
        row->addWidget(w, 0, Qt::AlignVCenter);
    }
    return bar;
}

void MainWindow::sync(const App& app) {
    // A theme or accent change restyles the window's parts and repaints the table on this
    // frame; of the dialogs, the one shown now or next (the dialog layer).
    if (const Palette palette = theme::palette();
        !applied_palette_ || !(*applied_palette_ == palette)) {
        // Empty before the first sync, so the theme is applied then as well.
        applied_palette_ = palette;
        apply_theme();
        for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (part != dialog_layer_) {
                restyle(part);
            }
        }
        table_->update();
    }
    // The table's headers and state words follow a language switch at once, also under a
    // dialog's backdrop.
    if (painted_language_ != current_language()) {
        painted_language_ = current_language();
        table_->update();
    }
    if (app.pending_certificate) {
        certificate_->sync(*app.pending_certificate);
        // The line break keeps the two parts apart: without it the pairs "ab", "c" and "a", "bc"
        // would give the same key. The same fingerprint under another profile counts as a new
        // card.
        const std::string shown_for =
            app.pending_certificate->profile_name + '\n' + app.pending_certificate->fingerprint;
        // Read before the page is switched, because afterwards the answer would be false on
        // opening too.
        const bool opens = main_block_->currentWidget() != certificate_;
        if (opens) {
            main_block_->setCurrentWidget(certificate_);
        }
        // Hiding the table hands its focus on along the chain, which reaches "Trust and
        // connect" first: one Space would pin the certificate. The card opens on Cancel, and a
        // certificate that replaces the shown one does too, wherever the user had tabbed to.
        if (opens || shown_for != card_shown_for_) {
            card_shown_for_ = shown_for;
            const QWidget* focused = focusWidget();
            // A dialog open over the card keeps the keyboard.
            if (!focused || !dialog_layer_->isAncestorOf(focused)) {
                certificate_->safe_button()->setFocus(Qt::OtherFocusReason);
            }
        }
    } else if (main_block_->currentIndex() != 0) {
        card_shown_for_.clear();
        // Asked before the switch, because hiding the card moves the focus away from it. When the
        // focus was elsewhere, such as in the status bar, it stays there.
        const bool card_had_focus = certificate_->isAncestorOf(focusWidget());
        main_block_->setCurrentIndex(0);
        if (card_had_focus) {
            table_->setFocus(Qt::OtherFocusReason);
        }
    }
    sidebar_->sync(app);
    // Runs before the opener is examined further down, so that check sees whether the button is
    // enabled under the new state.
    sync_toolbar(app);
    sync_table(app);
    sync_popups(app);
    sync_detail(app);
    sync_status(app);
    // The keyboard goes back to the button that opened the dialog when the dialog that had it
    // closes, else to the table; Qt would hand it to whatever widget follows in the window.
    // Moved before the dialog hides, so no input on the way gets it and selects its text.
    if (QWidget* focused = focusWidget();
        !app.dialog && focused && dialog_layer_->isAncestorOf(focused)) {
        // The opener may have become unusable since the dialog opened. After a removal that leaves
        // nothing selected, sync_toolbar has just disabled "Remove selected", so the focus goes to
        // resting_focus() instead.
        const bool opener_there = opener_ && !card_shown() && opener_->isVisible() &&
                                  opener_->isEnabled() && !is_busy(opener_);
        (opener_there ? opener_.data() : resting_focus())->setFocus(Qt::OtherFocusReason);
    }
    if (!app.dialog) {
        opener_.clear();
    } else if (!dialog_layer_->isVisible()) {
        // The state has a dialog but the layer is still hidden, so this sync opens it and the
        // focus still lies where the user was. Only a button outside the layer is remembered;
        // coming from the table leaves opener_ null, and closing then goes to resting_focus().
        QWidget* focused = focusWidget();
        const bool from_button = qobject_cast<QAbstractButton*>(focused) != nullptr &&
                                 !dialog_layer_->isAncestorOf(focused);
        opener_ = from_button ? focused : nullptr;
    }
    // Has to follow the focus code above, which reads the layer's visibility before this call
    // changes it.
    dialog_layer_->sync(app);
}

void MainWindow::sync_toolbar(const App& app) {
    const bool any = !app.selected_ids.empty();
    // True when at least one selected row is not seeding: two seeding torrents disable the queue
    // buttons, one seeding and one downloading enable them. With no selected rows any_of gives
    // false.
    const bool unfinished =
        std::any_of(app.selected_rows.begin(), app.selected_rows.end(),
                    [](const auto& entry) { return entry.second.state != TorrentState::Seeding; });
    set_enabled(remove_, any);
    set_enabled(pause_, any);
    set_enabled(resume_, any);
    set_enabled(queue_up_, unfinished);
    set_enabled(queue_down_, unfinished);
    set_visible(search_row_, app.search_visible);
    set_text(search_, app.search);
}

void MainWindow::sync_table(const App& app) {
    // The labels are parsed and handed to the table again only when take reports true, not on each
    // sync.
    if (synced_labels_.take(app.settings.labels)) {
        std::map<std::string, Colour> colours;
        for (auto& [name, colour] : collect_label_colours(synced_labels_.get())) {
            // emplace keeps an entry that is already there, so of two labels with the same name
            // the first one's colour is used.
            colours.emplace(name, colour);
        }
        table_->set_label_colours(std::move(colours));
    }
    // The table's frame holds a plain number, with kNoColumn standing for no resize under way.
    const std::uint8_t resize =
        app.resize_column ? static_cast<std::uint8_t>(*app.resize_column) : kNoColumn;
    const TorrentTableFrame& shown = table_->frame();
    std::string hint = empty_table_hint(app);
    // Compares the state with the frame the table already holds, so no second copy is needed. The
    // rows come last: the chain stops at the first difference, and the long comparison runs only
    // when all the rest is equal.
    const bool same = shown.empty_hint == hint &&
                      shown.page_offset == app.page_offset.value_or(0) &&
                      shown.total == app.page.total && shown.scroll_y == app.scroll_y &&
                      shown.scroll_x == app.scroll_x && shown.sort_field == app.sort_field &&
                      shown.sort_descending == app.sort_descending &&
                      shown.column_chooser == app.column_chooser && shown.resize_column == resize &&
                      shown.columns == app.columns && shown.selected_ids == app.selected_ids &&
                      shown.rows == app.page.torrents;
    // A registered frame listener turns this shortcut off, so each sync then hands the table a
    // frame.
    if (same && !frame_listener_) {
        return;
    }
    // Each field filled here needs its counterpart in the comparison above, or a change in that
    // field alone would not reach the table.
    TorrentTableFrame frame;
    frame.page_offset = app.page_offset.value_or(0);
    frame.total = app.page.total;
    frame.selected_ids = app.selected_ids;
    frame.columns = app.columns;
    frame.scroll_y = app.scroll_y;
    frame.scroll_x = app.scroll_x;
    frame.sort_field = app.sort_field;
    frame.sort_descending = app.sort_descending;
    frame.column_chooser = app.column_chooser;
    frame.resize_column = resize;
    frame.empty_hint = std::move(hint);
    table_->set_frame(std::move(frame), app.page.torrents);
}

void MainWindow::sync_popups(const App& app) {
    // The row menu takes precedence: while it is open the chooser is hidden, even if the state has
    // one too.
    if (app.row_menu) {
        const auto entries = row_context_menu(*app.row_menu);
        // Bounded by both lists, because the number of items was fixed when the window was built.
        for (std::size_t i = 0; i < entries.size() && i < row_menu_items_.size(); ++i) {
            PopupItem* item = row_menu_items_[i];
            item->sync(entries[i].glyph, qstr(entries[i].text));
            // The slot the item's click handler reads, so the text shown and the action sent
            // belong together.
            row_menu_actions_[i] = entries[i].action;
        }
        const QPoint at(static_cast<int>(app.row_menu->position.x),
                        static_cast<int>(app.row_menu->position.y));
        if (row_menu_->pos() != at) {
            row_menu_->move(at);
        }
        row_menu_->adjustSize();
        // The focus is set just at the moment of opening. Later syncs find the menu visible and
        // leave the user on the entry they have reached.
        if (!row_menu_->isVisible()) {
            row_menu_->show();
            row_menu_->raise();
            // Opened by the Menu key: the keyboard walks the entries from the first.
            if (app.row_menu->by_key) {
                row_menu_items_.front()->setFocus(Qt::OtherFocusReason);
            }
        }
        // Before the hiding, because give_back_popup_focus does nothing for a popup that is no
        // longer visible.
        give_back_popup_focus(chooser_);
        set_visible(chooser_, false);
        return;
    }
    give_back_popup_focus(row_menu_);
    set_visible(row_menu_, false);
    if (!app.column_chooser) {
        give_back_popup_focus(chooser_);
        set_visible(chooser_, false);
        return;
    }
    const auto headers = column_headers();
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // A hidden column passes 0 in place of a glyph, so just the visible ones carry the mark.
        const bool shown = !is_column_hidden(app.columns.hidden, headers[i].second);
        chooser_items_[i]->sync(shown ? 0xF058 : 0, qstr(headers[i].first));
    }
    // The left edge depends on the table's width as well as the wanted x, so it is worked out on
    // each sync and the popup moves only if it differs.
    const float x = chooser_left(app.column_chooser->x, static_cast<float>(table_->width()));
    const QPoint at(static_cast<int>(x), static_cast<int>(app.column_chooser->y));
    if (chooser_->pos() != at) {
        chooser_->move(at);
    }
    chooser_->adjustSize();
    if (!chooser_->isVisible()) {
        chooser_->show();
        chooser_->raise();
        // Opened from the header's keys: the keyboard walks the entries from the first.
        if (focusWidget() == header_keys_) {
            chooser_items_.front()->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Acts only when the popup is visible and holds the focus, so calling it for a closed popup
// changes nothing. The chooser gives the focus to header_keys_, the row menu to the table.
void MainWindow::give_back_popup_focus(QWidget* popup) {
    // A menu that closes with the keyboard in it hands it to where it was opened from; Qt would
    // hand it to the next control along the window.
    if (popup->isVisible() && popup->isAncestorOf(focusWidget())) {
        (popup == chooser_ && header_keys_ != nullptr ? header_keys_ : table_)
            ->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::sync_detail(const App& app) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        // Relies on build_detail_frame having added the buttons in the order of the enum.
        const auto tab = static_cast<DetailTab>(i);
        const QString name = detail_tab_name(tab);
        if (tabs_[i]->text() != name) {
            tabs_[i]->setText(name);
        }
        set_selected(tabs_[i], tab == app.detail_tab);
    }
    detail_pane_->sync(app);
}

void MainWindow::sync_status(const App& app) {
    // A snapshot of what this method's output depends on. A value read further down has to be part
    // of it, or its change would be lost at the early return; the palette and the language are
    // there because the colours and words come from them.
    StatusShown now{app.client.has_value(),
                    app.connection_state,
                    app.connection_target ? app.connection_target->server : std::string(),
                    app.notice ? std::optional<std::string>(app.notice->text) : std::nullopt,
                    app.status,
                    app.page.total,
                    app.daemon_status,
                    theme::palette(),
                    current_language()};
    if (status_shown_ == now) {
        return;
    }
    status_shown_ = std::move(now);
    // The dot tells whether there is a client, the word beside it the state of the connection. The
    // two can differ: with a client that is reconnecting, the dot has the success colour and the
    // word the active one.
    set_text_colour(dot_, app.client ? theme::success() : theme::danger());
    set_text(state_, qstr(quillet::tr(connection_word(app.connection_state))));
    set_text_colour(state_, connection_colour(app.connection_state));
    set_text(server_, app.connection_target ? qstr(app.connection_target->server) : QString());
    set_text_colour(server_, theme::text_muted());
    status_->set_full_text(qstr(shown_status(app)));
    set_text_colour(status_, app.notice ? theme::text_muted() : theme::text_faint());
    std::uint64_t down = 0;
    std::uint64_t up = 0;
    std::uint64_t active = 0;
    // The page's total stands in until the daemon's own count is there. Without a client the rates
    // and the active count read 0, even if an old daemon status is still held.
    std::uint64_t torrents = app.page.total;
    if (app.client && app.daemon_status) {
        down = app.daemon_status->download_rate;
        up = app.daemon_status->upload_rate;
        active = app.daemon_status->active_count;
        torrents = app.daemon_status->torrent_count;
    }
    set_text(down_, QStringLiteral("↓ ") + qstr(format_rate(down)));
    set_text(up_, QStringLiteral("↑ ") + qstr(format_rate(up)));
    set_text(active_, qstr(tr_fmt("{} active", {std::to_string(active)})));
    set_text(torrents_, qstr(tr_fmt("{} torrents", {std::to_string(torrents)})));
    const Colour text = theme::text();
    set_text_colour(down_, text);
    set_text_colour(up_, text);
    set_text_colour(active_, theme::text_muted());
    set_text_colour(torrents_, theme::text_muted());
    // Without a client an empty status is passed, so the glyph turns faint and does not keep the
    // last known level.
    const SchedulerLook look =
        scheduler_look(app.client ? app.daemon_status : std::optional<DaemonStatus>());
    const QString tooltip = qstr(quillet::tr(look.text));
    if (scheduler_->toolTip() != tooltip) {
        scheduler_->setToolTip(tooltip);
    }
    set_text_colour(scheduler_glyph_, look.colour);
}

// Finds the field by its object name, such as "filter". A name that is not found and a hidden
// field are both ignored, so the search row has to be shown by sync before its field can take the
// focus.
void MainWindow::focus_input(const std::string& widget_id) {
    auto* input = findChild<QLineEdit*>(qstr(widget_id));
    if (input && input->isVisibleTo(this)) {
        input->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::set_frame_listener(std::function<void()> listener) {
    // Read before the move on the next line, which leaves the listener in an unspecified state. An
    // empty function clears the flag and brings back the shortcut in sync_table.
    frame_listener_ = static_cast<bool>(listener);
    table_->set_paint_listener(std::move(listener));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layer is outside the layout and would keep its old size. It is resized before the
    // message goes out, so a sync that follows places the dialog by the new size.
    dialog_layer_->setGeometry(rect());
    sink_(Message::WindowResized{Size{static_cast<float>(width()), static_cast<float>(height())}});
}

}  // namespace quillet::view
