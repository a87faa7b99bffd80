// A runtime and a platform for tests: a manual clock, work run on demand, recorded effects.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/app.hpp"
#include "app/platform.hpp"
#include "app/runtime.hpp"
#include "config/gui_config.hpp"
#include "messages/task.hpp"

namespace quillet {

// Time stands still until the test advances it.
class ManualClock {
  public:
    SteadyTime steady() const { return steady_; }
    WallTime wall() const;
    void advance(std::chrono::nanoseconds by) {
        steady_ += by;
        wall_offset_ += by;
    }

  private:
    SteadyTime steady_ = SteadyTime{} + std::chrono::hours(1000);
    std::chrono::nanoseconds wall_offset_{0};
};

// Records every effect and answers from what the test set up.
class TestPlatform final : public Platform {
  public:
    ManualClock clock;

    // Files: what each save left in the file is kept in saved_configs (the saving window's own
    // configuration, unless write_files is set: then gui.toml on disk is updated and read).
    std::vector<std::pair<GuiConfig, std::string>> saved_configs;
    std::optional<std::string> save_error;  // set: every save fails with this text
    bool write_files = false;
    // The folder write_temp_file holds and writes into (it must exist, with mode 0700, when used).
    std::string temp_dir;
    std::vector<std::string> temp_files_written;
    std::set<std::string> existing_folders;
    std::vector<std::string> opened_folders;
    std::optional<std::string> open_folder_error;  // set: opening a folder fails with this text
    std::uint64_t resident_kb = 0;
    std::vector<std::exception_ptr> crashes;

    SteadyTime steady_now() override { return clock.steady(); }
    WallTime wall_now() override { return clock.wall(); }
    Result<GuiConfigUpdated> update_gui_config(const std::string& path, const GuiConfigEdit& edit,
                                               const GuiConfig& own, OldConfigFile old) override;
    Result<PrivateFile> write_temp_file(std::string_view stem, std::string_view extension,
                                        std::string_view bytes) override;
    bool folder_exists(const std::string& path) override { return existing_folders.count(path); }
    Result<void> open_folder(const std::string& path) override;
    std::uint64_t resident_memory_kb() override { return resident_kb; }
    void report_crash(const std::exception_ptr& error) override { crashes.push_back(error); }

  private:
    std::shared_ptr<const PrivateFolder> temp_folder_;  // temp_dir, held from the first write
};

// Runs the tasks of one App under the test's control:
//  - Perform work waits in a queue until run_work() (or run_next()) runs it synchronously on
//    the calling thread and delivers its message (asynchronous work is waited for there, so
//    a test sees the message of a remote call as soon as run_work() returns);
//  - After timers fire, in due order, when advance() moves the platform's clock past them;
//  - choosers wait for answer_chooser(); focus and exit steps are recorded.
class HeadlessRuntime final : public Runtime {
  public:
    HeadlessRuntime(App& app, TestPlatform& platform) : app_(&app), platform_(&platform) {}

    void spawn(Task task) override;

    // Delivers a message to the update step and spawns its task.
    void send(Message message);

    // Runs queued work, oldest first, including work that the delivered messages start, until
    // the queue is empty or `limit` works ran. Returns how many ran.
    std::size_t run_work(std::size_t limit = SIZE_MAX);
    // Runs the oldest queued work only; false when there is none.
    bool run_next();
    // Takes the queued work out without running it (to run it in another order, or never).
    std::vector<Task::Perform> take_work();
    // Runs one work that was taken out, and delivers its message.
    void run(const Task::Perform& perform);

    // Moves the clock forward; every timer due by then fires in due order (ties in start order)
    // with the clock standing at its due time. Work is not run.
    void advance(std::chrono::nanoseconds by);
    // The time until the next timer fires, if any.
    std::optional<std::chrono::nanoseconds> next_timer_in() const;

    // Answers the oldest waiting chooser (none = cancelled); false when none waits.
    bool answer_chooser(std::optional<std::string> path);
    // Answers the oldest waiting chooser as one that could not open (no GTK, no display).
    bool answer_chooser_unavailable();

    const std::deque<Task::Perform>& queued_work() const { return work_; }
    std::size_t timer_count() const { return timers_.size(); }
    // Messages of the timers that wait, in due order.
    std::vector<const Message*> waiting_timers() const;
    std::size_t waiting_choosers() const { return choosers_.size(); }
    const std::vector<std::string>& focus_requests() const { return focus_requests_; }
    // The first exit step seen: its status and output.
    const std::optional<Task::Exit>& exit() const { return exit_; }

  private:
    bool deliver_choice(ChooserResult result);

    App* app_;
    TestPlatform* platform_;
    std::deque<Task::Perform> work_;
    std::multimap<std::pair<SteadyTime, std::uint64_t>, Message> timers_;
    std::uint64_t timer_sequence_ = 0;
    std::deque<Task::Chosen> choosers_;
    std::vector<std::string> focus_requests_;
    std::optional<Task::Exit> exit_;
};

}  // namespace quillet
