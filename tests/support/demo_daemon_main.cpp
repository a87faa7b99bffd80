// quillet-demo-daemon: serves demo torrents on loopback over TLS for trying the client by hand.
//
//   quillet-demo-daemon --torrents N --dir DIR [--write-gui-config PATH] [--changing]
//
// Listens on 127.0.0.1 (a free port), writes its CA certificate to DIR/ca.pem, optionally writes
// a gui.toml at PATH (mode 0600, parent folders created) with one active profile for itself, pin
// included, and the theme, accent and language of a gui.toml already there, then prints the
// URL, the API token, the CA's fingerprint and the CA file (that last line once all is written)
// and serves until it gets SIGINT or SIGTERM. Its download folder is DIR/downloads, and it
// reports the filesystem that folder lies on as its disk, with the space free there now. With
// --changing, the active torrents' rates, progress and peers change every second, as a busy
// daemon's do.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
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

// A mount point of /proc/self/mountinfo with its octal escapes (a blank is \040) undone.
std::string unescaped_mount(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The filesystem the folder lies on, as a daemon reports it: the mount point that holds it
// (the longest one in /proc/self/mountinfo), its type and its space as statvfs gives it now.
quillet::v1::GetDisksResponse disks_of(const std::filesystem::path& folder,
                                       std::uint32_t torrents) {
    std::error_code error;
    const std::string path = std::filesystem::canonical(folder, error).string();
    quillet::v1::Disk disk;
    disk.set_mount("/");
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    std::size_t longest = 0;
    while (std::getline(mounts, line)) {
        // id parent major:minor root mount-point options [optional...] - type source options
        std::istringstream fields(line);
        std::string id, parent, device, root, mount;
        fields >> id >> parent >> device >> root >> mount;
        mount = unescaped_mount(mount);
        const bool holds =
            path == mount || mount == "/" || (path.starts_with(mount) && path[mount.size()] == '/');
        if (!holds || mount.size() < longest) {
            continue;
        }
        std::string word, type, source;
        while (fields >> word && word != "-") {
        }
        fields >> type >> source;
        longest = mount.size();
        disk.set_mount(mount);
        disk.set_fs(type);
        disk.set_device(source);
    }
    struct statvfs space {};
    if (::statvfs(path.c_str(), &space) == 0) {
        const std::uint64_t unit = space.f_frsize;
        disk.set_total_bytes(space.f_blocks * unit);
        disk.set_free_bytes(space.f_bavail * unit);
        disk.set_used_bytes((space.f_blocks - space.f_bfree) * unit);
    }
    disk.set_torrents(torrents);
    quillet::v1::GetDisksResponse response;
    response.set_total_free_bytes(disk.free_bytes());
    *response.add_disks() = std::move(disk);
    return response;
}

// The demo's own profile in a gui.toml at the path, keeping the theme, accent and language that
// the user chose in an earlier run (nothing else of the file is kept).
quillet::Result<void> write_gui_config(const std::filesystem::path& path,
                                       quillet::ServerProfile demo) {
    quillet::GuiConfig config;
    if (auto earlier = quillet::load_gui_config(path.string()); earlier.ok()) {
        config.theme = earlier->theme;
        config.accent = earlier->accent;
        config.lang = earlier->lang;
    }
    quillet::upsert_profile(config, std::move(demo));
    return quillet::save_gui_config(config, path.string());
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

    std::error_code error;
    const std::filesystem::path downloads = std::filesystem::absolute(dir / "downloads");
    std::filesystem::create_directories(downloads, error);
    const auto demo_torrents = static_cast<std::uint32_t>(torrents);
    // The status's free space is the disk's, so the Servers dialog reads what the Storage tab does.
    const auto report_disks = [&] {
        const quillet::v1::GetDisksResponse disks = disks_of(downloads, demo_torrents);
        daemon.set_canned("GetDisks", disks);
        daemon.with_state([&](quillet::testing::DaemonState& s) {
            s.status.set_free_space_bytes(disks.total_free_bytes());
        });
    };
    report_disks();
    std::string toml_path = downloads.string();
    for (std::size_t at = 0; (at = toml_path.find_first_of("\\\"", at)) != std::string::npos;
         at += 2) {
        toml_path.insert(at, 1, '\\');
    }
    daemon.set_config("download_dir = \"" + toml_path + "\"\n", 1);

    const std::filesystem::path ca_path = std::filesystem::absolute(dir / "ca.pem");
    const std::string& ca_pem = quillet::testing::test_certificates().ca.certificate_pem();
    auto fingerprint = quillet::pem_fingerprint(ca_pem);
    if (error || !write_private_file(ca_path, ca_pem) || !fingerprint.ok()) {
        std::cerr << "Error: cannot write " << ca_path.string() << "\n";
        return 1;
    }

    if (!gui_config.empty()) {
        if (auto saved = write_gui_config(
                gui_config, {"demo", daemon.url(), ca_path.string(), daemon.token(), *fingerprint});
            !saved) {
            std::cerr << "Error: " << saved.error() << "\n";
            return 1;
        }
    }

    std::cout << "URL: " << daemon.url() << "\n"
              << "Token: " << daemon.token() << "\n"
              << "CA fingerprint: " << *fingerprint << "\n"
              << "CA file: " << ca_path.string() << std::endl;

    std::atomic<bool> stop = false;
    std::thread changer;
    if (changing) {
        changer = std::thread([&] { keep_changing(daemon, stop); });
    }
    // The free space is reported anew every few seconds, as a daemon's disk report follows it.
    const timespec refresh{5, 0};
    while (sigtimedwait(&signals, nullptr, &refresh) < 0) {
        report_disks();
    }
    stop = true;
    if (changer.joinable()) {
        changer.join();
    }
    return 0;
}
