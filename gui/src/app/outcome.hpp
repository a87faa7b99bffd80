// What a loop over torrents (a bulk action, a queue move, a label assignment) did and did not do,
// from the failure texts its task gives ("{id}: {error}", one per torrent that was not done).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// One failure text taken apart: the torrent and why it was not done.
struct FailedTorrent {
    std::uint64_t id = 0;
    std::string_view error;
};

// The torrent and the reason of a failure text; none for a text without a leading id (a failure
// of the whole task).
std::optional<FailedTorrent> parse_torrent_failure(std::string_view failure);

// How many of the torrents asked for were done, failed at the daemon, or were not sent because
// the connection changed first. A failure of the whole task counts for every torrent.
struct LoopOutcome {
    std::size_t done = 0;
    std::size_t failed = 0;
    std::size_t not_sent = 0;
    // Of those not sent, the torrents not found on the daemon as the window showed them.
    std::size_t not_shown = 0;
    // Of those not sent, the torrents whose confirmation failed.
    std::size_t unconfirmed = 0;
    // Another daemon answered at the connection's address: the rest was not sent for that.
    bool another_daemon = false;
};
LoopOutcome count_outcome(std::size_t asked, const std::vector<std::string>& failures);

// The status text of a loop that did not do everything: up to three failures of a connection
// that held are named ("{prefix}{failures joined with "; "}"); otherwise the counts,
// "{word}: 2 done, 1 failed, 4 not sent (the connection changed)", whose torrents the activity
// log names; "(another daemon answers)" when one did, "(not confirmed)" for torrents whose
// confirmation failed.
std::string not_done_text(std::string_view word, std::string_view failed_prefix, std::size_t asked,
                          const std::vector<std::string>& failures);

// The text of one write that did not do what `action` (a translated name, "Recheck") asked:
// "{action} failed: {error}" when the daemon refused it, or, when it never reached a daemon,
// "{action}: not sent: {why}" with why it was held back (another daemon answers, the connection
// changed, the daemon no longer holds it as shown, or the confirmation's own error).
std::string write_failure_text(std::string_view action, std::string_view error);

}  // namespace quillet
