// Adding torrents from a chosen or dropped .torrent file, the add dialog's fields and submit, and
// having the daemon create a torrent from a folder, which is then offered in the add dialog.
#include "app/adding.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "app/handlers.hpp"
#include "app/outcome.hpp"
#include "quillet/base/utf8.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/client/server_url.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"

namespace quillet {

namespace {

// Takes a torrent file from a drop, a chooser or a folder the daemon turned into a torrent, offers
// it in the add dialog and sends it to the daemon. One dialog and one awaited add are handled at a
// time; further dropped files queue in `dropped_waiting`. Each end of an add, whether answered,
// failed, overdue or not sent, calls offer_next_dropped, which keeps the queue moving. The path is
// held both as display text and as raw bytes, and submitting compares the two to see whether the
// user edited it. Serial numbers tell a late answer from the one awaited.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The size check must come first: std::equal is given no end for `b` and would read past it if `b`
// were shorter.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

bool has_torrent_extension(const std::filesystem::path& path) {
    // extension() is empty for a hidden name with no other dot (".torrent").
    const std::string extension = path.extension().string();
    // Drops the leading dot. An empty extension takes offset 0, because substr(1) on an empty view
    // throws std::out_of_range.
    const std::string_view bare = std::string_view(extension).substr(extension.empty() ? 0 : 1);
    return is_valid_utf8(bare) && bare.size() == 7 && equal_ignoring_ascii_case(bare, "torrent");
}

}  // namespace

std::optional<std::string> library_zone_for_label(const std::vector<DiskRow>& disks,
                                                  std::string_view label) {
    const std::string_view wanted = trim_whitespace(label);
    if (wanted.empty()) {
        return std::nullopt;
    }
    for (const DiskRow& disk : disks) {
        const bool holds_library =
            std::any_of(disk.zones.begin(), disk.zones.end(), [wanted](const DiskZone& zone) {
                // Matches a library zone by label; the staging zone picked below needs no matching
                // label, only to be enabled on the same disk.
                return zone.enabled && !zone.staging &&
                       equal_ignoring_ascii_case(zone.label, wanted);
            });
        if (!holds_library) {
            continue;
        }
        for (const DiskZone& zone : disk.zones) {
            if (zone.enabled && zone.staging) {
                return zone.path;
            }
        }
    }
    return std::nullopt;
}

bool names_this_machine(std::string_view server_url) {
    Result<ServerUrl> url = parse_server_url(server_url);
    if (!url.ok()) {
        return false;
    }
    const std::string& host = url->host;
    if (url->host_is_ipv6) {
        in6_addr address{};
        if (::inet_pton(AF_INET6, host.c_str(), &address) != 1) {
            return false;
        }
        if (IN6_IS_ADDR_LOOPBACK(&address)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127;
    }
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
        return (ntohl(address.s_addr) >> 24) == 127;
    }
    // A host that is not an address is compared as text and not looked up, so another name that
    // resolves to loopback gives false.
    return equal_ignoring_ascii_case(host, "localhost");
}

bool can_create_from_folder(const App& app) {
    return app.client.has_value() && app.connection_target.has_value() &&
           names_this_machine(app.connection_target->server);
}

std::string created_torrent_file_stem(std::string_view name) {
    std::string safe;
    safe.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The control characters U+0080 to U+009F are two bytes in UTF-8, 0xC2 followed by 0x80 to
        // 0x9F. Both bytes are replaced by a single '_', since replacing just one would leave
        // invalid UTF-8.
        const bool c1_control = c == 0xC2 && i + 1 < name.size() &&
                                static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                                static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c1_control) {
            safe += '_';
            ++i;
        } else if (name.substr(i, 2) == "..") {
            // Pairs of dots are consumed from the left, two bytes at a time: "..." gives "_." and
            // "...." gives "__", while a single dot is kept.
            safe += '_';
            ++i;
        } else if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
            safe += '_';
        } else {
            safe += name[i];
        }
    }
    if (safe.empty()) {
        safe = "torrent";
    }
    return safe;
}

void open_add_dialog(App& app, const std::string& path) {
    if (add_waits_for_discard(app)) {
        app.dropped_waiting.push_back(path);
        return;
    }
    const std::string stem = std::filesystem::path(path).stem().string();
    app.add_name = is_valid_utf8(stem) ? stem : std::string();
    app.add_path = lossy_utf8(path);
    // The raw bytes are kept beside the text because lossy_utf8 may change a name that is not
    // UTF-8, and the changed text would no longer find the file.
    app.add_path_bytes = path;
    // Forgets a created file from an earlier offer. A caller that offers a created file has to set
    // this again after the call.
    app.add_created_file.reset();
    open_dialog(app, DialogKind::AddTorrent);
}

namespace {

std::string file_name(const std::string& path) {
    return lossy_utf8(std::filesystem::path(path).filename().string());
}

std::string joined_names(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += name;
    }
    return joined;
}

// The status line names this file with the others of its drop that were not added.
void name_not_added(App& app, const std::string& path, std::uint64_t drop, bool connected) {
    // Drop number 0 starts a fresh list each time. Two refused files that share drop 5 are named
    // together, and a refused file of drop 6 then replaces them.
    if (drop == 0 || drop != app.refused_drop) {
        app.refused_names.clear();
    }
    app.refused_drop = drop;
    app.refused_names.push_back(file_name(path));
    const std::string names = joined_names(app.refused_names);
    set_notice(app, connected ? tr_fmt("Only .torrent files can be dropped; not added: {}", {names})
                              : tr_fmt("Not connected; not added: {}", {names}));
}

}  // namespace

void on_file_dropped(App& app, const std::string& path, std::uint64_t drop) {
    // The connection is checked before the extension, so without a client even a .torrent file is
    // named as not connected.
    if (!app.client) {
        name_not_added(app, path, drop, false);
        return;
    }
    if (!has_torrent_extension(path)) {
        name_not_added(app, path, drop, true);
        return;
    }
    // A file also waits when others are already queued, even if the dialog is free, so that it
    // does not overtake them.
    if (app.dialog == DialogKind::AddTorrent || app.work.add_in_flight ||
        !app.dropped_waiting.empty() || add_waits_for_discard(app)) {
        app.dropped_waiting.push_back(path);
        // When this same drop already had a refused file, the notice naming it stays; the count
        // would overwrite it.
        if (drop == 0 || drop != app.refused_drop) {
            set_notice(app, tr_fmt("{} more dropped file(s) follow in the add dialog",
                                   {std::to_string(app.dropped_waiting.size())}));
        }
        return;
    }
    open_add_dialog(app, path);
}

bool add_waits_for_discard(const App& app) {
    const std::optional<DiscardPrompt>& prompt = app.settings.discard_prompt;
    return prompt && prompt->then == DiscardPrompt::Then::OpenDialog &&
           prompt->dialog == DialogKind::AddTorrent;
}

void name_waiting_files_not_added(App& app) {
    std::vector<std::string> names;
    // These bytes belong to the file the discard question was asked for. It is not in the queue,
    // so it is named separately and first.
    if (!app.add_path_bytes.empty()) {
        names.push_back(file_name(app.add_path_bytes));
    }
    for (const std::string& path : app.dropped_waiting) {
        names.push_back(file_name(path));
    }
    app.dropped_waiting.clear();
    app.add_path.clear();
    app.add_path_bytes.clear();
    app.add_created_file.reset();
    if (!names.empty()) {
        set_notice(app, tr_fmt("Settings keeps its edits; not added: {}", {joined_names(names)}));
    }
}

void offer_next_dropped(App& app) {
    // Callers may call this at any point: it does nothing while a dialog is open or an add is
    // awaited, and the queue stays as it is for the next call.
    if (app.dialog || app.work.add_in_flight || app.dropped_waiting.empty()) {
        return;
    }
    if (!app.client) {
        std::vector<std::string> names;
        for (const std::string& path : app.dropped_waiting) {
            names.push_back(file_name(path));
        }
        app.dropped_waiting.clear();
        set_notice(app, tr_fmt("Not connected; not added: {}", {joined_names(names)}));
        return;
    }
    // The path is moved out before pop_front destroys the element, since the dialog is opened with
    // it afterwards.
    std::string path = std::move(app.dropped_waiting.front());
    app.dropped_waiting.pop_front();
    open_add_dialog(app, path);
}

namespace {

// Opens the chooser unless one is open already: a second one would wait on the chooser thread
// and pop up later, unasked.
Task open_chooser(App& app, Task chooser) {
    if (app.chooser_open) {
        set_notice_text(app, tr("A file chooser is already open"));
        return Task::none();
    }
    // Only on_chooser_answered clears this flag, so the answer to the chooser has to pass through
    // it; otherwise every later chooser would be refused.
    app.chooser_open = true;
    return chooser;
}

// Ends the open chooser; false (after saying so) when no chooser could open.
bool on_chooser_answered(App& app, bool unavailable) {
    app.chooser_open = false;
    if (unavailable) {
        set_notice_text(app, tr("No file chooser available; drop .torrent files on the window"));
    }
    return !unavailable;
}

}  // namespace

Task open_torrent_file_chooser(App& app) {
    return app.client ? open_chooser(app, pick_torrent_file_task()) : Task::none();
}

Task submit_add_torrent(App& app) {
    if (app.work.add_in_flight) {
        // The dialog keeps its file until the add on its way is answered (its button says so).
        return Task::none();
    }
    // The dialog is closed before the early returns below because offer_next_dropped does nothing
    // while a dialog is open.
    close_dialog(app);
    const std::string path = trimmed(app.add_path);
    if (path.empty()) {
        set_notice_text(app, "Choose a .torrent path first");
        offer_next_dropped(app);
        return Task::none();
    }
    if (!app.client) {
        offer_next_dropped(app);
        return Task::none();
    }
    app.work.add_in_flight = true;
    // The counter is raised first and its new value is stored as the awaited number; the same
    // value travels with the task and comes back in the answer. The first add of a window is
    // number 1.
    app.work.add_waited_for = ++app.add_serial;
    app.work.add_sent_at = app.platform().steady_now();
    set_lasting_notice(app, "Adding " + path + "...");
    // The file is read by its bytes, so a name that is not UTF-8 is found.
    const std::string file =
        lossy_utf8(app.add_path_bytes) == app.add_path ? app.add_path_bytes : path;
    // The file this run created is read back through its folder's handle, never by its path.
    std::optional<PrivateFile> created;
    // The created file's handle, like the raw bytes above, is used only while the path field still
    // shows the offered file's text. Once the user edits the path, the trimmed text is sent as an
    // ordinary path.
    if (app.add_created_file && lossy_utf8(app.add_created_file->path) == app.add_path) {
        created = app.add_created_file;
    }
    return add_torrent_task(*app.client, file, trimmed(app.add_save_path), trimmed(app.add_name),
                            trimmed(app.add_label), std::move(created), app.add_serial);
}

void end_overdue_add(App& app) {
    if (!app.work.add_in_flight ||
        app.platform().steady_now() - app.work.add_sent_at < kAddAnswerLimit) {
        return;
    }
    // Only the waiting ends here; the call itself is not cancelled. `add_waited_for` keeps its
    // number, and on_torrent_added checks the in-flight flag as well, so a late answer changes no
    // waiting state.
    app.work.add_in_flight = false;
    set_notice(app,
               "Add: no answer from the daemon within " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(kAddAnswerLimit).count()) +
                   " s; it may still be added, and the next add can go");
    offer_next_dropped(app);
}

Task on_torrent_added(App& app, Result<std::uint64_t> result, std::uint64_t serial) {
    // An add that stopped being waited for (end_overdue_add) may still answer: its outcome is
    // told, and the add on its way since then is still waited for.
    if (app.work.add_in_flight && serial == app.work.add_waited_for) {
        // If add 3 became overdue and add 4 was sent, an answer to 3 does not match 4 and leaves
        // the flag set, so the queue keeps waiting for add 4.
        app.work.add_in_flight = false;
    }
    if (!result.ok()) {
        // An error that says the add was not sent gets its own wording, so the user can tell it
        // from an add that was sent and failed.
        set_notice(app, is_not_sent(result.error()) ? write_failure_text(tr("Add"), result.error())
                                                    : "Add failed: " + result.error());
        offer_next_dropped(app);
        return Task::none();
    }
    set_notice(app, "Added torrent " + std::to_string(*result));
    if (app.dialog != DialogKind::AddTorrent) {
        // An open dialog offers the next file: its fields are the user's.
        app.add_path.clear();
        app.add_path_bytes.clear();
        app.add_created_file.reset();
    }
    reset_torrent_list(app);
    offer_next_dropped(app);
    // The new torrent may carry a label: the sidebar's counts come with the label list.
    return Task::batch({refresh_torrents(app, 0), reload_labels(app)});
}

Task handle(App& app, msg::AddTorrentClicked&&) {
    return open_torrent_file_chooser(app);
}

Task handle(App& app, msg::TorrentFileChosen&& message) {
    // on_chooser_answered stands first so that it runs for every answer, including one without a
    // path; it is what allows the next chooser to open.
    if (on_chooser_answered(app, message.unavailable) && message.path) {
        open_add_dialog(app, *message.path);
    }
    return Task::none();
}

Task handle(App& app, msg::FileDropped&& message) {
    on_file_dropped(app, message.path, message.drop);
    return Task::none();
}

Task handle(App& app, msg::AddNameChanged&& message) {
    app.add_name = std::move(message.text);
    return Task::none();
}

Task handle(App& app, msg::AddSavePathChanged&& message) {
    app.add_save_path = std::move(message.text);
    return Task::none();
}

Task handle(App& app, msg::AddLabelChosen&& message) {
    app.add_label = std::move(message.name);
    // Choosing a label replaces the save path only when a staging zone is found for it; otherwise
    // the path typed so far stays.
    if (auto path = library_zone_for_label(app.disks, app.add_label)) {
        app.add_save_path = std::move(*path);
    }
    return Task::none();
}

Task handle(App& app, msg::AddTorrentSubmitted&&) {
    return submit_add_torrent(app);
}

Task handle(App& app, msg::TorrentAdded&& message) {
    return on_torrent_added(app, std::move(message.id), message.serial);
}

Task handle(App& app, msg::CreateFromFolderClicked&&) {
    return app.client ? open_chooser(app, pick_folder_task()) : Task::none();
}

Task handle(App& app, msg::CreateFolderChosen&& message) {
    // The chooser's answer is taken before the other conditions, so the open flag is cleared even
    // if no folder was picked or the connection ended meanwhile.
    if (!on_chooser_answered(app, message.unavailable) || !message.path || !app.client) {
        return Task::none();
    }
    std::string name = created_torrent_name(*message.path);
    set_lasting_notice(app, "creating " + name + " on the daemon…");
    return create_torrent_task(*app.client, folder_path_text(*message.path), std::move(name));
}

Task handle(App& app, msg::TorrentCreated&& message) {
    if (!message.created.ok()) {
        const std::string& error = message.created.error();
        set_notice(app, is_not_sent(error) ? write_failure_text(tr("Create torrent"), error)
                                           : "create failed: " + error);
        return Task::none();
    }
    const CreateTorrentResponse& created = *message.created;
    // The daemon returns the torrent's content, not a file, so it is written to a temporary file
    // here, which the add dialog can then offer like a chosen one.
    Result<PrivateFile> file = app.platform().write_temp_file(
        created_torrent_file_stem(message.name), ".torrent", created.metainfo);
    if (!file.ok()) {
        set_notice(app, "cannot write " + file.error());
        return Task::none();
    }
    // This call presets the name from the file's stem and clears `add_created_file`, so both are
    // set after it; set earlier, they would be lost.
    open_add_dialog(app, file->path);
    // The name the create started with, not the file's stem (made safe, perhaps shortened).
    app.add_name = message.name;
    app.add_created_file = std::move(*file);
    set_notice(app, "created " + message.name + " (" + created.infohash + ")");
    return Task::none();
}

}  // namespace quillet
