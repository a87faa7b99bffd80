// Adding a torrent from a .torrent file and having the daemon create one from a folder.
#include "quillet/base/local_file.hpp"
#include "quillet/base/utf8.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/client/call.hpp"
#include "remote/remote_tasks.hpp"
#include "remote/task_frame.hpp"

namespace quillet {

using remote_detail::guarded_async;

namespace {

// The last component of a path by the usual path rules (trailing '/' and "." ignored); empty
// when there is none ("/", "", "..").
std::string_view last_component(std::string_view path) {
    // Removing one ending can expose another, so both rules repeat until neither applies:
    // "/a/b/./" loses "/", then "/.", and leaves "/a/b".
    for (;;) {
        // Stopping at one character keeps "/" itself, whose name then comes out empty below.
        while (path.size() > 1 && path.back() == '/') {
            path.remove_suffix(1);
        }
        if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
            path.remove_suffix(2);
            continue;
        }
        break;
    }
    const auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return {};
    }
    // This is a view into the caller's path, valid only as long as those characters are.
    return name;
}

// The whole file, when it is a regular file of at most kMaxTorrentFileBytes.
Result<std::string> read_torrent_file(const std::string& path,
                                      const std::optional<PrivateFile>& created) {
    // A file with a PrivateFile is read by name through its folder, and path then serves only the
    // error text. Both ways have the same size limit.
    Result<std::string> bytes = created ? created->folder->read(created->name, kMaxTorrentFileBytes)
                                        : read_local_file(path, kMaxTorrentFileBytes);
    if (!bytes.ok()) {
        return fail("cannot read " + lossy_utf8(path) + ": " + bytes.error());
    }
    return bytes;
}

}  // namespace

// Typed text wins once trimmed; otherwise the name comes from the path, with "torrent" as the last
// resort, so the result is never empty.
std::string torrent_name_for(std::string_view name_text, std::string_view path) {
    const std::string_view trimmed = trim_whitespace(name_text);
    if (!trimmed.empty()) {
        return std::string(trimmed);
    }
    std::string_view stem = last_component(path);
    // Only the last extension goes: "a.tar.torrent" gives "a.tar". Requiring dot > 0 keeps a name
    // such as ".torrent" whole instead of leaving it empty.
    if (const auto dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) {
        stem = stem.substr(0, dot);
    }
    if (stem.empty() || !is_valid_utf8(stem)) {
        return "torrent";
    }
    return std::string(stem);
}

Task pick_torrent_file_task() {
    // A cancelled choice still becomes a message, with no path and unavailable false. The flag is
    // what tells it from a chooser that could not open.
    return Task::pick_file("BitTorrent", "torrent", [](ChooserResult chosen) {
        return Message(Message::TorrentFileChosen{std::move(chosen.path), chosen.unavailable});
    });
}

Task add_torrent_task(DaemonClient client, std::string path, std::string save_path,
                      std::string name, std::string label, std::optional<PrivateFile> created,
                      std::uint64_t serial) {
    // Each TorrentAdded built below, for a failed read, an answer or an error text, is given
    // serial, so the receiver can match it to this request. A new way out of the work must set it
    // too.
    return guarded_async(
        "add_torrent",
        [client = std::move(client), path = std::move(path), save_path = std::move(save_path),
         name = std::move(name), label = std::move(label), created = std::move(created),
         serial]() -> Async<Message::TorrentAdded> {
            // The file is read before the call, on the thread that started the work.
            auto metainfo = read_torrent_file(path, created);
            // An unreadable file ends the work here, before anything is asked of the daemon.
            if (!metainfo.ok()) {
                Message::TorrentAdded failed{fail(metainfo.error())};
                failed.serial = serial;
                co_return failed;
            }
            AddTorrentRequest request;
            request.name = torrent_name_for(name, path);
            request.metainfo = std::move(*metainfo);
            request.save_path = save_path;
            request.label = label;
            auto write = call_async(client, request);
            // The outcome reported is that of confirmed_write, which takes over the call, not the
            // bare answer to the call.
            auto added = co_await confirmed_write(client, WriteRule::Recent, std::move(write));
            // Of a successful response only the id goes into the message.
            Message::TorrentAdded answered{remote_detail::map_result<std::uint64_t>(
                std::move(added), [](AddTorrentResponse r) { return r.id; })};
            answered.serial = serial;
            co_return answered;
        },
        [serial](std::string error) {
            // This handler captures only serial, as the other arguments have been moved into the
            // work above.
            Message::TorrentAdded failed{fail(std::move(error))};
            failed.serial = serial;
            return failed;
        });
}

Task pick_folder_task() {
    return Task::pick_folder([](ChooserResult chosen) {
        return Message(Message::CreateFolderChosen{std::move(chosen.path), chosen.unavailable});
    });
}

std::string folder_path_text(std::string_view path) {
    return lossy_utf8(path);
}

// Unlike torrent_name_for, this keeps everything after a dot, since a folder's name has no
// extension to drop: "/data/v1.2/" gives "v1.2", not "v1".
std::string created_torrent_name(std::string_view path) {
    const std::string_view name = last_component(path);
    if (name.empty() || !is_valid_utf8(name)) {
        return "torrent";
    }
    return std::string(name);
}

// Only the path's text is sent and no file is read here, so the path must name the folder as the
// daemon sees it. The name is not part of the request: the callback keeps a copy and returns it in
// TorrentCreated beside the result, whether that is a success or an error.
Task create_torrent_task(DaemonClient client, std::string path_text, std::string name) {
    CreateTorrentRequest request;
    request.path = std::move(path_text);
    return remote_detail::write_task("create_torrent", std::move(client), WriteRule::Recent,
                                     std::move(request),
                                     [name](Result<CreateTorrentResponse> created) {
                                         return Message::TorrentCreated{name, std::move(created)};
                                     });
}

}  // namespace quillet
