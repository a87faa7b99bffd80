// The chooser thread: it alone loads and initialises GTK and runs the native dialogs, one at a
// time. GTK is loaded when the first chooser opens, not at start-up: its sixty-odd libraries
// would cost every launch time and memory for a dialog most sessions never open.
#include "platform/file_chooser.hpp"

#if __has_include(<gtk/gtk.h>)
#include <gtk/gtk.h>

#include "quillet/base/shared_library.hpp"
#define QUILLET_HAVE_GTK 1
#endif

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/system_platform.hpp"

namespace quillet {
namespace {

struct ChooserRequest {
    bool folder = false;
    std::string filter_name;
    std::string extension;
    ChooserAnswer answer;
};

#ifdef QUILLET_HAVE_GTK
// Closing a dialog leaves GTK work queued (hiding and destroying its window); this many rounds
// of the main context are far more than that takes, and keep a source that never settles from
// holding the chooser thread.
constexpr int kMaxDrainRounds = 1000;

// The GTK functions the choosers call, looked up in the library once it is loaded.
struct Gtk {
    decltype(&gtk_init_check) init_check = nullptr;
    decltype(&gtk_file_chooser_native_new) file_chooser_native_new = nullptr;
    decltype(&gtk_file_filter_new) file_filter_new = nullptr;
    decltype(&gtk_file_filter_set_name) file_filter_set_name = nullptr;
    decltype(&gtk_file_filter_add_pattern) file_filter_add_pattern = nullptr;
    decltype(&gtk_file_chooser_add_filter) file_chooser_add_filter = nullptr;
    decltype(&gtk_native_dialog_run) native_dialog_run = nullptr;
    decltype(&gtk_file_chooser_get_filename) file_chooser_get_filename = nullptr;
    decltype(&g_free) free = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_main_context_iteration) main_context_iteration = nullptr;
    decltype(&gdk_display_get_default) display_get_default = nullptr;
    decltype(&gdk_display_sync) display_sync = nullptr;
};

// Loads GTK 3 and finds every function; nothing when the library or a function is missing.
// The library stays loaded for the rest of the process, as GTK cannot be unloaded. GLib's and
// GDK's functions are found through GTK, which depends on both.
std::optional<Gtk> load_gtk() {
    SharedLibrary library("libgtk-3.so.0");
    Gtk gtk;
    library.find(gtk.init_check, "gtk_init_check");
    library.find(gtk.file_chooser_native_new, "gtk_file_chooser_native_new");
    library.find(gtk.file_filter_new, "gtk_file_filter_new");
    library.find(gtk.file_filter_set_name, "gtk_file_filter_set_name");
    library.find(gtk.file_filter_add_pattern, "gtk_file_filter_add_pattern");
    library.find(gtk.file_chooser_add_filter, "gtk_file_chooser_add_filter");
    library.find(gtk.native_dialog_run, "gtk_native_dialog_run");
    library.find(gtk.file_chooser_get_filename, "gtk_file_chooser_get_filename");
    library.find(gtk.free, "g_free");
    library.find(gtk.object_unref, "g_object_unref");
    library.find(gtk.main_context_iteration, "g_main_context_iteration");
    library.find(gtk.display_get_default, "gdk_display_get_default");
    library.find(gtk.display_sync, "gdk_display_sync");
    return library.complete() ? std::optional<Gtk>(gtk) : std::nullopt;
}

// Lets GTK finish what closing the dialog queued, then waits until the display server has
// carried it out: without this the closed dialog's window stays on the screen, frozen, until
// the next chooser runs GTK's loop again.
void finish_closing(const Gtk& gtk) {
    for (int round = 0; round < kMaxDrainRounds && gtk.main_context_iteration(nullptr, FALSE);
         ++round) {
    }
    if (GdkDisplay* display = gtk.display_get_default()) {
        gtk.display_sync(display);
    }
}

std::optional<std::string> run_dialog(const Gtk& gtk, const ChooserRequest& request) {
    GtkFileChooserNative* native = gtk.file_chooser_native_new(
        nullptr, nullptr,
        request.folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr);
    // The checked casts of GTK's macros would call into GTK by name; the native chooser is a
    // GtkFileChooser and a GtkNativeDialog by its type.
    auto* chooser = reinterpret_cast<GtkFileChooser*>(native);
    if (!request.folder) {
        GtkFileFilter* filter = gtk.file_filter_new();
        gtk.file_filter_set_name(filter, request.filter_name.c_str());
        gtk.file_filter_add_pattern(filter, extension_glob(request.extension).c_str());
        gtk.file_chooser_add_filter(chooser, filter);  // takes the filter
    }
    std::optional<std::string> chosen;
    if (gtk.native_dialog_run(reinterpret_cast<GtkNativeDialog*>(native)) == GTK_RESPONSE_ACCEPT) {
        if (char* path = gtk.file_chooser_get_filename(chooser)) {
            chosen = path;  // the file system's bytes, whatever their encoding
            gtk.free(path);
        }
    }
    gtk.object_unref(native);
    finish_closing(gtk);
    return chosen;
}
#endif

// Lives for the whole process; its thread is never joined, as a dialog may be open at exit.
class ChooserThread {
  public:
    static ChooserThread& instance() {
        static ChooserThread* thread = new ChooserThread;
        return *thread;
    }

    void submit(ChooserRequest request) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
        }
        wake_.notify_one();
    }

  private:
    ChooserThread() {
        std::thread([this] { run(); }).detach();
    }

    void run() {
#ifdef QUILLET_HAVE_GTK
        const std::optional<Gtk> gtk = load_gtk();
        const bool display = gtk && gtk->init_check(nullptr, nullptr);
#else
        const bool display = false;
#endif
        for (;;) {
            ChooserRequest request;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !requests_.empty(); });
                request = std::move(requests_.front());
                requests_.pop_front();
            }
            ChooserResult result;
            result.unavailable = !display;
#ifdef QUILLET_HAVE_GTK
            if (display) {
                result.path = run_dialog(*gtk, request);
            }
#endif
            request.answer(std::move(result));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<ChooserRequest> requests_;
};

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A D-Bus address value with its %XX escapes undone.
std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            out += static_cast<char>(
                std::strtol(std::string(value.substr(i + 1, 2)).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Whether something accepts connections on the Unix socket (`abstract`: in the abstract
// namespace). A listener too busy to take one now still answers.
bool socket_answers(const std::string& name, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (name.empty() || name.size() + offset >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
                         errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answers;
}

}  // namespace

bool session_bus_answers(const char* address, const char* runtime_dir) {
    if (address == nullptr || *address == '\0') {
        // The D-Bus library's default: the bus of the user's session in the runtime folder.
        return runtime_dir != nullptr && *runtime_dir == '/' &&
               socket_answers(std::string(runtime_dir) + "/bus", false);
    }
    // Addresses are tried in turn; one this check cannot judge (TCP, launchd, a temporary
    // folder) counts as answering, so that only a bus plainly absent changes anything.
    std::string_view rest(address);
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(';'));
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        if (!entry.starts_with("unix:")) {
            if (!entry.empty()) {
                return true;
            }
            continue;
        }
        std::string_view keys = entry.substr(5);
        bool judged = false;
        while (!keys.empty()) {
            const std::string_view pair = keys.substr(0, keys.find(','));
            keys.remove_prefix(std::min(keys.size(), pair.size() + 1));
            if (pair.starts_with("path=") || pair.starts_with("abstract=")) {
                judged = true;
                const bool abstract = pair.starts_with("abstract=");
                if (socket_answers(unescaped(pair.substr(pair.find('=') + 1)), abstract)) {
                    return true;
                }
            }
        }
        if (!judged) {
            return true;
        }
    }
    return false;
}

void set_chooser_environment() {
    if (std::getenv("GSETTINGS_BACKEND") == nullptr &&
        !session_bus_answers(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                             std::getenv("XDG_RUNTIME_DIR"))) {
        set_own_environment_variable("GSETTINGS_BACKEND", "memory");
    }
}

std::string extension_glob(std::string_view extension) {
    std::string glob = "*.";
    for (const char c : extension) {
        if (is_ascii_letter(c)) {
            const char lower = static_cast<char>(c | 0x20);
            const char upper = static_cast<char>(c & ~0x20);
            glob += {'[', lower, upper, ']'};
        } else {
            glob += c;
        }
    }
    return glob;
}

void open_file_chooser(std::string filter_name, std::string extension, ChooserAnswer answer) {
    ChooserThread::instance().submit(
        {false, std::move(filter_name), std::move(extension), std::move(answer)});
}

void open_folder_chooser(ChooserAnswer answer) {
    ChooserThread::instance().submit({true, {}, {}, std::move(answer)});
}

}  // namespace quillet
