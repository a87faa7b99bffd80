// Saving the client configuration from the core, and following what other windows save.
#include "app/client_config.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/handlers.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet {

namespace {

constexpr std::chrono::seconds kLookEvery{1};

GuiConfigSaveOrder& order_of(App& app) {
    if (!app.config_saves.order) {
        app.config_saves.order = std::make_shared<GuiConfigSaveOrder>();
    }
    return *app.config_saves.order;
}

// The Servers dialog lists the saved servers in their order; a row keeps its probe's answer.
void rows_follow_profiles(App& app) {
    if (app.dialog != DialogKind::Servers) {
        return;  // rebuilt when the dialog opens
    }
    std::vector<ServerRow> old = std::move(app.server_rows);
    std::vector<bool> used(old.size(), false);
    app.server_rows.clear();
    for (const ServerProfile& profile : app.config.profiles) {
        bool found = false;
        for (std::size_t i = 0; i < old.size(); ++i) {
            if (!used[i] && old[i].name == profile.name) {
                used[i] = true;
                old[i].server = profile.server;
                app.server_rows.push_back(std::move(old[i]));
                found = true;
                break;
            }
        }
        if (!found) {
            // Saved by another window: asked at the dialog's next round.
            app.server_rows.push_back(
                ServerRow{profile.name, profile.server, std::nullopt, std::nullopt});
        }
    }
}

// The servers and the active server the window shows: the file as last read, with the changes
// not saved yet on top. The theme, accent and language stay the ones in force.
void show_file(App& app) {
    GuiConfig shown = app.config_saves.file;
    for (const UnsavedConfigEdit& unsaved : app.config_saves.unsaved) {
        unsaved.edit(shown);
    }
    app.config.profiles = std::move(shown.profiles);
    app.config.active = std::move(shown.active);
    rows_follow_profiles(app);
}

bool is_appearance(const ConfigChange& change) {
    return change.kind == ConfigChange::Kind::Theme || change.kind == ConfigChange::Kind::Accent ||
           change.kind == ConfigChange::Kind::Language;
}

// One save as it was made: everything it needs, copied, so it may run on any thread.
struct Pending {
    std::shared_ptr<GuiConfigSaveOrder> order;
    Platform* platform = nullptr;
    std::string path;
    std::vector<GuiConfigEdit> edits;  // every change not saved yet, in the order made
    GuiConfig own;                     // written when the file does not load
    bool keep_old = false;             // the file did not load at start-up and is not kept yet
    std::uint64_t number = 0;

    // Writes the file unless a later save reached it first (the message says none then).
    msg::GuiConfigSaved run() const {
        const std::lock_guard<std::mutex> lock(order->mutex);
        msg::GuiConfigSaved result{number, std::nullopt, 0};
        if (number <= order->reached) {
            return result;
        }
        const OldConfigFile old = keep_old && !order->old_file_kept
                                      ? OldConfigFile::Keep
                                      : OldConfigFile::KeepIfUnloadable;
        const auto all_edits = [this](GuiConfig& config) {
            for (const GuiConfigEdit& edit : edits) {
                edit(config);
            }
        };
        Result<GuiConfigUpdated> saved = platform->update_gui_config(path, all_edits, own, old);
        if (saved.ok()) {
            order->reached = number;
            order->old_file_kept = true;
            result.reading = ++order->readings;
        }
        result.saved = std::move(saved);
        return result;
    }
};

// A save of every change not saved yet, with `edit` (when given) made first.
Task start_save(App& app, std::optional<UnsavedConfigEdit> change) {
    GuiConfigSaves& saves = app.config_saves;
    order_of(app);
    const std::uint64_t number = ++saves.made;
    ++saves.on_their_way;
    if (change) {
        change->save = number;
        change->edit(app.config);
        saves.unsaved.push_back(std::move(*change));
    }
    Pending save{saves.order, &app.platform(),         app.config_path, {},
                 app.config,  saves.unloaded_at_start, number};
    save.edits.reserve(saves.unsaved.size());
    for (const UnsavedConfigEdit& unsaved : saves.unsaved) {
        save.edits.push_back(unsaved.edit);
    }
    return Task::perform("save_gui_config",
                         [save = std::move(save)]() { return Message{save.run()}; });
}

// "cannot save {file}: {reason}", the reason in the user's language where the catalogue has it.
std::string not_saved_why(const App& app, const std::string& reason) {
    return tr_fmt("cannot save {}: {}", {app.config_path, tr(reason)});
}

void tell_not_saved(App& app, const ConfigChange& change, const std::string& why) {
    switch (change.kind) {
        case ConfigChange::Kind::Theme:
        case ConfigChange::Kind::Accent:
        case ConfigChange::Kind::Language:
            break;  // stays unsaved and is told once for all of them
        case ConfigChange::Kind::ActiveServer:
            set_notice(app, tr_fmt("The active server is not saved: {}", {why}));
            break;
        case ConfigChange::Kind::Pin:
            set_notice(app, tr_fmt("The certificate of {} is not saved: {}", {change.name, why}));
            break;
        case ConfigChange::Kind::Server:
        case ConfigChange::Kind::DeleteServer:
            on_server_change_not_saved(app, change, why);
            break;
    }
}

}  // namespace

void begin_client_config(App& app) {
    order_of(app);
    app.config_saves.stamp = gui_config_stamp(app.config_path);
}

Task save_client_config(App& app, ConfigChange change, GuiConfigEdit edit) {
    return start_save(app, UnsavedConfigEdit{0, std::move(edit), std::move(change)});
}

Task on_client_config_saved(App& app, msg::GuiConfigSaved&& result) {
    GuiConfigSaves& saves = app.config_saves;
    if (saves.on_their_way > 0) {
        --saves.on_their_way;
    }
    if (!result.saved) {
        return Task::none();  // a later save reached the file first; its own end tells
    }
    const auto carried = [&](const UnsavedConfigEdit& unsaved) {
        return unsaved.save <= result.save;
    };
    if (result.saved->ok()) {
        GuiConfigUpdated& saved = **result.saved;
        std::vector<UnsavedConfigEdit> done;
        for (UnsavedConfigEdit& unsaved : saves.unsaved) {
            if (carried(unsaved)) {
                done.push_back(std::move(unsaved));
            }
        }
        std::erase_if(saves.unsaved, carried);
        if (result.reading > saves.file_reading) {
            saves.file_reading = result.reading;
            saves.file = std::move(saved.config);
            saves.stamp = saved.stamp;
        }
        saves.unloaded_at_start = false;
        saves.try_again = false;
        saves.failure_told.clear();
        show_file(app);
        if (saved.kept_aside) {
            set_lasting_notice(
                app, tr_fmt("{} did not load and is kept as {}; this window's servers are saved",
                            {app.config_path, app.config_path + ".invalid"}));
        }
        Task follow;
        for (const UnsavedConfigEdit& unsaved : done) {
            follow.then(on_server_change_saved(app, unsaved.change));
        }
        return follow;
    }

    const std::string why = not_saved_why(app, result.saved->error());
    std::vector<ConfigChange> failed;
    std::optional<ConfigChange::Kind> appearance;
    for (const UnsavedConfigEdit& unsaved : saves.unsaved) {
        if (!carried(unsaved)) {
            continue;
        }
        if (is_appearance(unsaved.change)) {
            appearance = unsaved.change.kind;
        } else {
            failed.push_back(unsaved.change);
        }
    }
    // What the window shows of the servers is what the file holds: their changes are dropped.
    std::erase_if(saves.unsaved, [&](const UnsavedConfigEdit& unsaved) {
        return carried(unsaved) && !is_appearance(unsaved.change);
    });
    show_file(app);
    for (const ConfigChange& change : failed) {
        tell_not_saved(app, change, why);
    }
    if (appearance) {
        saves.try_again = true;
        std::string text = *appearance == ConfigChange::Kind::Language
                               ? tr_fmt("The language is not saved: {}", {why})
                               : tr_fmt("The appearance is not saved: {}", {why});
        if (text != saves.failure_told) {
            saves.failure_told = text;
            set_notice(app, std::move(text));
        }
    }
    return Task::none();
}

Task watch_client_config() {
    return Task::after(kLookEvery, Message::GuiConfigCheckDue{});
}

namespace {

// The look at the file is done: the next one in a second, and an appearance change whose save
// failed is saved again while no other save is on its way.
Task after_the_look(App& app) {
    Task next = watch_client_config();
    if (app.config_saves.try_again && app.config_saves.on_their_way == 0) {
        next.then(start_save(app, std::nullopt));
    }
    return next;
}

}  // namespace

Task handle(App& app, msg::GuiConfigCheckDue&&) {
    if (gui_config_stamp(app.config_path) == app.config_saves.stamp) {
        return after_the_look(app);  // the file the window read or saved last
    }
    order_of(app);
    return Task::perform("read_gui_config",
                         [order = app.config_saves.order, path = app.config_path]() {
                             // Numbered under the mutex, so that it and the window's saves are
                             // taken up in the order they reached the file.
                             const std::lock_guard<std::mutex> lock(order->mutex);
                             msg::GuiConfigRead read;
                             read.stamp = gui_config_stamp(path);
                             read.reading = ++order->readings;
                             read.config = load_gui_config(path);
                             return Message{std::move(read)};
                         });
}

Task handle(App& app, msg::GuiConfigRead&& read) {
    GuiConfigSaves& saves = app.config_saves;
    if (read.reading > saves.file_reading) {
        saves.file_reading = read.reading;
        saves.stamp = read.stamp;
        if (read.config.ok()) {
            saves.file = std::move(*read.config);
            saves.unloaded_at_start = false;
            show_file(app);
        } else {
            // Nothing it knew is dropped: its next save writes it over the file kept aside.
            set_lasting_notice(
                app, tr_fmt("{}; this window keeps its servers, and its next save keeps that "
                            "file as {}",
                            {read.config.error(), app.config_path + ".invalid"}));
        }
    }
    return after_the_look(app);
}

Task handle(App& app, msg::GuiConfigSaved&& message) {
    return on_client_config_saved(app, std::move(message));
}

}  // namespace quillet
