// quillet-demo-daemon: serves demo torrents on loopback over TLS for trying the client by hand.
//
//   quillet-demo-daemon --torrents N --dir DIR [--write-gui-config PATH] [--changing]
//
// Listens on 127.0.0.1 (a free port), writes its CA certificate to DIR/ca.pem, prints the URL,
// the API token and the CA's fingerprint, optionally writes a gui.toml at PATH (mode 0600,
// parent folders created) with one active profile for itself, pin included, and serves until
// it gets SIGINT or SIGTERM. With --changing, the active torrents' rates, progress and peers
// change every second, as a busy daemon's do.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "config/gui_config.hpp"
#include "config/server_profiles.hpp"
#include "quillet/protocol/fingerprint.hpp"
#include "test_daemon.hpp"

namespace {

std::string random_token() {
    std::random_device device;
    std::string token = "demo-";
    for (int i = 0; i < 32; ++i) {
        token.push_back("0123456789abcdef"[device() % 16]);
    }
    return token;
}

bool write_private_file(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
        if (error)
            return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

int usage() {
    std::cerr << "usage: quillet-demo-daemon --torrents N --dir DIR [--write-gui-config PATH] "
                 "[--changing]\n";
    return 2;
}

// Every second, moves each downloading or seeding torrent on: new rates, peers and ETA, and a
// little more progress for the downloads.
void keep_changing(quillet::testing::TestDaemon& daemon, const std::atomic<bool>& stop) {
    std::mt19937_64 random(7);
    while (!stop) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        daemon.with_state([&](quillet::testing::DaemonState& s) {
            for (auto& [id, record] : s.torrents) {
                auto& t = record.torrent;
                if (t.state() != 3 && t.state() != 4) {
                    continue;
                }
                if (t.state() == 3) {
                    t.set_download_rate(random() % 5'000'000);
                    t.set_progress(std::min(0.999f, t.progress() + 0.0001f));
                    t.set_eta_seconds(static_cast<std::uint32_t>(random() % 100'000));
                }
                t.set_upload_rate(random() % 1'000'000);
                t.set_peers(static_cast<std::uint32_t>(random() % 80));
            }
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t torrents = 100;
    std::filesystem::path dir;
    std::filesystem::path gui_config;
    bool changing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--changing") {
            changing = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (arg == "--torrents") {
            char* end = nullptr;
            torrents = std::strtoull(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != 0)
                return usage();
        } else if (arg == "--dir") {
            dir = value;
        } else if (arg == "--write-gui-config") {
            gui_config = value;
        } else {
            return usage();
        }
    }
    if (dir.empty())
        return usage();

    // Signals are taken synchronously below, so that the daemon shuts down cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    quillet::testing::TestDaemon::Options options;
    options.token = random_token();
    options.relay = false;
    quillet::testing::TestDaemon daemon(options);
    daemon.add_demo_torrents(torrents);
    daemon.with_state([](quillet::testing::DaemonState& s) {
        s.stats.set_downloaded_bytes(812ull << 30);
        s.stats.set_uploaded_bytes(1291ull << 30);
        s.stats.set_ratio(1.59f);
        s.stats.set_uptime_secs(3 * 86400 + 5 * 3600 + 17 * 60);
    });
    daemon.set_config("download_dir = \"/srv/torrents\"\n", 1);

    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const std::filesystem::path ca_path = std::filesystem::absolute(dir / "ca.pem");
    const std::string& ca_pem = quillet::testing::test_certificates().ca.certificate_pem();
    auto fingerprint = quillet::pem_fingerprint(ca_pem);
    if (error || !write_private_file(ca_path, ca_pem) || !fingerprint.ok()) {
        std::cerr << "Error: cannot write " << ca_path.string() << "\n";
        return 1;
    }

    std::cout << "URL: " << daemon.url() << "\n"
              << "Token: " << daemon.token() << "\n"
              << "CA fingerprint: " << *fingerprint << "\n"
              << "CA file: " << ca_path.string() << std::endl;

    if (!gui_config.empty()) {
        quillet::GuiConfig config;
        quillet::upsert_profile(config, quillet::ServerProfile{"demo", daemon.url(), ca_path.string(),
                                                               daemon.token(), *fingerprint});
        // The client's own writer: a temporary file renamed into place, so whoever waits for the
        // file never reads half of it.
        if (auto saved = quillet::save_gui_config(config, gui_config.string()); !saved) {
            std::cerr << "Error: " << saved.error() << "\n";
            return 1;
        }
    }

    std::atomic<bool> stop = false;
    std::thread changer;
    if (changing) {
        changer = std::thread([&] { keep_changing(daemon, stop); });
    }
    int received = 0;
    sigwait(&signals, &received);
    stop = true;
    if (changer.joinable()) {
        changer.join();
    }
    return 0;
}
