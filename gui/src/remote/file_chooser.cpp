// The chooser thread: it alone initialises GTK and runs the native dialogs, one at a time.
#include "remote/file_chooser.hpp"

#if __has_include(<gtk/gtk.h>)
#include <gtk/gtk.h>
// Without the GTK header the dialog code is left out and the thread still runs, answering each
// request with no path.
#define QUILLET_HAVE_GTK 1
#endif

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quillet {
namespace {

// The filter name and extension are read only when folder is false; a folder request leaves them
// empty.
struct ChooserRequest {
    bool folder = false;
    std::string filter_name;
    std::string extension;
    ChooserAnswer answer;
};

#ifdef QUILLET_HAVE_GTK
// Blocks until the user closes the dialog, and must run on the thread that initialised GTK.
std::optional<std::string> run_dialog(const ChooserRequest& request) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, nullptr,
        request.folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr);
    if (!request.folder) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, request.filter_name.c_str());
        gtk_file_filter_add_pattern(filter, ("*." + request.extension).c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
    }
    std::optional<std::string> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        // The name can be null even after an accept, for a choice without a local path; chosen
        // then stays empty, as on cancel.
        if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            chosen = path;
            g_free(path);
        }
    }
    g_object_unref(chooser);
    return chosen;
}
#endif

// Lives for the whole process; its thread is never joined, as a dialog may be open at exit.
class ChooserThread {
  public:
    static ChooserThread& instance() {
        // Deliberately never deleted, so the detached thread can still use the mutex and queue
        // while the process exits. The static makes concurrent first callers share one instance.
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
        // The members are constructed before this body runs, so the thread finds the queue ready
        // although it is declared further down.
        std::thread([this] { run(); }).detach();
    }

    void run() {
#ifdef QUILLET_HAVE_GTK
        const bool display = gtk_init_check(nullptr, nullptr);
#else
        const bool display = false;
#endif
        for (;;) {
            ChooserRequest request;
            {
                std::unique_lock lock(mutex_);
                // The predicate covers spurious wake-ups and requests queued before the wait
                // began.
                wake_.wait(lock, [this] { return !requests_.empty(); });
                request = std::move(requests_.front());
                requests_.pop_front();
            }
            std::optional<std::string> chosen;
#ifdef QUILLET_HAVE_GTK
            if (display) {
                chosen = run_dialog(request);
            }
#endif
            (void)display;
            // Runs on the chooser thread with the mutex released, so the answer may submit another
            // request without deadlock; the next dialog waits until it returns.
            request.answer(std::move(chosen));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<ChooserRequest> requests_;
};

}  // namespace

void open_file_chooser(std::string filter_name, std::string extension, ChooserAnswer answer) {
    ChooserThread::instance().submit(
        {false, std::move(filter_name), std::move(extension), std::move(answer)});
}

void open_folder_chooser(ChooserAnswer answer) {
    ChooserThread::instance().submit({true, {}, {}, std::move(answer)});
}

}  // namespace quillet
