// The real program run from outside: dead listeners, Xvfb, gui.toml, the trace, closing.
#include "program_probe.hpp"

#include <QProcessEnvironment>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "config/gui_config.hpp"
#include "end_with_parent.hpp"
#include "eventually.hpp"
#include "quillet/protocol/fingerprint.hpp"

namespace quillet::testing {

namespace {

// Keeps a little over what any failure message needs; a program that writes without end to
// standard error cannot fill the memory of the test that reads it.
constexpr std::size_t kKeptErrorsBytes = 256 * 1024;
// A trace line is short; a longer line is no trace line, and its text is not held for parsing.
constexpr std::size_t kLongestTraceLineBytes = 4096;

// The child is killed when the test or benchmark ends, however it ends.
void end_with_this_process(QProcess& process) {
    process.setChildProcessModifier([parent = ::getpid()] { end_with_parent(parent); });
}

// The same, and the child leads a process group of its own, so that what it forks without
// starting another program (a copy of itself that is stuck) can be ended with it.
void end_as_group_with_this_process(QProcess& process) {
    process.setChildProcessModifier([parent = ::getpid()] {
        ::setpgid(0, 0);
        end_with_parent(parent);
    });
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// The mapped top-level windows titled "Quillet" on the display's first screen, leaving out the
// toolkit's own small helper windows of that title: the main window is mapped a moment after the
// program has shown it, and a close request sent before that would go to a window that ignores it.
std::vector<xcb_window_t> program_windows(xcb_connection_t* connection) {
    std::vector<xcb_window_t> found;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (!tree) {
        return found;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
        const bool window_sized = geometry && geometry->width >= 100 && geometry->height >= 100;
        std::free(geometry);
        if (!viewable || !window_sized) {
            continue;
        }
        xcb_get_property_reply_t* title =
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr);
        if (title) {
            const std::string text(static_cast<const char*>(xcb_get_property_value(title)),
                                   static_cast<std::size_t>(xcb_get_property_value_length(title)));
            if (text.find("Quillet") != std::string::npos) {
                found.push_back(children[i]);
            }
        }
        std::free(title);
    }
    std::free(tree);
    return found;
}

}  // namespace

DeadListener::DeadListener(Kind kind) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("dead listener: cannot bind");
    }
    port_ = ntohs(address.sin_port);
    // A backlog of 0 leaves room for one connection; the fillers take it, and every later SYN
    // is dropped.
    if (::listen(listener_, kind == Kind::kFullQueue ? 0 : 64) != 0) {
        throw std::runtime_error("dead listener: cannot listen");
    }
    if (kind == Kind::kFullQueue) {
        for (int i = 0; i < 2; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in target = loopback(port_);
            (void)::connect(filler, reinterpret_cast<sockaddr*>(&target), sizeof target);
            fillers_.push_back(filler);
        }
        // The first filler's handshake completes on loopback at once; give it the moment it needs.
        QThread::msleep(50);
    }
}

DeadListener::~DeadListener() {
    for (int filler : fillers_) {
        ::close(filler);
    }
    ::close(listener_);
}

std::string DeadListener::url() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

VirtualDisplay::VirtualDisplay() {
    // Xvfb picks a free display number and writes it on the descriptor named.
    xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
    end_with_this_process(xvfb_);
    xvfb_.start(QStringLiteral("Xvfb"),
                {"-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp"});
    if (!xvfb_.waitForStarted(10000)) {
        return;
    }
    QByteArray out;
    eventually([&] { return out.contains('\n') || xvfb_.state() != QProcess::Running; },
               [&] {
                   xvfb_.waitForReadyRead(200);
                   out += xvfb_.readAllStandardOutput();
               },
               std::chrono::seconds(20));
    const QByteArray number = out.trimmed();
    if (!number.isEmpty()) {
        name_.assign(1, ':');
        name_.append(number.constData(), static_cast<std::size_t>(number.size()));
    }
}

VirtualDisplay::~VirtualDisplay() {
    if (xvfb_.state() != QProcess::NotRunning) {
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(5000)) {
            xvfb_.kill();
            xvfb_.waitForFinished();
        }
    }
}

void write_program_config(const TempDir& home, const std::string& ca_file,
                          const std::vector<ProbeServer>& servers, const std::string& active) {
    const auto fingerprint = pem_fingerprint(read_file(ca_file));
    if (!fingerprint.ok()) {
        throw std::runtime_error("program config: " + fingerprint.error());
    }
    GuiConfig config;
    for (const ProbeServer& server : servers) {
        config.profiles.push_back(
            ServerProfile{server.name, server.url, ca_file, "test-token", *fingerprint});
    }
    if (!active.empty()) {
        config.active = active;
    }
    const auto saved = save_gui_config(config, (home.path() / "quillet" / "gui.toml").string());
    if (!saved.ok()) {
        throw std::runtime_error("program config: " + saved.error());
    }
}

ProgramRun::ProgramRun(const std::string& program, const TempDir& home, const std::string& display,
                       const std::vector<std::string>& arguments)
    : display_(display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home.path().string()));
    environment.insert("QUILLET_BUGSINK_DSN", "");
    environment.insert("QUILLET_LANG", "en");
    environment.insert("QUILLET_STARTUP_TRACE", "1");
    // A session-bus address where nothing listens, so that connecting fails at once. With no
    // address at all, the toolkit's accessibility bridge has the D-Bus library fork a helper to
    // start a bus; in a sanitizer build that child can hang for ever on an allocator lock that
    // another thread held at the fork, and the program waits for it before its window shows.
    environment.insert(
        "DBUS_SESSION_BUS_ADDRESS",
        QString::fromStdString("unix:path=" + (home.path() / "no-session-bus").string()));
    if (display.empty()) {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", QString::fromStdString(display));
        // In a sanitizer build: the X keyboard library passes strndup a length past the end of
        // a name it reads, which the strict string checks report although strndup stops at the
        // name's end. That is the library's habit, not ours.
        const QString sanitizer = environment.value("ASAN_OPTIONS");
        if (!sanitizer.isEmpty()) {
            environment.insert("ASAN_OPTIONS", sanitizer + ":strict_string_checks=0");
        }
    }
    process_.setProcessEnvironment(environment);
    end_as_group_with_this_process(process_);
    // The trace comes on standard error: waiting for reading wakes as soon as a line is in.
    process_.setReadChannel(QProcess::StandardError);
    QStringList listed;
    for (const std::string& argument : arguments) {
        listed.push_back(QString::fromStdString(argument));
    }
    process_.start(QString::fromStdString(program), listed);
}

ProgramRun::~ProgramRun() {
    if (process_.state() != QProcess::NotRunning) {
        // The whole group while its leader is not yet reaped, so the id is still the group's.
        if (const auto group = static_cast<pid_t>(process_.processId()); group > 0) {
            ::kill(-group, SIGKILL);
        }
        process_.kill();
        process_.waitForFinished(10000);
    }
}

void ProgramRun::read_errors() {
    const QByteArray read = process_.readAllStandardError();
    if (read.isEmpty()) {
        return;
    }
    const std::string text = read.toStdString();
    errors_ += text;
    if (errors_.size() > kKeptErrorsBytes) {
        errors_.erase(0, errors_.size() - kKeptErrorsBytes);
    }
    // "quillet startup: <stage> at=<ms> +<ms>", one line per stage.
    static const std::string kPrefix = "quillet startup: ";
    partial_line_ += text;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = partial_line_.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        const std::string line = partial_line_.substr(start, end - start);
        start = end + 1;
        const std::size_t at = line.rfind(" at=");
        const std::size_t plus = line.rfind(" +");
        if (line.rfind(kPrefix, 0) != 0 || at == std::string::npos || plus == std::string::npos ||
            at < kPrefix.size()) {
            continue;
        }
        stages_.emplace(line.substr(kPrefix.size(), at - kPrefix.size()),
                        std::strtod(line.c_str() + plus + 2, nullptr));
    }
    partial_line_.erase(0, start);
    if (partial_line_.size() > kLongestTraceLineBytes) {
        partial_line_.clear();
    }
}

std::optional<double> ProgramRun::wait_for_stage(const std::string& stage,
                                                 std::chrono::milliseconds limit) {
    std::optional<double> at;
    eventually(
        [&] {
            read_errors();
            if (auto found = stages_.find(stage); found != stages_.end()) {
                at = found->second;
                return true;
            }
            return process_.state() == QProcess::NotRunning;
        },
        [&] { process_.waitForReadyRead(50); }, limit);
    return at;
}

bool ProgramRun::close_window(std::chrono::milliseconds limit) {
    xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    std::vector<xcb_window_t> windows;
    eventually(
        [&] {
            windows = program_windows(connection);
            return !windows.empty();
        },
        ShortSleep{}, limit);
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t delete_window = atom(connection, "WM_DELETE_WINDOW");
    close_requested_.start();
    for (xcb_window_t window : windows) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = delete_window;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
    }
    // One round trip before letting go: the server has then carried out the request. The X
    // server ends a client whose socket it finds shut down without reading what is still
    // queued on it, so a request flushed just before the disconnect is now and then lost (a
    // window manager keeps its connection for its whole life, so its requests never are).
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return !windows.empty();
}

ProgramRun::Closed ProgramRun::close_and_wait(std::chrono::milliseconds limit) {
    Closed closed;
    if (!close_window(limit)) {
        return closed;
    }
    closed.status = wait_for_exit(limit);
    closed.ms_after_request = static_cast<double>(close_requested_.nsecsElapsed()) / 1e6;
    return closed;
}

int ProgramRun::wait_for_exit(std::chrono::milliseconds limit) {
    // Standard error is drained as it comes, so a chatty end can never block the program.
    eventually([&] { return process_.state() == QProcess::NotRunning; },
               [&] {
                   process_.waitForFinished(20);
                   read_errors();
               },
               limit);
    read_errors();
    if (process_.state() != QProcess::NotRunning || process_.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process_.exitCode();
}

}  // namespace quillet::testing
