// The entries of a row's context menu and the single-torrent operations behind them: opening
// the folder, force recheck, the sequential and super-seeding switches and the rename dialog.
//
// Single-torrent actions report through the transient notice, not the status line. Only
// OpenFolder needs no daemon; SetLabel and Remove only open their dialogs.
#include <string>
#include <utility>
#include <vector>

#include "app/detail.hpp"
#include "app/handlers.hpp"
#include "app/outcome.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"

namespace quillet {

namespace {

// Takes the first id in the container's own order, so the result is the smallest only while
// selected_ids iterates in ascending order.
std::optional<std::uint64_t> smallest_selected_id(const App& app) {
    if (app.selected_ids.empty()) {
        return std::nullopt;
    }
    return *app.selected_ids.begin();
}

// Looks among the selected rows first, so a selected torrent that has scrolled out of the loaded
// page is still found. The pointer leads into app's own containers and must not be kept across a
// change to either of them.
const Torrent* find_row(const App& app, std::uint64_t id) {
    if (auto it = app.selected_rows.find(id); it != app.selected_rows.end()) {
        return &it->second;
    }
    for (const Torrent& row : app.page.torrents) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

// The folder is opened only when the daemon's path is absolute and names a directory here, so
// a daemon-supplied path can never resolve against the client's working directory.
void open_torrent_folder(App& app, std::uint64_t id) {
    const Torrent* row = find_row(app, id);
    if (!row) {
        return;
    }
    const std::string& path = row->save_path;
    if (path.empty()) {
        set_notice_text(app, tr("No save path for this torrent"));
        return;
    }
    Platform& platform = app.platform();
    // front() relies on the empty check above. A relative path such as "downloads/a" goes straight
    // to the notice without a look at the disk, and so does an absolute one with no folder on this
    // machine.
    if (path.front() != '/' || !platform.folder_exists(path)) {
        set_notice(app, tr_fmt("{} (on the daemon host)", {path}));
        return;
    }
    const Result<void> opened = platform.open_folder(path);
    if (!opened.ok()) {
        set_notice(app, tr_fmt("Cannot open {}: {}", {path, opened.error()}));
        return;
    }
    set_notice(app, tr_fmt("Opening {}", {path}));
}

// Acts on one torrent even when several are selected: with 4 and 9 selected, 4 is rechecked. The
// notice is set before the daemon answers, and the RecheckDone handler replaces it if the call
// fails.
Task recheck_selected(App& app) {
    const std::optional<std::uint64_t> target = smallest_selected_id(app);
    if (!target || !app.client) {
        return Task::none();
    }
    set_notice_text(app, tr("Recheck requested"));
    return recheck_task(*app.client, *target);
}

Task open_rename_dialog(App& app) {
    // The focused row goes before the selection, unlike in recheck_selected: with 4 and 9 selected
    // and the focus on 9, the rename is for 9.
    const std::optional<std::uint64_t> target =
        app.focused_id ? app.focused_id : smallest_selected_id(app);
    if (!target || !app.client) {
        return Task::none();
    }
    // Only the target is filled in. With no file chosen yet, RenameSubmitted does nothing until
    // select_rename_file has set one.
    app.rename = RenameDialog{target, {}, {}, {}};
    // Another torrent's files, if any, are not offered.
    app.work.rename_files.reset();
    open_dialog(app, DialogKind::RenameFile);
    return load_rename_files_task(*app.client, *target);
}

// What the rename dialog proposes for a file: the last component of its path.
std::string last_component(const std::string& path) {
    // "season/a.mkv" gives "a.mkv"; a path without a slash is returned whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Task run_row_action(App& app, RowMenu menu, RowAction action) {
    app.row_menu.reset();
    switch (action) {
        case RowAction::Pause:
            return start_bulk_action(app, BulkAction::Pause);
        case RowAction::Resume:
            return start_bulk_action(app, BulkAction::Resume);
        case RowAction::SetLabel:
            if (app.selected_ids.empty()) {
                set_notice_text(app, "Select a torrent first");
            } else {
                open_dialog(app, DialogKind::SetLabel);
            }
            return Task::none();
        case RowAction::Recheck:
            return recheck_selected(app);
        case RowAction::RenameFile:
            return open_rename_dialog(app);
        case RowAction::ToggleSequential:
            // Asks for the opposite of the state carried in the menu, not of what the row holds by
            // now: a menu with sequential set sends false.
            return set_torrent_option(app, menu.torrent_id, TorrentOption::Sequential,
                                      !menu.sequential);
        case RowAction::ToggleSuperSeeding:
            return set_torrent_option(app, menu.torrent_id, TorrentOption::SuperSeeding,
                                      !menu.super_seeding);
        case RowAction::Remove:
            prompt_remove_selected(app);
            return Task::none();
        case RowAction::OpenFolder:
            open_torrent_folder(app, menu.torrent_id);
            return Task::none();
    }
    return Task::none();
}

// Reports the new state before the daemon has answered. If the write fails, the TorrentOptionSet
// handler overwrites that notice.
Task set_torrent_option(App& app, std::uint64_t torrent_id, TorrentOption option, bool enabled) {
    if (!app.client) {
        return Task::none();
    }
    if (option == TorrentOption::Sequential) {
        set_notice_text(app, tr(enabled ? "Sequential download on" : "Sequential download off"));
    } else {
        set_notice_text(app, tr(enabled ? "Super-seeding on" : "Super-seeding off"));
    }
    return set_torrent_flag_task(*app.client, torrent_id, option, enabled);
}

// Ignores an index when no list is loaded or when it lies past the end: with 3 files, 2 is the
// last one accepted. A valid choice replaces whatever name was typed before.
void select_rename_file(App& app, std::uint64_t index) {
    if (!app.work.rename_files || index >= app.work.rename_files->size()) {
        return;
    }
    app.rename.file = index;
    app.rename.name = last_component((*app.work.rename_files)[index].path);
}

Task handle(App& app, msg::RecheckDone&& message) {
    if (!message.result.ok()) {
        const std::string& error = message.result.error();
        // A recheck that was never sent gets the wording that says why it was held back; one the
        // daemon refused uses "Recheck failed" translated as a whole phrase.
        set_notice(app, is_not_sent(error) ? write_failure_text(tr("Recheck"), error)
                                           : std::string(tr("Recheck failed")) + ": " + error);
        return on_write_refused(app, message.result.error());
    }
    set_notice_text(app, tr("Recheck requested"));
    // Reads again from the offset of the page now held, so the table keeps its place; before any
    // page has loaded this is row 0.
    return refresh_torrents(app, app.page_offset.value_or(0));
}

Task handle(App& app, msg::TorrentOptionSet&& message) {
    if (!message.result.ok()) {
        set_notice(app, write_failure_text(
                            tr(message.super_seeding ? "Super-seeding" : "Sequential download"),
                            message.result.error()));
        // A task from on_write_refused takes precedence and the refresh is skipped. Otherwise the
        // page is read again even after a failure, so the row shows the daemon's own state and not
        // the one announced early.
        if (Task replaced = on_write_refused(app, message.result.error()); !replaced.is_none()) {
            return replaced;
        }
    }
    return refresh_torrents(app, app.page_offset.value_or(0));
}

Task handle(App& app, msg::RenameFilesLoaded&& message) {
    if (!message.files.ok()) {
        app.rename.error = message.files.error();
        // An empty list, unlike the unset one left by open_rename_dialog, means the answer has
        // come. select_rename_file then rejects every index, so nothing can be submitted.
        app.work.rename_files = std::vector<TorrentFile>{};
        return Task::none();
    }
    app.rename.error.reset();
    app.work.rename_files = std::move(message.files).value();
    // With a single file there is nothing to choose, so it is selected at once and its current
    // name is proposed.
    if (app.work.rename_files->size() == 1) {
        select_rename_file(app, 0);
    }
    return Task::none();
}

Task handle(App& app, msg::RenameFileSelected&& message) {
    select_rename_file(app, message.file_index);
    return Task::none();
}

Task handle(App& app, msg::RenameNameChanged&& message) {
    app.rename.name = std::move(message.text);
    return Task::none();
}

Task handle(App& app, msg::RenameSubmitted&&) {
    // The in-flight flag drops a second submit while the first is still waiting for its answer.
    if (app.work.rename_in_flight || !app.rename.target || !app.rename.file) {
        return Task::none();
    }
    // The trimmed copy is what gets checked and sent, so a name of spaces alone counts as empty.
    // The text in the dialog stays as typed.
    const std::string name(trim_whitespace(app.rename.name));
    if (!is_acceptable_file_name(name)) {
        app.rename.error = std::string(tr("The name must be non-empty and contain no '/'."));
        return Task::none();
    }
    if (!app.client) {
        return Task::none();
    }
    // Set only once every early return is passed. The FileRenamed handler clears it, so setting it
    // without starting the task would block later renames.
    app.work.rename_in_flight = true;
    app.rename.error.reset();
    return rename_file_task(*app.client, *app.rename.target,
                            static_cast<std::uint32_t>(*app.rename.file), name);
}

Task handle(App& app, msg::FileRenamed&& message) {
    // Cleared before the result is looked at, so a failed rename can be submitted again from the
    // same dialog.
    app.work.rename_in_flight = false;
    if (!message.files.ok()) {
        const std::string& error = message.files.error();
        if (!is_not_sent(error)) {
            app.rename.error = error;  // the daemon's answer, in the dialog that asked
            return Task::none();
        }
        // Said in the status line as well: the new connection this may make closes the dialog.
        app.rename.error = write_failure_text(tr("Rename"), error);
        // Copies the text out of app.rename before on_write_refused runs, since a closing dialog
        // may take its own error with it.
        set_notice(app, *app.rename.error);
        return on_write_refused(app, error);
    }
    // Only onto the Files tab of that torrent: another tab keeps its own list.
    if (app.rename.target && detail_shows(app, *app.rename.target, DetailList::Files)) {
        app.work.detail = DetailData{DetailData::Files{std::move(message.files).value()}};
    }
    app.work.rename_files.reset();
    // Cleared only after the Files tab check above, which still needs the target. Emptying the
    // file list and the dialog state together leaves no index that points into a list already
    // gone.
    app.rename = RenameDialog{};
    set_notice_text(app, tr("File renamed"));
    // Another dialog the user opened meanwhile stays open.
    if (app.dialog == DialogKind::RenameFile) {
        close_dialog(app);
    }
    // The list is read again from its current offset, so a rename does not send the user back to
    // the top.
    return refresh_torrents(app, app.page_offset.value_or(0));
}

}  // namespace quillet
