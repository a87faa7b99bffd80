// The Hooks tab's form: the row edits, the event names and the texts of the list and its runs.
#include "settings/hooks_form.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet {
namespace {

// Turns hook rows and hook runs into the texts the Hooks tab shows, and maps event names to
// HookEvent values and back. Both directions go through this one table, indexed by the enum's
// numeric value, so its order must follow HookEvent. A row's three texts are read and set through
// field_index. An event kept from loading takes precedence over the row's event until
// set_hook_event clears it.
constexpr std::string_view kEventNames[] = {"added", "finished", "removed",
                                            "error", "disk_low", "disk_ok"};

// Clamps to the last of the three slots, so a selector past Args lands on the time-out and cannot
// index outside the array.
std::size_t field_index(HookField field) {
    return std::min<std::size_t>(static_cast<std::size_t>(field), 2);
}

// The event as the list shows it: a kept value as loaded, else the chosen name.
std::string event_text(const HookRow& row) {
    return row.kept_event ? row.kept_event->shown : std::string(hook_event_name(row.event));
}

}  // namespace

// An unknown name and "added" both give Added, so a caller that must tell them apart asks
// is_known_hook_event first, as the row loader does.
HookEvent hook_event_index(std::string_view name) {
    const std::string_view trimmed = trim_whitespace(name);
    if (trimmed == "complete") {
        return HookEvent::Finished;
    }
    const auto* found = std::find(std::begin(kEventNames), std::end(kEventNames), trimmed);
    return found != std::end(kEventNames) ? static_cast<HookEvent>(found - std::begin(kEventNames))
                                          : HookEvent::Added;
}

// Must accept the same names as hook_event_index, the alias "complete" included; a name missing
// here would be loaded as a kept value.
bool is_known_hook_event(std::string_view name) {
    const std::string_view trimmed = trim_whitespace(name);
    return trimmed == "complete" || std::find(std::begin(kEventNames), std::end(kEventNames),
                                              trimmed) != std::end(kEventNames);
}

std::string_view hook_event_name(HookEvent event) {
    const auto index = static_cast<std::size_t>(event);
    return index < std::size(kEventNames) ? kEventNames[index] : kEventNames[0];
}

void set_hook_field(HookRow& row, HookField field, std::string text) {
    row.texts[field_index(field)] = std::move(text);
}

const std::string& hook_field_text(const HookRow& row, HookField field) {
    return row.texts[field_index(field)];
}

void set_hook_event(HookRow& row, HookEvent event) {
    row.event = event;
    // Without this reset the list and the writer would go on using the kept value and ignore the
    // pick.
    row.kept_event.reset();
}

std::string_view hook_field_caption(HookField field) {
    switch (field) {
        case HookField::Command:
            return tr("Command");
        case HookField::Args:
            return tr("Arguments (whitespace separated)");
        default:
            return tr("Timeout (seconds)");
    }
}

std::string hook_title(const HookRow& row) {
    const std::string& command = hook_field_text(row, HookField::Command);
    // "/opt/bin/done.sh" gives "done.sh"; a command ending in "/" leaves nothing and shows as "(no
    // command)".
    const std::size_t slash = command.rfind('/');
    std::string title = slash == std::string::npos ? command : command.substr(slash + 1);
    return title.empty() ? std::string(tr("(no command)")) : title;
}

std::string hook_subtitle(const HookRow& row) {
    return event_text(row) + " \u00b7 " +
           (row.enabled ? hook_field_text(row, HookField::TimeoutSecs) + "s"
                        : std::string(tr("disabled")));
}

std::string hook_run_outcome(const HookRunRow& run) {
    // The time-out is tested first, so the exit code shows only for a run that neither timed out
    // nor succeeded.
    return run.timed_out   ? "timeout"
           : run.succeeded ? "ok"
                           : "exit " + std::to_string(run.exit_code);
}

std::string hook_run_text(const HookRunRow& run) {
    return run.event + " \u00b7 " + run.torrent_name + " \u00b7 " + hook_run_outcome(run) +
           " \u00b7 " + std::to_string(run.duration_ms) + " ms";
}

std::string hook_run_output(const HookRunRow& run) {
    const std::string& text = !run.stderr.empty() ? run.stderr : run.stdout;
    std::string line = text.substr(0, text.find('\n'));
    // A shorter line means a newline was found, so only the "\r" of a "\r\n" pair is dropped:
    // "ok\r\nmore" gives "ok".
    if (line.size() < text.size() && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace quillet
