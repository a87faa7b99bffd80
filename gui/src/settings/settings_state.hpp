// SettingsState: the settings dialog's state inside the application state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "settings/core_form.hpp"
#include "settings/hooks_form.hpp"
#include "settings/notify_form.hpp"
#include "settings/rss_form.hpp"
#include "settings/scheduler_form.hpp"
#include "settings/settings_fields.hpp"
#include "settings/shared_rows.hpp"
#include "settings/storage_form.hpp"
#include "settings/watch_dirs_form.hpp"
#include "types/records.hpp"
#include "types/versioned.hpp"

namespace quillet {

// The label editor's nine texts, indexed by LabelField.
struct LabelForm {
    std::string texts[9];

    bool operator==(const LabelForm&) const = default;
};

// The notification counters of the daemon.
struct NotifyStatus {
    std::uint32_t pending = 0;
    std::uint32_t dead = 0;
    std::uint32_t channels = 0;
    bool operator==(const NotifyStatus&) const = default;
};

// The page's record of the last finished import.
struct ImportResult {
    std::vector<std::string> warnings;
    std::uint32_t added = 0;
    std::uint32_t skipped = 0;
    std::uint32_t failed = 0;
    std::vector<std::string> failures;  // "{}: {}" lines of the failed outcomes
};

// What waits for the user's answer to "Discard unsaved changes?": the action that would replace
// the edits, held until the user discards them or keeps editing.
struct DiscardPrompt {
    // SelectLabel and NewLabel replace only the label editor's form; the others every tab's.
    enum class Then : std::uint8_t {
        Reload,
        Close,
        SwitchServer,
        OpenDialog,
        SelectLabel,
        NewLabel
    };
    Then then = Then::Reload;
    std::string server;  // the profile to connect to, for SwitchServer
    // The dialog that waits to open in Settings' place, for OpenDialog.
    DialogKind dialog = DialogKind::Settings;
    // Asked while a save is on its way: the edits are the daemon's to apply, so going ahead
    // leaves them as they are rather than throwing them away.
    bool saving = false;
    std::string label;  // the label to put into the editor, for SelectLabel

    bool operator==(const DiscardPrompt&) const = default;
};

// The seven document sections' forms as one value: what a load read from a document, or what a
// save sends.
struct DocumentForms {
    CoreForm core;
    SharedRows<WatchDirRow> watch_dirs;
    SharedRows<HookRow> hooks;
    SchedulerForm scheduler;
    NotifyForm notify;
    StorageForm storage;
    RssForm rss;

    bool operator==(const DocumentForms&) const = default;
};

// The form of one type inside DocumentForms (every section's form has a type of its own).
template <class Form>
Form& form_in(DocumentForms& forms) {
    if constexpr (std::is_same_v<Form, CoreForm>) {
        return forms.core;
    } else if constexpr (std::is_same_v<Form, SharedRows<WatchDirRow>>) {
        return forms.watch_dirs;
    } else if constexpr (std::is_same_v<Form, SharedRows<HookRow>>) {
        return forms.hooks;
    } else if constexpr (std::is_same_v<Form, SchedulerForm>) {
        return forms.scheduler;
    } else if constexpr (std::is_same_v<Form, NotifyForm>) {
        return forms.notify;
    } else if constexpr (std::is_same_v<Form, StorageForm>) {
        return forms.storage;
    } else {
        static_assert(std::is_same_v<Form, RssForm>);
        return forms.rss;
    }
}
template <class Form>
const Form& form_in(const DocumentForms& forms) {
    return form_in<Form>(const_cast<DocumentForms&>(forms));
}

// A document save on its way: the forms it sends, as they stood when Save was pressed (edits
// made since are not in it), and whether the document has gone out to the daemon (before that
// it is being printed here).
struct DocumentSave {
    std::shared_ptr<const DocumentForms> forms;
    bool sent = false;
};

// A feed preview: what was asked for and what the daemon answered.
struct RssPreview {
    std::optional<std::pair<std::string, std::string>> target;  // URL and filter
    std::optional<PreviewRssFeedResponse> feed;
    std::optional<std::string> error;
    bool loading = false;
};

// What the settings page has on its way with the current connection and what it was shown of
// that daemon process: a new connection replaces the whole value (with App's ConnectionWork), so
// no busy mark waits for an answer that will be dropped and no preview of another process stays.
struct SettingsWork {
    bool busy = false;  // a configuration load or save, a scan, a label save or delete runs
    // A configuration load was started and its answer has not been applied.
    bool config_load_in_flight = false;
    // A configuration or label save is on its way: its edits are not thrown away meanwhile.
    bool save_in_flight = false;
    // A label save on its way from the label editor: the form as it stood when Save was pressed,
    // while the editor still holds that label (giving it another label or a new one drops it).
    std::optional<LabelForm> label_sent;
    // Work in progress shown in the page's status line while no notice of its own stands there
    // ("Scanning watch directories..."); its answer's outcome replaces it.
    std::string progress;
    RssPreview rss_preview;
    std::optional<ImportPreviewResponse> import_preview;
    std::optional<ImportDirs> import_previewed_dirs;  // what import_preview was read from
    std::optional<ImportResult> import_outcome;
    std::optional<std::string> import_error;
    bool import_previewing = false;
    bool import_running = false;
};

// Errors of the page's error line that a later answer ends: a status read beside the document
// whose load failed (that status's next answer ends it), and a save whose outcome the lost
// connection left unknown (its late answer tells whether it went out).
enum class SettingsErrorCause : std::uint8_t {
    LabelList,
    AutoAddStatus,
    HookStatus,
    RssStatus,
    NotificationStatus,
    DiskList,
    UnconfirmedSave,
    // A write that was not sent because the connection or the daemon changed; it says on its own
    // line all that the unsaveable line would.
    UnsentWrite,
};

// Created with its defaults at start-up; changed only by the update step. Each document section
// keeps its edited form, which the views show and the messages change, and the form as last
// loaded or saved, against which the unsaved-changes mark compares.
struct SettingsState {
    // Document and page state.
    SettingsSection section = SettingsSection::Connection;
    std::string document;                 // as last received or accepted; never edited in place
    std::uint64_t revision = 0;           // revision of document
    std::vector<std::string> env_locked;  // keys the daemon's environment overrides
    std::string notice;                   // the page's status line; empty means none
    std::optional<std::string> error;     // the page's error line
    // What put the error line up, when a later answer of the same kind is to take it down; none
    // for every other error, which stays until dealt with. Set with each text of the line.
    std::optional<SettingsErrorCause> error_cause;
    // The connection epoch `document` was read under, set by a successful load and cleared by a
    // failed one. A save starts only while it is the current epoch: after a reconnect, a server
    // switch or a failed load the document may not be the daemon's, and sending it would replace
    // the daemon's whole configuration.
    std::optional<std::uint64_t> document_epoch;
    // The last load brought a document that the forms cannot read: loading it again brings the
    // same, so only an edit on the daemon's side mends it.
    bool document_unreadable = false;
    std::optional<DiscardPrompt> discard_prompt;  // the question shown in the footer
    // An action needed the daemon while there was no connection: the status line says "Not
    // connected" until a connection is made.
    bool not_connected = false;
    // Another daemon was found behind the server while the page held a document of the one
    // before: the footer says so and that Reload loads the new daemon's, until a load succeeds
    // or the user connects somewhere.
    bool another_daemon = false;
    // What lives with the current connection; see SettingsWork.
    SettingsWork work;
    std::optional<DocumentSave> saving;  // the document save on its way
    // A load of the document is on its way (asked for, or being read into the forms): the forms
    // take no typing until it is applied, so that it never replaces what was typed.
    bool loading = false;
    // Rows added to a list have no document row yet; a save names each of them by a key of its
    // own (from this count), by which its answer finds the row again.
    std::size_t added_row_keys = 0;

    // The document sections, edited and as last loaded or saved.
    CoreForm core;
    CoreForm core_loaded;
    SharedRows<WatchDirRow> watch_dirs;
    SharedRows<WatchDirRow> watch_dirs_loaded;
    SharedRows<HookRow> hooks;
    SharedRows<HookRow> hooks_loaded;
    SchedulerForm scheduler;
    SchedulerForm scheduler_loaded;
    NotifyForm notify;
    NotifyForm notify_loaded;
    StorageForm storage;
    StorageForm storage_loaded;
    RssForm rss;
    RssForm rss_loaded;

    // The label editor.
    LabelForm label_form;
    LabelForm label_form_loaded;
    Versioned<std::vector<LabelRow>> labels;  // sorted by name
    std::optional<std::string> selected_label;
    bool creating_label = false;
    bool confirm_delete_label = false;

    // Row selections of the lists.
    std::optional<std::uint64_t> selected_watch_dir;
    std::optional<std::uint64_t> selected_hook;
    std::optional<std::uint64_t> selected_webhook;
    std::optional<std::uint64_t> selected_telegram;
    std::optional<std::uint64_t> selected_zone;
    std::optional<std::uint64_t> selected_feed;

    // The daemon's live status shown by several sections.
    std::vector<WatchDirStatusRow> auto_add_status;
    std::vector<HookRunRow> hook_runs;
    std::uint32_t hook_pending = 0;
    std::optional<NotifyStatus> notify_status;
    std::vector<DiskRow> disks;
    std::vector<RssFeed> rss_status;

    // The Import page.
    std::string import_state_dir;
    std::string import_plugin_dir;
};

}  // namespace quillet
