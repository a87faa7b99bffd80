// The Import page's pure parts.
#include "settings/import_page.hpp"

#include "quillet/base/white_space.hpp"

namespace quillet {

// Supplies the trimmed directories for an import, tells whether the held preview still belongs to
// them, and condenses the daemon's answer into a result for display.
ImportDirs typed_import_dirs(const SettingsState& settings) {
    return ImportDirs{std::string(trim_whitespace(settings.import_state_dir)),
                      std::string(trim_whitespace(settings.import_plugin_dir))};
}

bool import_matches_preview(const SettingsState& settings) {
    // Both optionals are tested before the comparison dereferences one; blanks typed around a path
    // do not invalidate the preview.
    return settings.work.import_preview.has_value() &&
           settings.work.import_previewed_dirs.has_value() &&
           *settings.work.import_previewed_dirs == typed_import_dirs(settings);
}

ImportResult import_result_from(const ImportStateResponse& response) {
    ImportResult result;
    result.added = response.added;
    result.skipped = response.skipped;
    // Copied from the response, not counted from the lines collected below.
    result.failed = response.failed;
    for (const ImportOutcome& outcome : response.outcomes) {
        if (outcome.status == "error") {
            result.failures.push_back(outcome.name + ": " + outcome.detail);
        }
    }
    return result;
}

}  // namespace quillet
