// Building and inspecting task values.
#include "messages/task.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace quillet {

// Builds tasks as ordered lists of steps. Each factory makes a one-step task, and then() and
// batch() join such lists without reordering them. A Perform step holds blocking work, and one
// built from a callback-style start keeps that start beside it. stamp_epoch() later wraps both, so
// that an answer gets its connection epoch whichever of them runs.
Task Task::perform(std::string name, Work work) {
    Task task;
    task.steps_.emplace_back(Perform{std::move(name), std::move(work), {}});
    return task;
}

// The start is copied into the blocking wrapper, which leaves the parameter intact to be moved
// into the step below. If the start never calls back, the wrapper waits forever.
Task Task::perform_async(std::string name, Start start) {
    // work() starts the work and waits for its message on the calling thread.
    Work work = [start]() -> Message {
        struct Outcome {
            std::mutex mutex;
            std::condition_variable ready;
            std::optional<Message> message;
        };
        // Shared with the callback, which may still be in notify_all() when the waiter has woken
        // and returned.
        auto outcome = std::make_shared<Outcome>();
        start([outcome](Message message) {
            {
                std::lock_guard lock(outcome->mutex);
                outcome->message.emplace(std::move(message));
            }
            outcome->ready.notify_all();
        });
        std::unique_lock lock(outcome->mutex);
        // The predicate covers a callback that ran before the wait began, as well as spurious
        // wakeups.
        outcome->ready.wait(lock, [&] { return outcome->message.has_value(); });
        return std::move(*outcome->message);
    };
    Task task;
    task.steps_.emplace_back(Perform{std::move(name), std::move(work), std::move(start)});
    return task;
}

Task Task::perform_call(std::string name, Start start) {
    Task task = perform_async(std::move(name), std::move(start));
    // perform_async() yields exactly one step, a Perform, so front() and get cannot fail here.
    std::get<Perform>(task.steps_.front()).start_sends_only = true;
    return task;
}

Task Task::after(std::chrono::milliseconds delay, Message message) {
    Task task;
    task.steps_.emplace_back(After{delay, std::move(message)});
    return task;
}

Task Task::batch(std::vector<Task> tasks) {
    Task result;
    for (Task& task : tasks) {
        result.then(std::move(task));
    }
    return result;
}

Task Task::pick_file(std::string filter_name, std::string extension, Chosen chosen) {
    Task task;
    task.steps_.emplace_back(
        PickFile{std::move(filter_name), std::move(extension), std::move(chosen)});
    return task;
}

Task Task::pick_folder(Chosen chosen) {
    Task task;
    task.steps_.emplace_back(PickFolder{std::move(chosen)});
    return task;
}

Task Task::focus_input(std::string widget_id) {
    Task task;
    task.steps_.emplace_back(FocusInput{std::move(widget_id)});
    return task;
}

Task Task::exit(int status, std::string output) {
    Task task;
    task.steps_.emplace_back(Exit{status, std::move(output)});
    return task;
}

// Appends the other task's steps after this one's; an empty task takes over the whole list
// instead.
Task& Task::then(Task other) {
    if (steps_.empty()) {
        steps_ = std::move(other.steps_);
    } else {
        for (Step& step : other.steps_) {
            steps_.push_back(std::move(step));
        }
    }
    return *this;
}

namespace {

// Epochs count from 1, so 0 is an answer whose task did not name its epoch itself.
void stamp_unstamped(Message& message, std::uint64_t epoch) {
    // An empty optional never equals 0, so messages of no connection pass by. With epoch 3, an
    // answer holding 0 becomes 3 and one holding 2 stays 2.
    if (message_epoch(message) == std::uint64_t{0}) {
        set_message_epoch(message, epoch);
    }
}

}  // namespace

// An empty function stays empty, since a wrapper around it would look callable. When a task is
// stamped twice, the inner wrapper runs first, so the first nonzero epoch wins.
void Task::stamp_epoch(std::uint64_t epoch) {
    for (Step& step : steps_) {
        auto* perform = std::get_if<Perform>(&step);
        if (perform == nullptr) {
            continue;
        }
        if (perform->work) {
            perform->work = [work = std::move(perform->work), epoch]() -> Message {
                Message message = work();
                stamp_unstamped(message, epoch);
                return message;
            };
        }
        if (perform->start) {
            perform->start = [start = std::move(perform->start), epoch](Done done) {
                start([done = std::move(done), epoch](Message message) {
                    stamp_unstamped(message, epoch);
                    done(std::move(message));
                });
            };
        }
    }
}

// Gives the first match. The pointer refers into steps_, so adding steps or destroying the task
// can invalidate it.
const Task::Perform* Task::find_perform(std::string_view name) const {
    for (const Step& step : steps_) {
        if (const auto* perform = std::get_if<Perform>(&step); perform && perform->name == name) {
            return perform;
        }
    }
    return nullptr;
}

std::vector<std::string> Task::perform_names() const {
    std::vector<std::string> names;
    for (const Step& step : steps_) {
        if (const auto* perform = std::get_if<Perform>(&step)) {
            names.push_back(perform->name);
        }
    }
    return names;
}

}  // namespace quillet
