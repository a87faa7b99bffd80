// Saving the client configuration from the core.
#include "app/client_config.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/handlers.hpp"

namespace quillet {

namespace {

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

// One save as it was made: everything it needs, copied, so it may run on any thread.
struct Pending {
    std::shared_ptr<GuiConfigSaveOrder> order;
    Platform* platform = nullptr;
    std::string path;
    std::vector<GuiConfigEdit> edits;  // every change not saved yet, in the order made
    GuiConfig own;                     // written when the file does not load
    bool keep_old = false;             // the file did not load at start-up and is not kept yet
    std::uint64_t number = 0;

    // Writes the file unless a later save reached it first (none then).
    std::optional<Result<GuiConfig>> run() const {
        const std::lock_guard<std::mutex> lock(order->mutex);
        if (number <= order->reached) {
            return std::nullopt;
        }
        const OldConfigFile old = keep_old && !order->old_file_kept
                                      ? OldConfigFile::Keep
                                      : OldConfigFile::KeepIfUnloadable;
        const auto all_edits = [this](GuiConfig& config) {
            for (const GuiConfigEdit& edit : edits) {
                edit(config);
            }
        };
        Result<GuiConfig> saved = platform->update_gui_config(path, all_edits, own, old);
        if (saved.ok()) {
            order->reached = number;
            order->old_file_kept = true;
        }
        return saved;
    }
};

Pending begin_save(App& app, const GuiConfigEdit& edit) {
    if (!app.config_save_order) {
        app.config_save_order = std::make_shared<GuiConfigSaveOrder>();
    }
    const std::uint64_t number = ++app.config_saves_made;
    edit(app.config);
    app.unsaved_config_edits.push_back(UnsavedConfigEdit{number, edit});
    Pending save{app.config_save_order,        &app.platform(), app.config_path, {}, app.config,
                 app.config_unloaded_at_start, number};
    save.edits.reserve(app.unsaved_config_edits.size());
    for (const UnsavedConfigEdit& unsaved : app.unsaved_config_edits) {
        save.edits.push_back(unsaved.edit);
    }
    return save;
}

// Save `number` wrote `saved`: the changes it carried are saved, and the window's saved servers
// follow the file, with the changes made after it on top, unless a later save's file is
// followed already.
void follow_file(App& app, std::uint64_t number, GuiConfig&& saved) {
    std::erase_if(app.unsaved_config_edits,
                  [number](const UnsavedConfigEdit& unsaved) { return unsaved.save <= number; });
    if (number <= app.config_saves_followed) {
        return;
    }
    app.config_saves_followed = number;
    app.config_unloaded_at_start = false;
    for (const UnsavedConfigEdit& unsaved : app.unsaved_config_edits) {
        unsaved.edit(saved);
    }
    app.config.profiles = std::move(saved.profiles);
    app.config.active = std::move(saved.active);
    rows_follow_profiles(app);
}

}  // namespace

Result<void> save_client_config(App& app, const GuiConfigEdit& edit) {
    Pending save = begin_save(app, edit);
    std::optional<Result<GuiConfig>> saved = save.run();
    if (!saved) {
        return {};  // never: no later save can have been made meanwhile
    }
    if (!saved->ok()) {
        return fail(saved->error());
    }
    follow_file(app, save.number, std::move(**saved));
    return {};
}

Task save_client_config_later(App& app, const GuiConfigEdit& edit, bool language) {
    return Task::perform("save_gui_config", [save = begin_save(app, edit), language]() {
        return Message{Message::GuiConfigSaved{save.number, save.run(), language}};
    });
}

void on_client_config_saved(App& app, msg::GuiConfigSaved&& result) {
    if (!result.saved) {
        return;  // a later save reached the file first; its own end tells
    }
    if (result.saved->ok()) {
        follow_file(app, result.save, std::move(**result.saved));
        return;
    }
    if (result.save > app.config_saves_followed) {
        set_notice(app, (result.language ? "Cannot save language: " : "Cannot save appearance: ") +
                            result.saved->error());
    }
}

}  // namespace quillet
