// The native choosers on a real display: a virtual X server of this test's own, driven with
// synthetic key presses. A chooser that was answered is gone from the screen, and the
// "BitTorrent" filter admits the extension in any case. Skipped where Xvfb or GTK is missing.
#include <gtest/gtest.h>

// The project's headers come before Xlib's, whose macros (Status, None, Bool) would clash.
#include "end_with_parent.hpp"
#include "eventually.hpp"
#include "platform/file_chooser.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillet {
namespace {

using namespace std::chrono_literals;

// How long the chooser may take to show (loading GTK under the sanitizers is slow).
constexpr auto kShowWait = 60s;
// The issue this guards: a dialog that was answered stayed on the screen, frozen.
constexpr auto kGoneWait = 1s;

using testing::eventually;
using testing::ShortSleep;

// Errors on this test's own connection (a window that went away under a query) are not
// failures of the program under test.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// On every desktop where a GTK chooser has been used, $XDG_DATA_HOME/recently-used.xbel lists
// the files chosen, and a chooser opens showing those of them that exist. The test's own home
// (every test has one) gets such a list, so that the leak check sees what GTK and GIO do with
// it on every machine, not only where the person running the test has recent files.
void write_recent_files() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(data != nullptr && home != nullptr);
    const std::filesystem::path downloads = std::filesystem::path(home) / "Downloads";
    std::filesystem::create_directories(downloads);
    std::string list = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
)";
    for (const char* name : {"debian.torrent", "notes.txt", "photo.png"}) {
        const std::filesystem::path file = downloads / name;
        std::ofstream(file) << name << '\n';
        list += R"(  <bookmark href="file://)" + file.string() + R"("
      added="2026-01-02T10:00:00Z" modified="2026-01-02T10:00:00Z"
      visited="2026-01-02T10:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="application/octet-stream"/>
        <bookmark:applications>
          <bookmark:application name="quillet" exec="quillet %u"
              modified="2026-01-02T10:00:00Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
)";
    }
    std::filesystem::create_directories(data);
    std::ofstream(std::filesystem::path(data) / "recently-used.xbel") << list << "</xbel>\n";
}

// Xvfb on a free display number, with this process's DISPLAY pointing at it, for the whole run:
// the chooser thread opens its display once per process.
class VirtualDisplay {
  public:
    static VirtualDisplay& instance() {
        static VirtualDisplay* display = new VirtualDisplay;
        return *display;
    }

    // Why the choosers cannot be tried here; empty when they can.
    const std::string& missing() const { return missing_; }
    Display* connection() const { return connection_; }

    // The top-level windows that are mapped and viewable.
    std::vector<Window> shown_windows() const {
        std::vector<Window> shown;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children,
                       &count) == 0) {
            return shown;
        }
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(connection_, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                shown.push_back(children[i]);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return shown;
    }

    // Gives the window the keyboard and presses the keys (a key of a shifted character with
    // Shift held).
    void focus(Window window) const {
        XSetInputFocus(connection_, window, RevertToPointerRoot, CurrentTime);
        XSync(connection_, False);
    }
    void press(KeySym symbol, std::optional<KeySym> modifier = std::nullopt) const {
        const KeyCode code = XKeysymToKeycode(connection_, symbol);
        std::optional<KeyCode> held;
        if (modifier) {
            held = XKeysymToKeycode(connection_, *modifier);
        } else if (XkbKeycodeToKeysym(connection_, code, 0, 0) != symbol) {
            held = XKeysymToKeycode(connection_, XK_Shift_L);
        }
        if (held) {
            XTestFakeKeyEvent(connection_, *held, True, 0);
        }
        XTestFakeKeyEvent(connection_, code, True, 0);
        XTestFakeKeyEvent(connection_, code, False, 0);
        if (held) {
            XTestFakeKeyEvent(connection_, *held, False, 0);
        }
        XSync(connection_, False);
    }

  private:
    VirtualDisplay() {
        if (void* gtk = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL)) {
            ::dlclose(gtk);
        } else {
            missing_ = "GTK 3 is not installed";
            return;
        }
        write_recent_files();
        XInitThreads();
        XSetErrorHandler(ignore_x_error);
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) {
            missing_ = "no pipe";
            return;
        }
        const pid_t parent = ::getpid();
        server_ = ::fork();
        if (server_ == 0) {
            quillet::testing::end_with_parent(parent);
            ::close(pipe_ends[0]);
            const std::string fd = std::to_string(pipe_ends[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1440x900x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe_ends[1]);
        std::string number;
        char c = 0;
        while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(pipe_ends[0]);
        if (number.empty()) {
            missing_ = "Xvfb did not start (is it installed?)";
            return;
        }
        const std::string name = ":" + number;
        ::setenv("DISPLAY", name.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("GTK_USE_PORTAL", "0", 1);
        // No accessibility bus and no desktop services to wait for on a bare server.
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ::setenv("GIO_USE_VFS", "local", 1);
        // No session bus, as on a bare server: the program's own set-up then keeps GTK's
        // settings in memory.
        ::unsetenv("GSETTINGS_BACKEND");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillet-test-bus", 1);
        set_chooser_environment();
        connection_ = XOpenDisplay(name.c_str());
        if (connection_ == nullptr) {
            missing_ = "cannot open " + name;
        }
        std::atexit([] { instance().stop(); });
    }

    void stop() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
            server_ = -1;
        }
    }

    std::string missing_;
    pid_t server_ = -1;
    Display* connection_ = nullptr;
};

struct ChooserOnDisplay : ::testing::Test {
    void SetUp() override {
        if (!VirtualDisplay::instance().missing().empty()) {
            GTEST_SKIP() << VirtualDisplay::instance().missing();
        }
    }
    const VirtualDisplay& screen() const { return VirtualDisplay::instance(); }
};

// What is written on the standard error while the object lives (GTK's own warnings included).
class StandardErrorCapture {
  public:
    StandardErrorCapture() {
        std::fflush(stderr);
        kept_ = ::dup(2);
        std::string name = (std::filesystem::temp_directory_path() / "stderr-XXXXXX").string();
        file_ = ::mkstemp(name.data());
        path_ = name;
        ::dup2(file_, 2);
    }
    ~StandardErrorCapture() {
        std::fflush(stderr);
        ::dup2(kept_, 2);
        ::close(kept_);
        ::close(file_);
        std::filesystem::remove(path_);
    }
    std::string text() const {
        std::fflush(stderr);
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    int kept_ = -1;
    int file_ = -1;
    std::string path_;
};

TEST_F(ChooserOnDisplay, AnAnsweredChooserIsGoneFromTheScreen) {
    // Where no session bus runs, GTK's settings store would warn of every write it cannot make.
    const StandardErrorCapture terminal;
    const struct {
        const char* what;
        bool folder;
        std::function<void(const VirtualDisplay&)> answer;
        std::optional<std::string> path;
    } cases[] = {
        {"file, cancelled", false, [](const VirtualDisplay& s) { s.press(XK_Escape); },
         std::nullopt},
        {"folder, cancelled", true, [](const VirtualDisplay& s) { s.press(XK_Escape); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(screen().shown_windows().empty());
        std::promise<ChooserResult> answered;
        auto answer = answered.get_future();
        const auto deliver = [&answered](ChooserResult result) {
            answered.set_value(std::move(result));
        };
        if (c.folder) {
            open_folder_chooser(deliver);
        } else {
            open_file_chooser("BitTorrent", "torrent", deliver);
        }
        ASSERT_TRUE(
            eventually([&] { return !screen().shown_windows().empty(); }, ShortSleep{}, kShowWait))
            << "no chooser was shown";
        const Window dialog = screen().shown_windows().front();
        screen().focus(dialog);
        c.answer(screen());
        ASSERT_EQ(answer.wait_for(kShowWait), std::future_status::ready) << "no answer";
        const ChooserResult result = answer.get();
        EXPECT_FALSE(result.unavailable);
        EXPECT_EQ(result.path, c.path);
        EXPECT_TRUE(
            eventually([&] { return screen().shown_windows().empty(); }, ShortSleep{}, kGoneWait))
            << "the answered chooser stays on the screen";
    }
    EXPECT_EQ(terminal.text().find("dconf"), std::string::npos) << terminal.text();
}

TEST_F(ChooserOnDisplay, TheTorrentFilterAdmitsTheExtensionInAnyCase) {
    // GTK's own filter, with the pattern the chooser gives it; the chooser thread is idle, so
    // this thread may use GTK for the time being.
    void* gtk = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(gtk, nullptr);
    const auto create =
        reinterpret_cast<decltype(&gtk_file_filter_new)>(::dlsym(gtk, "gtk_file_filter_new"));
    const auto add_pattern = reinterpret_cast<decltype(&gtk_file_filter_add_pattern)>(
        ::dlsym(gtk, "gtk_file_filter_add_pattern"));
    const auto admits =
        reinterpret_cast<decltype(&gtk_file_filter_filter)>(::dlsym(gtk, "gtk_file_filter_filter"));
    const auto sink =
        reinterpret_cast<decltype(&g_object_ref_sink)>(::dlsym(gtk, "g_object_ref_sink"));
    const auto unref = reinterpret_cast<decltype(&g_object_unref)>(::dlsym(gtk, "g_object_unref"));
    ASSERT_TRUE(create && add_pattern && admits && sink && unref);

    GtkFileFilter* filter = create();
    sink(filter);
    add_pattern(filter, extension_glob("torrent").c_str());
    const struct {
        const char* name;
        bool admitted;
    } cases[] = {
        {"a.torrent", true},   {"Upper.TORRENT", true}, {"Mixed.ToRrEnT", true},
        {"x.y.torrent", true}, {"a.torrents", false},   {"a.torrent.txt", false},
        {"atorrent", false},   {"a.tor", false},        {"movie.mkv", false},
    };
    for (const auto& c : cases) {
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = c.name;
        EXPECT_EQ(admits(filter, &info) != FALSE, c.admitted) << c.name;
    }
    unref(filter);
    ::dlclose(gtk);
}

TEST(ExtensionGlob, EveryLetterInBothCases) {
    EXPECT_EQ(extension_glob("torrent"), "*.[tT][oO][rR][rR][eE][nN][tT]");
    EXPECT_EQ(extension_glob("Mp4"), "*.[mM][pP]4");
}

}  // namespace
}  // namespace quillet
