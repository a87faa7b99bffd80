// The settings editor's document flow in the update step: opening the dialog, loads and saves of
// the daemon's configuration with their generation, tab switches and the status loads.
//
// App.config_generation orders loads and saves: every load advances it, and a load or save
// result that carries another value is dropped, so only the newest load, or a save started since
// it, is applied. One busy flag covers loads, saves, scans and label edits; a load never waits
// for it, a save never starts while it is set.
//
// The loaded document belongs to the connection it was read under (SettingsState::document_epoch).
// A reconnect or a server switch starts a new connection epoch, and a failed load clears it, so
// from then on Save is refused until a load succeeds under the current connection; the forms
// stay on screen meanwhile, and the footer says at once that they can no longer be saved (when
// another daemon was found behind the server, it says that, and that Reload loads that daemon's
// document, asking first about any edits). A save cut by the change says whether its SetConfig
// went out: "not sent" when it did not, "not confirmed" when it may have.
//
// Nothing typed is replaced without the user's choice: Reload, closing the dialog and a switch to
// another server ask "Discard unsaved changes?" while any tab holds edits, and go ahead only when
// the user discards them. While a save is on its way the edits are not the user's to throw away
// any more: the question asks instead whether to go on without the save's answer, and going on
// leaves the forms as they are (a switch then drops the answer; a close still takes it).
//
// A load sends its four calls at once, and GetConfig's document is read into the forms as soon as
// it answers, while the other three may still be on their way; the load is applied when both
// halves are in. Reading a loaded document into the forms and printing a save's document run off
// the main thread:
// each ends in a message of its own, bound to the connection like the answers around it, and the
// page stays busy until it comes. While a load is on its way the forms take no typing (the view
// says "Loading…"), so what it brings never replaces what the user typed; a save sends a copy of
// the forms as they stood when Save was pressed, and its answer marks only that copy saved: what
// was typed meanwhile stays unsaved, Save sends it next and Close and a switch ask for it.
//
// A load that a new connection overtook (its answer is dropped) is asked for again once the
// connection is made, while the dialog is open, so the page never stays on a load that will not
// come. Label saves and deletes follow the document's rule: only under the connection the
// document was read under.
//
// The footer's second line belongs to the error above it: an error comes with its own notice (a
// refused save's way out) or with none, so an earlier notice never reads as this error's outcome.
#include <utility>

#include "app/adding.hpp"
#include "app/handlers.hpp"
#include "app/outcome.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"
#include "settings/document_sections.hpp"
#include "settings/label_editor.hpp"

namespace quillet {

namespace {

void set_companion_error(SettingsState& settings, SettingsErrorCause cause, std::string_view prefix,
                         const std::string& error) {
    // These come with the load's own notice ("Loaded revision {}"), which they leave in place.
    if (!settings.error) {
        settings.error = std::string(prefix) + error;
        settings.error_cause = cause;
    }
}

// A save that went out and whose answer never came because the connection went.
std::string save_not_confirmed_text() {
    return std::string(
        tr("Save not confirmed: the connection to the daemon was lost; Reload shows "
           "what the daemon kept"));
}

// A save whose SetConfig never went out: the daemon has its document as before.
std::string save_not_sent_text() {
    return std::string(
        tr("Save not sent: the connection to the daemon was lost; the edits are kept"));
}

// Whether the SetConfig of a save's answer went out (or may have).
bool set_config_sent(const msg::ConfigSaved& answer) {
    return answer.set_config_called &&
           (answer.revision.ok() || !is_not_sent(answer.revision.error()));
}

void open_settings(App& app) {
    open_dialog(app, DialogKind::Settings);
}

Task reload(App& app) {
    Task load = load_daemon_config(app);
    return Task::batch({std::move(load), load_disks(app)});
}

DiscardPrompt prompt_to(DiscardPrompt::Then then, std::string server = {}) {
    DiscardPrompt prompt;
    prompt.then = then;
    prompt.server = std::move(server);
    return prompt;
}

// Holds `then` behind the question while any tab holds edits; true when it may go ahead now.
bool go_ahead_or_ask(App& app, DiscardPrompt prompt) {
    if (!has_unsaved_edits(app.settings)) {
        return true;
    }
    // With a save on its way the edits it sends are the daemon's to apply: the question says so,
    // unless more was typed since, which is the user's to keep or discard.
    prompt.saving = app.settings.work.save_in_flight && !edited_since_save(app.settings) &&
                    !label_edited_since_save(app.settings);
    app.settings.discard_prompt = std::move(prompt);
    return false;
}

// Opens the dialog and loads the document, unless edits are held (the dialog was left some way
// that kept them): then the dialog shows them and asks before the load replaces them.
Task open_settings_and_load(App& app) {
    open_settings(app);
    if (!go_ahead_or_ask(app, prompt_to(DiscardPrompt::Then::Reload))) {
        return Task::none();
    }
    return load_daemon_config(app);
}

}  // namespace

void set_settings_error(SettingsState& settings, std::string error, std::string notice) {
    settings.error = std::move(error);
    settings.error_cause.reset();
    settings.notice = std::move(notice);
}

void set_settings_error(SettingsState& settings, SettingsErrorCause cause, std::string error) {
    set_settings_error(settings, std::move(error));
    settings.error_cause = cause;
}

// A status load's answer ends the error that an earlier load of the same status left; other
// errors (a refused save, a validation message) stay until dealt with.
void clear_settings_error(SettingsState& settings, SettingsErrorCause cause) {
    if (settings.error && settings.error_cause == cause) {
        settings.error.reset();
        settings.error_cause.reset();
    }
}

Task request_close_dialog(App& app) {
    if (app.settings.discard_prompt) {
        // Escape (or the close control) while the question is shown leaves it: keep editing.
        app.settings.discard_prompt.reset();
        return Task::none();
    }
    if (app.dialog == DialogKind::Settings &&
        !go_ahead_or_ask(app, prompt_to(DiscardPrompt::Then::Close))) {
        return Task::none();
    }
    close_dialog(app);
    offer_next_dropped(app);
    return Task::none();
}

Task request_server_switch(App& app, const std::string& name) {
    if (!go_ahead_or_ask(app, prompt_to(DiscardPrompt::Then::SwitchServer, name))) {
        // The question is asked where the edits are, which the user may still save.
        open_dialog(app, DialogKind::Settings);
        return Task::none();
    }
    return connect_server_profile(app, name);
}

Task load_daemon_config(App& app) {
    SettingsState& settings = app.settings;
    settings.work.busy = true;
    settings.error.reset();
    settings.notice.clear();
    ++app.config_generation;
    app.work.config_read.reset();  // halves of an earlier load
    app.work.config_status.reset();
    app.settings.work.config_load_in_flight = false;
    app.settings.work.save_in_flight = false;  // its answer carries an older generation now
    settings.saving.reset();
    settings.loading = false;
    if (!connected_now(app)) {
        settings.document_epoch.reset();
        settings.work.busy = false;
        report_not_connected(settings);
        return Task::none();
    }
    app.settings.work.config_load_in_flight = true;
    settings.loading = true;
    return load_daemon_config_task(*app.client, app.config_generation);
}

Task on_config_loaded(App& app, msg::ConfigLoaded&& loaded) {
    if (loaded.generation != app.config_generation) {
        return Task::none();
    }
    const std::uint64_t epoch = loaded.epoch;
    if (!loaded.config.ok()) {
        return on_config_read(
            app, msg::ConfigRead{loaded.generation, std::move(loaded.config), fail(""), epoch});
    }
    // The document is read into the forms on the pool, while the load's other answers may still
    // be on their way; the page stays busy until both are in.
    return Task::perform("read_daemon_config", [loaded = std::move(loaded), epoch]() mutable {
        Result<DocumentForms> forms = read_document_forms(loaded.config->toml);
        return Message{Message::ConfigRead{loaded.generation, std::move(loaded.config),
                                           std::move(forms), epoch}};
    });
}

namespace {

// Applies the load once its document was read and its other three answers came.
Task apply_config_load(App& app) {
    if (!app.work.config_read || !app.work.config_status) {
        return Task::none();
    }
    msg::ConfigRead read = std::move(*app.work.config_read);
    msg::ConfigStatusLoaded status = std::move(*app.work.config_status);
    app.work.config_read.reset();
    app.work.config_status.reset();
    SettingsState& settings = app.settings;
    settings.work.busy = false;
    settings.loading = false;
    settings.document_unreadable = false;
    app.settings.work.config_load_in_flight = false;
    if (!read.config.ok()) {
        set_settings_error(settings, read.config.error());
        settings.document_epoch.reset();
    } else if (GetConfigResponse& config = *read.config; read.forms.ok()) {
        install_document_forms(settings, std::move(*read.forms), std::move(config.toml),
                               config.revision, std::move(config.env_locked));
        settings.another_daemon = false;
        // The document belongs to the connection its load was started under.
        settings.document_epoch = read.epoch;
        settings.notice = "Loaded revision " + std::to_string(config.revision);
    } else {
        settings.document_epoch.reset();
        settings.document_unreadable = true;
        set_settings_error(settings, read.forms.error());
    }
    Task follow = Task::none();
    if (status.labels.ok()) {
        replace_labels(settings, std::move(*status.labels));
        follow = follow_label_list(app);
    } else {
        set_companion_error(settings, SettingsErrorCause::LabelList,
                            "labels: ", status.labels.error());
    }
    if (status.auto_add.ok()) {
        settings.auto_add_status = std::move(*status.auto_add);
    } else {
        set_companion_error(settings, SettingsErrorCause::AutoAddStatus,
                            "autoadd: ", status.auto_add.error());
    }
    if (status.hooks.ok()) {
        settings.hook_pending = status.hooks->pending;
        settings.hook_runs = std::move(status.hooks->runs);
    } else {
        set_companion_error(settings, SettingsErrorCause::HookStatus,
                            "hooks: ", status.hooks.error());
    }
    return follow;
}

}  // namespace

Task on_config_read(App& app, msg::ConfigRead&& read) {
    if (read.generation != app.config_generation) {
        return Task::none();
    }
    app.work.config_read = std::move(read);
    return apply_config_load(app);
}

Task on_config_status_loaded(App& app, msg::ConfigStatusLoaded&& status) {
    if (status.generation != app.config_generation) {
        return Task::none();
    }
    app.work.config_status = std::move(status);
    return apply_config_load(app);
}

Task save_daemon_config(App& app) {
    SettingsState& settings = app.settings;
    if (!begin_settings_call(app)) {
        return Task::none();
    }
    // Without a document read under this connection the save would replace the daemon's whole
    // configuration with one it may never have held.
    if (!settings_document_saveable(app)) {
        refuse_unloaded_document(settings);
        return Task::none();
    }
    // What is sent is the forms as they stand now; the printing works on that copy.
    key_added_rows(settings);
    ConfigPrintJob job = config_print_job(settings);
    settings.saving = DocumentSave{job.forms, false};
    app.settings.work.save_in_flight = true;
    settings.notice.clear();  // an earlier outcome is not this save's
    const std::uint64_t generation = app.config_generation;
    std::optional<WriteGuard> guard;
    if (app.client) {
        guard.emplace(*app.client, WriteRule::AfterEachWrite);
    }
    return Task::perform("print_daemon_config", [job = std::move(job), generation, guard] {
        // The daemon is confirmed while the document is printed and checked: SetConfig leaves
        // once both are done, on a confirmation that is still fresh.
        if (guard) {
            guard->confirm_ahead();
        }
        return Message{Message::ConfigPrinted{generation, print_config_document(job), guard}};
    });
}

Task on_config_printed(App& app, msg::ConfigPrinted&& printed) {
    SettingsState& settings = app.settings;
    if (printed.generation != app.config_generation || !settings.saving) {
        return Task::none();
    }
    if (!printed.document.ok()) {
        settings.saving.reset();
        app.settings.work.save_in_flight = false;
        stop_settings_call(settings, printed.document.error());
        return Task::none();
    }
    if (!connected_now(app)) {
        settings.saving.reset();
        app.settings.work.save_in_flight = false;
        stop_settings_call(settings, "Not connected");
        return Task::none();
    }
    settings.saving->sent = true;
    return save_daemon_config_task(*app.client, std::move(*printed.document), settings.revision,
                                   app.config_generation, std::move(printed.guard));
}

// Whether a failed call may have reached the daemon all the same: the connection went while the
// call was on its way.
bool outcome_unknown(std::string_view error) {
    return error.starts_with("Unavailable") || error.starts_with("DeadlineExceeded");
}

// The connection went before the save's confirmation answered.
bool unconfirmed_for_a_lost_connection(std::string_view error) {
    return error.starts_with(kUnconfirmedPrefix) &&
           outcome_unknown(error.substr(kUnconfirmedPrefix.size()));
}

Task on_config_saved(App& app, msg::ConfigSaved&& result) {
    if (result.generation != app.config_generation) {
        return result.revision.ok() ? Task::none() : on_write_refused(app, result.revision.error());
    }
    SettingsState& settings = app.settings;
    settings.work.busy = false;
    app.settings.work.save_in_flight = false;
    const std::optional<DocumentSave> save = std::move(settings.saving);
    settings.saving.reset();
    if (!result.revision.ok()) {
        const std::string& error = result.revision.error();
        if (outcome_unknown(error) || unconfirmed_for_a_lost_connection(error)) {
            if (set_config_sent(result)) {
                set_settings_error(settings, SettingsErrorCause::UnconfirmedSave,
                                   save_not_confirmed_text());
            } else {
                set_settings_error(settings, save_not_sent_text());
            }
            return Task::none();
        }
        if (is_not_sent(error)) {
            // One line for one outcome: it was not sent, and why.
            set_settings_error(settings, SettingsErrorCause::UnsentWrite,
                               write_failure_text(tr("Save"), error));
        } else {
            set_settings_error(settings, error, "Save failed; Reload re-reads the live document");
        }
        return on_write_refused(app, error);
    }
    settings.revision = *result.revision;
    settings.document = std::move(result.document);
    if (save && save->forms) {
        mark_sections_saved(settings, *save->forms);
    }
    settings.error.reset();
    settings.notice = "Saved revision " + std::to_string(settings.revision);
    std::vector<Task> tasks;
    tasks.push_back(refresh_torrents(app, app.page_offset.value_or(0)));
    if (app.client) {
        tasks.push_back(load_labels_task(*app.client));
    }
    return Task::batch(std::move(tasks));
}

void report_cut_work(App& app, const msg::ConfigSaved& late) {
    SettingsState& settings = app.settings;
    // The connection ended while the save was on its way, which said "not confirmed"; its answer
    // tells whether the SetConfig went out at all.
    if (late.generation == app.config_generation && !set_config_sent(late) && settings.error &&
        settings.error_cause == SettingsErrorCause::UnconfirmedSave) {
        settings.error = save_not_sent_text();
        settings.error_cause.reset();
    }
}

void settings_connection_ended(App& app, const SettingsWork& ended) {
    SettingsState& settings = app.settings;
    // A document that went out and whose answer will not come: the daemon may have kept it or
    // not, and only a load can tell.
    if (settings.saving && settings.saving->sent) {
        set_settings_error(settings, SettingsErrorCause::UnconfirmedSave,
                           save_not_confirmed_text());
    }
    settings.saving.reset();
    // A load on its way is asked for again once the connection is made: the forms keep taking
    // no typing until it is applied.
    settings.loading = ended.config_load_in_flight;
}

Task load_settings_for_connection(App& app) {
    // A document of an earlier connection, or edits typed meanwhile, stay until the user
    // reloads: only a page that has no document of its own (a load cut by the change, one
    // refused while there was no connection) loads it now.
    if (app.dialog != DialogKind::Settings || !app.client || app.settings.document_epoch ||
        has_unsaved_edits(app.settings)) {
        app.settings.loading = false;
        return Task::none();
    }
    return load_daemon_config(app);
}

Task load_disks(App& app) {
    return app.client ? load_disks_task(*app.client) : Task::none();
}

Task load_notification_status(App& app) {
    return app.client ? load_notification_status_task(*app.client) : Task::none();
}

Task load_rss_status(App& app) {
    return app.client ? load_rss_status_task(*app.client) : Task::none();
}

Task select_settings_section(App& app, SettingsSection section) {
    app.settings.section = section;
    app.settings.notice.clear();
    switch (section) {
        case SettingsSection::Notifications:
            return load_notification_status(app);
        case SettingsSection::Storage:
            return load_disks(app);
        case SettingsSection::Rss:
            return load_rss_status(app);
        default:
            return Task::none();
    }
}

Task handle(App& app, msg::OpenSettings&&) {
    return open_settings_and_load(app);
}

Task handle(App& app, msg::OpenSchedulerSettings&&) {
    app.settings.section = SettingsSection::Scheduler;
    return open_settings_and_load(app);
}

Task handle(App& app, msg::OpenStorageSettings&&) {
    app.settings.section = SettingsSection::Storage;
    Task load = open_settings_and_load(app);
    return Task::batch({std::move(load), load_disks(app)});
}

Task handle(App& app, msg::ReloadConfigClicked&&) {
    if (!go_ahead_or_ask(app, prompt_to(DiscardPrompt::Then::Reload))) {
        return Task::none();
    }
    return reload(app);
}

Task handle(App& app, msg::DiscardPromptAnswered&& message) {
    SettingsState& settings = app.settings;
    if (!settings.discard_prompt) {
        return Task::none();
    }
    const DiscardPrompt prompt = std::move(*settings.discard_prompt);
    settings.discard_prompt.reset();
    if (!message.discard) {
        return Task::none();
    }
    // Another label in the editor replaces only the label editor's typing.
    if (prompt.then == DiscardPrompt::Then::SelectLabel) {
        select_label(settings, prompt.label);
        return Task::none();
    }
    if (prompt.then == DiscardPrompt::Then::NewLabel) {
        new_label(settings);
        return Task::none();
    }
    if (!prompt.saving) {
        discard_edits(settings);
    }
    switch (prompt.then) {
        case DiscardPrompt::Then::Reload:
            return reload(app);
        case DiscardPrompt::Then::Close:
            close_dialog(app);
            return Task::none();
        case DiscardPrompt::Then::SwitchServer:
            return connect_server_profile(app, prompt.server);
        case DiscardPrompt::Then::OpenDialog:
            open_dialog(app, prompt.dialog);
            return Task::none();
        case DiscardPrompt::Then::SelectLabel:
        case DiscardPrompt::Then::NewLabel:
            break;
    }
    return Task::none();
}

Task handle(App& app, msg::SaveConfigClicked&&) {
    return save_daemon_config(app);
}

Task handle(App& app, msg::ConfigLoaded&& message) {
    return on_config_loaded(app, std::move(message));
}

Task handle(App& app, msg::ConfigSaved&& message) {
    return on_config_saved(app, std::move(message));
}

Task handle(App& app, msg::ConfigRead&& message) {
    return on_config_read(app, std::move(message));
}

Task handle(App& app, msg::ConfigStatusLoaded&& message) {
    return on_config_status_loaded(app, std::move(message));
}

Task handle(App& app, msg::ConfigPrinted&& message) {
    return on_config_printed(app, std::move(message));
}

Task handle(App& app, msg::SettingsSectionSelected&& message) {
    return select_settings_section(app, message.section);
}

Task handle(App& app, msg::RssStatusLoaded&& message) {
    if (message.feeds.ok()) {
        app.settings.rss_status = std::move(*message.feeds);
        clear_settings_error(app.settings, SettingsErrorCause::RssStatus);
    } else {
        set_settings_error(app.settings, SettingsErrorCause::RssStatus,
                           "rss: " + message.feeds.error());
    }
    return Task::none();
}

Task handle(App& app, msg::NotificationStatusLoaded&& message) {
    if (message.status.ok()) {
        app.settings.notify_status =
            NotifyStatus{message.status->pending, message.status->dead, message.status->channels};
        clear_settings_error(app.settings, SettingsErrorCause::NotificationStatus);
    } else {
        set_settings_error(app.settings, SettingsErrorCause::NotificationStatus,
                           "Notifications: " + message.status.error());
    }
    return Task::none();
}

Task handle(App& app, msg::DisksLoaded&& message) {
    if (message.disks.ok()) {
        app.settings.disks = *message.disks;
        app.disks = std::move(*message.disks);
        clear_settings_error(app.settings, SettingsErrorCause::DiskList);
    } else if (!app.settings.error) {
        set_settings_error(app.settings, SettingsErrorCause::DiskList,
                           "storage: " + message.disks.error());
    }
    return Task::none();
}

}  // namespace quillet
