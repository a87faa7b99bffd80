// The Qt runtime: thread-pool work, precise timers, choosers, focus and exit.
#include "runtime/qt_runtime.hpp"

#include "platform/file_chooser.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

namespace quillet::view {

struct QtRuntime::Inbox {
    std::mutex mutex;
    QtRuntime* runtime = nullptr;

    void post(Message message) {
        std::lock_guard lock(mutex);
        if (runtime == nullptr) {
            return;
        }
        QtRuntime* target = runtime;
        QMetaObject::invokeMethod(
            target,
            [target, message = std::move(message)]() mutable { target->send(std::move(message)); },
            Qt::QueuedConnection);
    }
};

QtRuntime::QtRuntime(App& app, std::function<void()> sync,
                     std::function<void(const std::string&)> focus)
    : app_(&app),
      sync_(std::move(sync)),
      focus_(std::move(focus)),
      inbox_(std::make_shared<Inbox>()) {
    inbox_->runtime = this;
    pool_.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    pool_.setExpiryTimeout(30000);
}

QtRuntime::~QtRuntime() {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->runtime = nullptr;
    }
    *alive_ = false;
    pool_.waitForDone();
}

void QtRuntime::wait_for_work() {
    pool_.waitForDone();
}

void QtRuntime::send(Message message) {
    ++applied_;
    spawn(app_->update(std::move(message)));
    schedule_sync();
}

void QtRuntime::schedule_sync() {
    if (sync_pending_) {
        return;
    }
    sync_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            sync_pending_ = false;
            if (sync_) {
                sync_();
            }
            for (const std::string& id : std::exchange(focus_after_sync_, {})) {
                if (focus_) {
                    focus_(id);
                }
            }
        },
        Qt::QueuedConnection);
}

void QtRuntime::start_timer(std::chrono::steady_clock::time_point deadline, Message message) {
    using namespace std::chrono;
    const auto left = deadline - steady_clock::now();
    // Precise timers count whole milliseconds; rounding up and checking again on firing keeps
    // a timer from ever firing before its deadline.
    const auto wait = ceil<milliseconds>(std::max(left, steady_clock::duration::zero()));
    QTimer::singleShot(wait, Qt::PreciseTimer, this,
                       [this, deadline, message = std::move(message)]() mutable {
                           if (steady_clock::now() < deadline) {
                               start_timer(deadline, std::move(message));
                           } else {
                               send(std::move(message));
                           }
                       });
}

// The chooser answers on its own thread; the message is built and applied on the main thread.
std::function<void(ChooserResult)> QtRuntime::chooser_answer(Task::Chosen chosen) {
    return [this, alive = alive_, chosen = std::move(chosen)](ChooserResult result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, chosen, result = std::move(result)] {
                if (*alive) {
                    send(chosen(result));
                }
            },
            Qt::QueuedConnection);
    };
}

void QtRuntime::spawn(Task task) {
    // What the task's calls answer belongs to the connection they go out under.
    task.stamp_epoch(app_->connection_epoch);
    for (Task::Step& step : std::move(task).take_steps()) {
        if (auto* perform = std::get_if<Task::Perform>(&step);
            perform && perform->start && perform->start_sends_only) {
            // Sending a call never blocks: no hop to the pool and back for the page refresh.
            // The message still arrives through the inbox, on a later turn of the loop.
            try {
                perform->start(
                    [inbox = inbox_](Message message) { inbox->post(std::move(message)); });
            } catch (...) {
                app_->platform().report_crash(std::current_exception());
            }
        } else if (perform && perform->start) {
            // Only the start runs on the pool (a file read before the call, say); the work then
            // waits for the daemon without a thread.
            pool_.start([this, inbox = inbox_, start = std::move(perform->start)] {
                try {
                    start([inbox](Message message) { inbox->post(std::move(message)); });
                } catch (...) {
                    app_->platform().report_crash(std::current_exception());
                }
            });
        } else if (perform) {
            pool_.start([this, alive = alive_, work = std::move(perform->work)]() mutable {
                std::optional<Message> result;
                try {
                    result.emplace(work());
                } catch (...) {
                    // Task bodies report their own failures as messages; anything that still
                    // escapes is a crash to report, never a reason to take the loop down.
                    app_->platform().report_crash(std::current_exception());
                }
                if (!result) {
                    return;
                }
                QMetaObject::invokeMethod(
                    this,
                    [this, alive, message = std::move(*result)]() mutable {
                        if (*alive) {
                            send(std::move(message));
                        }
                    },
                    Qt::QueuedConnection);
            });
        } else if (auto* after = std::get_if<Task::After>(&step)) {
            start_timer(std::chrono::steady_clock::now() + after->delay, std::move(after->message));
        } else if (auto* pick = std::get_if<Task::PickFile>(&step)) {
            open_file_chooser(pick->filter_name, pick->extension,
                              chooser_answer(std::move(pick->chosen)));
        } else if (auto* folder = std::get_if<Task::PickFolder>(&step)) {
            open_folder_chooser(chooser_answer(std::move(folder->chosen)));
        } else if (auto* focus = std::get_if<Task::FocusInput>(&step)) {
            focus_after_sync_.push_back(std::move(focus->widget_id));
            schedule_sync();
        } else if (auto* exit = std::get_if<Task::Exit>(&step)) {
            // Ends the process at once: no window teardown and no crash-report flush. A failure
            // says why on standard error, where a script's figures never are.
            std::FILE* out = exit->status == 0 ? stdout : stderr;
            std::fwrite(exit->output.data(), 1, exit->output.size(), out);
            std::fflush(out);
            ::_exit(exit->status);
        }
    }
}

}  // namespace quillet::view
