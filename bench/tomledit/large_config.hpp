// Daemon configurations with every section: a 2,000-line one (200 watch dirs, 200 feeds), one of
// about 3 MB and one with 5,000 watch directories, shared by the benchmarks of the document layer
// and of the settings editor.
#pragma once

#include <string>

namespace quillet::bench {

constexpr int kWatchDirs = 200;
constexpr int kFeeds = 200;
constexpr int kHooks = 25;
constexpr int kWebhooks = 20;
constexpr int kZones = 16;

// The document below with `watch_dirs` watch directories and `feeds` feeds; with `thresholds`
// every watch directory has a free-space threshold (written with digit separators).
inline std::string large_document(int watch_dirs, int feeds, bool thresholds);

inline std::string large_document() {
    return large_document(kWatchDirs, kFeeds, false);
}

// About 3 MB: the same sections with 19,500 watch directories and 19,500 feeds.
inline std::string three_megabyte_document() {
    return large_document(19500, 19500, true);
}

// A watch-directory list of 5,000 rows in an otherwise ordinary document.
inline std::string five_thousand_watch_dirs() {
    return large_document(5000, kFeeds, true);
}

inline std::string large_document(int watch_dirs, int feeds, bool thresholds) {
    std::string t =
        "# Quillet daemon configuration\n\n"
        "data_dir = \"/var/lib/quillet\"\ndownload_dir = \"/srv/downloads\"\n"
        "bind = \"0.0.0.0:50051\" # all interfaces\ntoken_file = \"/etc/quillet/token\"\n\n"
        "[session]\ndownload_rate_limit = 0 # unlimited\nupload_rate_limit = 1048576\n"
        "active_downloads = 5\nactive_seeds = 10\nactive_limit = 20\nseed_mode = false\n\n"
        "[queue]\nenabled = true\n\n"
        "# proxy and port mapping\n[network]\nproxy_type = \"none\"\nproxy_host = \"\"\n"
        "proxy_port = 0\nproxy_username = \"\"\nproxy_password = \"\"\nencryption = \"enabled\"\n"
        "proxy_peer_connections = false\nupnp = true\nnatpmp = true\n\n"
        "[scheduler]\nenabled = true\ntimezone = \"Europe/Budapest\"\ndownload_rate_limit = 100\n"
        "upload_rate_limit = 50\npause_seeding = true\nweek = [\n";
    for (int day = 0; day < 7; ++day)
        t += "  \"ggggggggyyyyyyyyrrrrrrrr\", # day\n";
    t += "]\n\n[notify]\nenabled = true\ndigest_events = 10\ndigest_window_secs = 30\n"
         "timezone = \"UTC\"\n\n";
    for (int i = 0; i < kWebhooks; ++i) {
        t += "[[notify.webhook]]\nurl = \"https://hooks.example/" + std::to_string(i) +
             "\"\nevents = [\"added\", \"finished\"]\nenabled = true\ntimeout_ms = 5000\n\n";
    }
    t += "[diskguard]\nenabled = true\nmin_free_bytes = 1073741824\nmargin_bytes = 0\n"
         "poll_secs = 30\non_low = \"reject\"\nrequire_space_for_torrent = false\n\n";
    for (int i = 0; i < kZones; ++i) {
        t +=
            "[[diskguard.zone]]\npath = \"/mnt/disk" + std::to_string(i) + "\"\nlabel = \"tv\"\n\n";
    }
    for (int i = 0; i < kHooks; ++i) {
        t += "[[hook]]\nevent = \"finished\"\ncommand = \"/usr/bin/notify\"\n"
             "args = [\"{id}\", \"{name}\"]\ntimeout_secs = 60\n\n";
    }
    t += "# watch directories\n";
    for (int i = 0; i < watch_dirs; ++i) {
        t += "[[autoadd]]\npath = \"/srv/watch/" + std::to_string(i) + "\"\nenabled = true # on\n" +
             (thresholds ? "min_free_bytes = 1_000_000\n\n" : "\n");
    }
    t += "# the feeds the daemon polls\n[rss]\nenabled = true\npoll_secs = 900\n\n";
    for (int i = 0; i < feeds; ++i) {
        t += "[[rss.feed]]\nurl = \"https://feeds.example/" + std::to_string(i) +
             "\"\nfilter = \"1080p\"\n\n";
    }
    return t;
}

}  // namespace quillet::bench
