// Task: what the update step asks the runtime to do after it returns (work, timers, effects).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "messages/message.hpp"

namespace quillet {

// What a native chooser gave back.
struct ChooserResult {
    std::optional<std::string> path;  // the chosen file or folder; none when cancelled or closed
    bool unavailable = false;         // no chooser could open (GTK missing, or no display)
};

// A task is a list of steps that the runtime starts side by side; none is the empty list and a
// batch is the steps of its parts in order. Each step ends in at most one message:
//  - Perform: work that owns copies of everything it needs and ends in one message; it runs off
//    the main thread and never touches the application state. Its work either returns the
//    message (perform), or starts something that ends later and hands the message to a
//    callback (perform_async: remote calls, which hold no thread while they wait); work() runs
//    either form to its end on the calling thread. A start that only sends calls, reading no
//    file and waiting for nothing (perform_call), may run on the main thread.
//  - After: a message delivered once the delay has passed (never earlier).
//  - PickFile / PickFolder: the native choosers; what the chooser gave back (a path, none when
//    cancelled, or that no chooser could open) becomes a message.
//  - FocusInput: moves keyboard focus to the text input with that widget id (no message).
//  - Exit: writes the text to standard output and ends the process at once with the status.
class Task {
  public:
    using Work = std::function<Message()>;
    using Done = std::function<void(Message)>;
    // Starts the work; `done` is called exactly once with its message, on any thread, possibly
    // before start returns.
    using Start = std::function<void(Done)>;
    using Chosen = std::function<Message(ChooserResult)>;

    struct Perform {
        std::string name;  // what the work is, for logs and tests ("list_torrents")
        Work work;         // the whole work, run on the calling thread
        Start start;       // set for asynchronous work: its start, which work() waits for
        bool start_sends_only = false;  // the start only sends calls: it never blocks
    };
    struct After {
        std::chrono::milliseconds delay{0};
        Message message;
    };
    struct PickFile {
        std::string filter_name;  // "BitTorrent"
        std::string extension;    // "torrent"
        Chosen chosen;
    };
    struct PickFolder {
        Chosen chosen;
    };
    struct FocusInput {
        std::string widget_id;
    };
    struct Exit {
        int status = 0;
        std::string output;  // written to standard output, or standard error when status != 0
    };
    using Step = std::variant<Perform, After, PickFile, PickFolder, FocusInput, Exit>;

    Task() = default;

    static Task none() { return Task(); }
    static Task perform(std::string name, Work work);
    static Task perform_async(std::string name, Start start);
    static Task perform_call(std::string name, Start start);
    static Task after(std::chrono::milliseconds delay, Message message);
    static Task batch(std::vector<Task> tasks);
    static Task pick_file(std::string filter_name, std::string extension, Chosen chosen);
    static Task pick_folder(Chosen chosen);
    static Task focus_input(std::string widget_id);
    static Task exit(int status, std::string output);

    // Appends the steps of another task after these.
    Task& then(Task other);

    // Marks the message each Perform step ends in with the connection epoch the step is started
    // under, unless the task named one itself (messages of no connection are left alone); the
    // runtime calls it as it starts a task.
    void stamp_epoch(std::uint64_t epoch);

    bool is_none() const { return steps_.empty(); }
    std::size_t size() const { return steps_.size(); }
    const std::vector<Step>& steps() const { return steps_; }
    std::vector<Step>& steps() { return steps_; }
    std::vector<Step> take_steps() && { return std::move(steps_); }

    // The first step of that kind, or null.
    template <class S>
    const S* find() const {
        for (const Step& step : steps_) {
            if (const S* found = std::get_if<S>(&step)) {
                return found;
            }
        }
        return nullptr;
    }
    // The first Perform step with that name, or null.
    const Perform* find_perform(std::string_view name) const;
    // The names of the Perform steps in order.
    std::vector<std::string> perform_names() const;

  private:
    std::vector<Step> steps_;
};

}  // namespace quillet
