// Counting and telling what a loop over torrents did not do.
#include "app/outcome.hpp"

#include <charconv>

#include "quillet/client/binding.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet {

namespace {

// Failures named one by one in the status line; more are counted.
constexpr std::size_t kFailuresNamed = 3;

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty()) {
            joined += separator;
        }
        joined += text;
    }
    return joined;
}

}  // namespace

// Splits "42: some error" into the id 42 and the error text. Nothing comes back when the text does
// not begin with an id, which count_outcome takes as a failure of the whole task.
std::optional<FailedTorrent> parse_torrent_failure(std::string_view failure) {
    const std::size_t colon = failure.find(": ");
    if (colon == 0 || colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t id = 0;
    const auto [end, code] = std::from_chars(failure.data(), failure.data() + colon, id);
    // The number must reach right up to the colon, so "NotFound: x" and "12a: x" are rejected, as
    // is an id too large for 64 bits.
    if (code != std::errc() || end != failure.data() + colon) {
        return std::nullopt;
    }
    return FailedTorrent{id, failure.substr(colon + 2)};
}

// Each failure with an id stands for one torrent, and what remains of the asked number counts as
// done: 5 asked with 2 such failures gives 3 done.
LoopOutcome count_outcome(std::size_t asked, const std::vector<std::string>& failures) {
    LoopOutcome outcome;
    std::size_t counted = 0;
    for (const std::string& failure : failures) {
        const std::optional<FailedTorrent> failed = parse_torrent_failure(failure);
        if (!failed) {
            // The whole task failed before or instead of its calls.
            outcome = LoopOutcome{};
            (is_not_sent(failure) ? outcome.not_sent : outcome.failed) = asked;
            // Counts gathered from earlier failures were just dropped, and all the asked torrents
            // went to a single total. Done stays at its default, and the failures after this one
            // are not read.
            outcome.another_daemon = failure == kDaemonChangedError;
            outcome.unconfirmed = failure.starts_with(kUnconfirmedPrefix) ? asked : 0;
            return outcome;
        }
        // A torrent counts either as not sent or as failed, never both; the tallies below only add
        // the reason.
        ++(is_not_sent(failed->error) ? outcome.not_sent : outcome.failed);
        outcome.not_shown += failed->error == kNotAsShownError ? 1 : 0;
        outcome.unconfirmed += failed->error.starts_with(kUnconfirmedPrefix) ? 1 : 0;
        // One such failure is enough to set this for the whole loop, and later failures do not
        // clear it.
        outcome.another_daemon = outcome.another_daemon || failed->error == kDaemonChangedError;
        ++counted;
    }
    // More failures than torrents asked gives 0 rather than a wrapped-around number.
    outcome.done = asked > counted ? asked - counted : 0;
    return outcome;
}

std::string not_done_text(std::string_view word, std::string_view failed_prefix, std::size_t asked,
                          const std::vector<std::string>& failures) {
    const LoopOutcome outcome = count_outcome(asked, failures);
    // Up to three failures are quoted in full, but only if every one was really sent; a single
    // unsent one switches to the counted form. Four failures out of ten asked with the word
    // "label" read "label: 6 done, 4 failed".
    if (outcome.not_sent == 0 && failures.size() <= kFailuresNamed) {
        return std::string(failed_prefix) + join(failures, "; ");
    }
    std::vector<std::string> parts;
    if (outcome.done > 0) {
        parts.push_back(std::to_string(outcome.done) + " done");
    }
    if (outcome.failed > 0) {
        parts.push_back(std::to_string(outcome.failed) + " failed");
    }
    if (outcome.not_shown > 0) {
        parts.push_back(std::to_string(outcome.not_shown) +
                        " not sent (not on the daemon as shown)");
    }
    if (outcome.unconfirmed > 0) {
        parts.push_back(std::to_string(outcome.unconfirmed) + " not sent (not confirmed)");
    }
    // The two reasons already listed are taken out of the unsent total, so no torrent is told
    // twice: 4 unsent, 1 not as shown and 1 unconfirmed leave 2 here. The comparison also keeps
    // the subtraction from going below zero.
    if (outcome.not_sent > outcome.not_shown + outcome.unconfirmed) {
        parts.push_back(std::to_string(outcome.not_sent - outcome.not_shown - outcome.unconfirmed) +
                        (outcome.another_daemon ? " not sent (another daemon answers)"
                                                : " not sent (the connection changed)"));
    }
    return std::string(word) + ": " + join(parts, ", ");
}

// Each known reason for not sending gets its own sentence, so the user can tell that nothing was
// changed from a write that was sent and failed.
std::string write_failure_text(std::string_view action, std::string_view error) {
    const std::string named(action);
    if (error == kDaemonChangedError) {
        return tr_fmt("{}: not sent: another daemon answers", {named});
    }
    if (error == kNotAsShownError) {
        return tr_fmt("{}: not sent: the daemon no longer holds it as shown", {named});
    }
    if (error == kNotSentError) {
        return tr_fmt("{}: not sent: the connection to the daemon changed", {named});
    }
    // This error carries its cause after the prefix, so it is matched by its start, and only the
    // cause is shown.
    if (error.starts_with(kUnconfirmedPrefix)) {
        return tr_fmt("{}: not sent: the daemon could not be confirmed: {}",
                      {named, std::string(error.substr(kUnconfirmedPrefix.size()))});
    }
    return tr_fmt("{} failed: {}", {named, std::string(error)});
}

}  // namespace quillet
