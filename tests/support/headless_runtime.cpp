// The test runtime and platform: queued work, timers on a manual clock, recorded effects.
#include "headless_runtime.hpp"

#include <utility>

#include "files/private_files.hpp"

namespace quillet {

WallTime ManualClock::wall() const {
    // A fixed, plausible start (2024-01-01T00:00:00Z) plus the time advanced so far.
    constexpr std::int64_t kStartSeconds = 1704067200;
    // Floor rounds towards the earlier second, so the remainder is never negative and fits the
    // unsigned nanoseconds. After advancing 1.5 s the result is 1704067201 seconds and 500000000
    // nanoseconds.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(wall_offset_);
    return WallTime{kStartSeconds + seconds.count(),
                    static_cast<std::uint32_t>((wall_offset_ - seconds).count())};
}

Result<GuiConfigUpdated> TestPlatform::update_gui_config(const std::string& path,
                                                         const GuiConfigEdit& edit,
                                                         const GuiConfig& own, OldConfigFile old) {
    if (save_error) {
        // A failed save is recorded too, so the length of saved_configs counts attempts, not
        // successes.
        saved_configs.emplace_back(own, path);
        return fail(*save_error);
    }
    if (!write_files) {
        saved_configs.emplace_back(own, path);
        // The file there counts as the one this save left, so the look at it reads nothing.
        return GuiConfigUpdated{own, false, gui_config_stamp(path)};
    }
    Result<GuiConfigUpdated> saved = quillet::update_gui_config(path, edit, own, old);
    // A failed update has no configuration to read, so the caller's own one is recorded in its
    // place.
    saved_configs.emplace_back(saved.ok() ? saved->config : own, path);
    return saved;
}

Result<PrivateFile> TestPlatform::write_temp_file(std::string_view stem, std::string_view extension,
                                                  std::string_view bytes) {
    if (temp_dir.empty()) {
        return fail(std::string(stem) + std::string(extension) + ": no temporary directory");
    }
    // The folder is opened once and then held, so changing temp_dir to another path after the
    // first successful open does not redirect later writes. A failed open leaves the pointer
    // empty, and the next call tries again.
    if (!temp_folder_) {
        Result<std::shared_ptr<const PrivateFolder>> folder = PrivateFolder::open(temp_dir);
        if (!folder.ok()) {
            return fail(folder.error());
        }
        temp_folder_ = std::move(*folder);
    }
    Result<PrivateFile> file = temp_folder_->write_new(stem, extension, bytes);
    if (file.ok()) {
        temp_files_written.push_back(file->path);
    }
    return file;
}

Result<void> TestPlatform::open_folder(const std::string& path) {
    if (open_folder_error) {
        return fail(*open_folder_error);
    }
    opened_folders.push_back(path);
    return {};
}

void HeadlessRuntime::spawn(Task task) {
    // What the task's calls answer belongs to the connection they go out under.
    task.stamp_epoch(app_->connection_epoch);
    for (Task::Step& step : std::move(task).take_steps()) {
        std::visit(
            [this](auto&& s) {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, Task::Perform>) {
                    work_.push_back(std::move(s));
                } else if constexpr (std::is_same_v<S, Task::After>) {
                    // The delay counts from the manual clock's present time. While advance()
                    // delivers a timer, that is the timer's due time, so a 1 s timer started anew
                    // by its own message fires three times within advance(3 s).
                    const SteadyTime due = platform_->clock.steady() + s.delay;
                    // The sequence number orders timers with equal due times by when they were
                    // started.
                    timers_.emplace(std::make_pair(due, timer_sequence_++), std::move(s.message));
                } else if constexpr (std::is_same_v<S, Task::PickFile> ||
                                     std::is_same_v<S, Task::PickFolder>) {
                    choosers_.push_back(std::move(s.chosen));
                } else if constexpr (std::is_same_v<S, Task::FocusInput>) {
                    focus_requests_.push_back(std::move(s.widget_id));
                } else if constexpr (std::is_same_v<S, Task::Exit>) {
                    if (!exit_) {
                        exit_ = std::move(s);
                    }
                }
            },
            std::move(step));
    }
}

void HeadlessRuntime::send(Message message) {
    // After an exit step the process would be gone: nothing more is handled.
    if (exit_) {
        return;
    }
    // spawn() only queues or records steps, so new work never runs inside this call and messages
    // are not handled recursively.
    spawn(app_->update(std::move(message)));
}

void HeadlessRuntime::run(const Task::Perform& perform) {
    std::optional<Message> result;
    try {
        result = perform.work();
    } catch (...) {
        platform_->report_crash(std::current_exception());
    }
    // Delivery stays outside the try block: only exceptions of the work itself are reported as
    // crashes, while one thrown by the update step reaches the test. Work that threw has no
    // message to deliver.
    if (result) {
        send(std::move(*result));
    }
}

bool HeadlessRuntime::run_next() {
    if (work_.empty()) {
        return false;
    }
    // The work leaves the queue before it runs, because its message may append more work to the
    // same queue.
    Task::Perform perform = std::move(work_.front());
    work_.pop_front();
    run(perform);
    return true;
}

std::size_t HeadlessRuntime::run_work(std::size_t limit) {
    std::size_t ran = 0;
    // The limit is tested first, so a limit of 0 runs nothing. It also ends a chain in which each
    // message starts new work.
    while (ran < limit && run_next()) {
        ++ran;
    }
    return ran;
}

std::vector<Task::Perform> HeadlessRuntime::take_work() {
    std::vector<Task::Perform> taken(std::make_move_iterator(work_.begin()),
                                     std::make_move_iterator(work_.end()));
    // Moving the elements out leaves emptied ones behind, which must not be run later.
    work_.clear();
    return taken;
}

void HeadlessRuntime::advance(std::chrono::nanoseconds by) {
    const SteadyTime target = platform_->clock.steady() + by;
    // The earliest timer is looked up anew each round, since a delivered message may have started
    // one that is due before the target.
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto first = timers_.begin();
        const SteadyTime due = first->first.first;
        Message message = std::move(first->second);
        timers_.erase(first);
        // A timer started with no delay is already due, and the clock must not be set again or
        // moved back for it.
        if (due > platform_->clock.steady()) {
            platform_->clock.advance(due - platform_->clock.steady());
        }
        send(std::move(message));
    }
    // Covers the stretch after the last timer: with one due in 2 s, advance(5 s) moves 2 s,
    // delivers, then moves the other 3 s.
    if (target > platform_->clock.steady()) {
        platform_->clock.advance(target - platform_->clock.steady());
    }
}

std::optional<std::chrono::nanoseconds> HeadlessRuntime::next_timer_in() const {
    if (timers_.empty()) {
        return std::nullopt;
    }
    return timers_.begin()->first.first - platform_->clock.steady();
}

bool HeadlessRuntime::answer_chooser(std::optional<std::string> path) {
    return deliver_choice(ChooserResult{std::move(path), false});
}

bool HeadlessRuntime::answer_chooser_unavailable() {
    return deliver_choice(ChooserResult{std::nullopt, true});
}

bool HeadlessRuntime::deliver_choice(ChooserResult result) {
    if (choosers_.empty()) {
        return false;
    }
    // Taken off the queue first, so a chooser opened by the resulting message waits behind those
    // already there. After an exit step the chooser is still used up and true returned, though
    // send() drops the message.
    Task::Chosen chosen = std::move(choosers_.front());
    choosers_.pop_front();
    send(chosen(std::move(result)));
    return true;
}

std::vector<const Message*> HeadlessRuntime::waiting_timers() const {
    std::vector<const Message*> messages;
    for (const auto& [key, message] : timers_) {
        // The pointers lead into the timer map: starting more timers keeps them valid, but firing
        // a timer ends the life of its message.
        messages.push_back(&message);
    }
    return messages;
}

}  // namespace quillet
