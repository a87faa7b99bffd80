// Labels: the label editor's selection, form and delete question, saving and deleting, reloading
// the list, and labelling the selection from the set-label dialog.
//
// A label save or delete holds the settings page's busy flag until its own result arrives; a
// list reload does not. Every change that can alter the rows' label names or the label counts
// queries the torrent page again and reloads the list. A label filter naming a label the daemon
// no longer has (deleted here, or missing from a reloaded list, which a delete answered "not
// found" asks for) is dropped and the list starts again from its first row, so no empty list
// shows under a filter that nothing in the sidebar highlights.
#include <algorithm>
#include <optional>
#include <utility>

#include "app/activity.hpp"
#include "app/handlers.hpp"
#include "app/outcome.hpp"
#include "app/set_label.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/client/binding.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"
#include "settings/label_editor.hpp"

namespace quillet {

namespace {

Task reload_labels_and_page(App& app) {
    return Task::batch({reload_labels(app), refresh_torrents(app, app.page_offset.value_or(0))});
}

bool is_not_found(const std::string& error) {
    return error.rfind("NotFound: ", 0) == 0;
}

// Drops the label filter when it names that label, and queries the list from its first row.
Task drop_label_filter(App& app, std::string_view name) {
    if (app.label_filter.empty() || app.label_filter != name) {
        return Task::none();
    }
    app.label_filter.clear();
    app.scroll_y = 0;
    return refresh_torrents(app, 0);
}

}  // namespace

Task follow_label_list(App& app) {
    const std::vector<LabelRow>& labels = app.settings.labels;
    const bool filter_listed = std::any_of(labels.begin(), labels.end(), [&](const LabelRow& row) {
        return row.label.name == app.label_filter;
    });
    return filter_listed ? Task::none() : drop_label_filter(app, app.label_filter);
}

Task reload_labels(App& app) {
    return app.client ? load_labels_task(*app.client) : Task::none();
}

Task handle(App& app, msg::LabelSelected&& message) {
    SettingsState& settings = app.settings;
    const bool listed =
        std::any_of(settings.labels.begin(), settings.labels.end(),
                    [&](const LabelRow& row) { return row.label.name == message.name; });
    if (listed && label_edits_unsaved(settings)) {
        DiscardPrompt prompt;
        prompt.then = DiscardPrompt::Then::SelectLabel;
        prompt.label = std::move(message.name);
        settings.discard_prompt = std::move(prompt);
        return Task::none();
    }
    select_label(settings, message.name);
    return Task::none();
}

Task handle(App& app, msg::NewLabelClicked&&) {
    if (label_edits_unsaved(app.settings)) {
        DiscardPrompt prompt;
        prompt.then = DiscardPrompt::Then::NewLabel;
        app.settings.discard_prompt = std::move(prompt);
        return Task::none();
    }
    new_label(app.settings);
    return Task::none();
}

Task handle(App& app, msg::LabelFieldChanged&& message) {
    SettingsState& settings = app.settings;
    // A new label's name is what its save on its way creates: it cannot change meanwhile.
    if (label_field_is_name(message.field) && settings.creating_label && settings.work.label_sent) {
        return Task::none();
    }
    set_label_field(settings.label_form, message.field, std::move(message.text));
    return Task::none();
}

Task handle(App& app, msg::DeleteLabelClicked&&) {
    app.settings.confirm_delete_label = true;
    return Task::none();
}

Task handle(App& app, msg::DeleteLabelCancelled&&) {
    app.settings.confirm_delete_label = false;
    return Task::none();
}

Task handle(App& app, msg::SaveLabelClicked&&) {
    SettingsState& settings = app.settings;
    if (settings.work.busy) {
        return Task::none();
    }
    // The form's own faults are shown before the connection's.
    Result<Label> label = label_from_form(settings.label_form);
    if (!label.ok()) {
        set_settings_error(settings, label.error());
        return Task::none();
    }
    const bool create = settings.creating_label || !settings.selected_label;
    if (create) {
        for (const LabelRow& row : settings.labels) {
            if (row.label.name == label->name) {
                set_settings_error(settings, "A label named " + label->name + " already exists");
                return Task::none();
            }
        }
    }
    if (!begin_settings_call(app)) {
        return Task::none();
    }
    // The form was filled from another connection's list: the daemon may be another process
    // now, whose label this would overwrite with what the user saw of the old one.
    if (!settings_document_saveable(app)) {
        refuse_unloaded_document(settings);
        return Task::none();
    }
    const LabelRow* selected = selected_label_entry(settings);
    const std::uint32_t count = selected ? selected->torrent_count : 0;
    app.settings.work.save_in_flight = true;
    settings.notice.clear();  // an earlier outcome is not this save's
    // What is sent is the form as it stands now; the answer marks only that as stored.
    settings.work.label_sent = settings.label_form;
    return save_label_task(*app.client, std::move(label).value(), create, count);
}

Task handle(App& app, msg::LabelSaved&& message) {
    SettingsState& settings = app.settings;
    settings.work.busy = false;
    app.settings.work.save_in_flight = false;
    const std::optional<LabelForm> sent = std::exchange(settings.work.label_sent, std::nullopt);
    if (!message.label.ok()) {
        if (is_not_sent(message.label.error())) {
            set_settings_error(settings, SettingsErrorCause::UnsentWrite,
                               write_failure_text(tr("Save label"), message.label.error()));
            return on_write_refused(app, message.label.error());
        }
        set_settings_error(settings, message.label.error());
        // The label was deleted elsewhere meanwhile: the list follows the daemon's, and what
        // was typed for it stays in the editor as a new label.
        if (is_not_found(message.label.error())) {
            if (sent && !settings.creating_label && settings.selected_label) {
                keep_as_new_label(settings);
                const std::string& gone = message.label.error();
                set_settings_error(
                    settings,
                    tr_fmt("{}; your typing is kept as a new label: Save creates it", {gone}));
            }
            return reload_labels(app);
        }
        return on_write_refused(app, message.label.error());
    }
    const Label& label = *message.label;
    settings.notice = "Saved label " + label.name;
    upsert_label(settings, label, message.torrent_count, sent ? &*sent : nullptr);
    return reload_labels_and_page(app);
}

Task handle(App& app, msg::DeleteLabelConfirmed&&) {
    SettingsState& settings = app.settings;
    if (!settings.selected_label || !begin_settings_call(app)) {
        return Task::none();
    }
    if (!settings_document_saveable(app)) {
        refuse_unloaded_document(settings);
        return Task::none();
    }
    // The question named the label's assignments as the list showed them: the delete goes only
    // while the daemon counts the same.
    const LabelRow* selected = selected_label_entry(settings);
    return delete_label_task(*app.client, *settings.selected_label,
                             selected ? std::optional(selected->torrent_count) : std::nullopt);
}

Task handle(App& app, msg::LabelDeleted&& message) {
    SettingsState& settings = app.settings;
    settings.work.busy = false;
    if (!message.deleted.ok() && message.deleted.error() == kNotAsShownError) {
        // Not deleted: the daemon counts other assignments than the question named. The list
        // read again asks the question again with its count.
        set_settings_error(settings, std::string(tr("Label not deleted: its assignments "
                                                    "changed; the question now names them")));
        settings.confirm_delete_label = true;
        return reload_labels(app);
    }
    if (!message.deleted.ok() && is_not_sent(message.deleted.error())) {
        set_settings_error(settings, SettingsErrorCause::UnsentWrite,
                           write_failure_text(tr("Delete label"), message.deleted.error()));
        return on_write_refused(app, message.deleted.error());
    }
    if (!message.deleted.ok()) {
        set_settings_error(settings, message.deleted.error());
        // The label may be gone already: the daemon's list tells, and drops a filter on it.
        if (is_not_found(message.deleted.error())) {
            return reload_labels(app);
        }
        return Task::none();
    }
    // A daemon that no longer had the label deleted nothing: say so and show its current list
    // rather than reporting a deletion.
    if (!message.deleted->removed) {
        set_settings_error(settings, tr_fmt("Label {} not found", {message.name}));
        settings.confirm_delete_label = false;
        return reload_labels(app);
    }
    forget_label(settings, message.name);
    settings.notice = "Deleted label " + message.name + "; cleared " +
                      std::to_string(message.deleted->cleared_assignments) + " assignment(s)";
    if (app.label_filter == message.name) {
        return Task::batch({reload_labels(app), drop_label_filter(app, message.name)});
    }
    return reload_labels_and_page(app);
}

Task handle(App& app, msg::LabelsLoaded&& message) {
    if (!message.labels.ok()) {
        if (failure_is_the_connections(app, message.labels.error())) {
            return Task::none();
        }
        set_notice(app, "Cannot load labels: " + message.labels.error());
        return Task::none();
    }
    replace_labels(app.settings, std::move(message.labels).value());
    // A label list that failed to come with the document's last load has come now.
    clear_settings_error(app.settings, SettingsErrorCause::LabelList);
    return follow_label_list(app);
}

std::optional<std::string> marked_label(const App& app) {
    std::optional<std::string> shared =
        app.selected_rows.empty() ? std::string() : app.selected_rows.begin()->second.label;
    for (const auto& [id, row] : app.selected_rows) {
        if (row.label != *shared) {
            return std::nullopt;
        }
    }
    return shared;
}

Task handle(App& app, msg::AssignLabelClicked&& message) {
    close_dialog(app);
    if (!app.client || app.selected_ids.empty()) {
        return Task::none();
    }
    // The set holds the ids in ascending order.
    std::vector<std::uint64_t> ids(app.selected_ids.begin(), app.selected_ids.end());
    set_lasting_notice(app, "Assigning label to " + std::to_string(ids.size()) + " torrent(s)...");
    return assign_label_task(*app.client, std::move(ids), message.label.value_or(std::string()));
}

void report_cut_work(App& app, const msg::LabelAssigned& late) {
    if (late.errors.empty()) {
        return;
    }
    set_notice(app, not_done_text("label", "Label update failed: ", late.asked, late.errors));
    record_not_done_events(app.activity, "label", late.errors, app.selected_rows,
                           app.platform().wall_now());
}

Task handle(App& app, msg::LabelAssigned&& message) {
    if (message.errors.empty()) {
        set_notice(app, "Label applied to " + std::to_string(message.asked) + " torrent(s)");
    } else {
        report_cut_work(app, message);
    }
    return Task::batch({refresh_torrents(app, app.page_offset.value_or(0)), reload_labels(app)});
}

}  // namespace quillet
