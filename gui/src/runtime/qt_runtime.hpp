// The Qt runtime: runs the update step's tasks on Qt's event loop and a thread pool.
//
// Policy: work runs on a thread pool and its message comes back through a queued call; remote
// work only starts there (its calls hold no thread while in flight), or on the main thread when
// its start only sends calls, and its message comes back from the remote-call thread the same
// way, as long as the runtime lives; timers
// are precise single shots that re-arm until their deadline has passed, so they never fire
// early; the file choosers run on the GTK chooser thread and answer through a queued call. Messages
// are applied one at a time as they arrive, and the views are synced once per event-loop turn,
// however many messages that turn applied. Focus steps wait for that sync, so the input they
// name is on screen when they run.
#pragma once

#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/runtime.hpp"

namespace quillet::view {

class QtRuntime final : public QObject, public Runtime {
    Q_OBJECT

  public:
    // sync is called once per event-loop turn after messages were applied; focus moves keyboard
    // focus to the input with that widget id.
    QtRuntime(App& app, std::function<void()> sync, std::function<void(const std::string&)> focus);
    ~QtRuntime() override;

    void spawn(Task task) override;

    // Applies a message now (the update step, then its task) and schedules a view sync.
    void send(Message message);

    // The number of messages applied so far.
    std::uint64_t applied() const { return applied_; }
    // Blocks until the pool's work started so far has finished (for shutdown and tests); remote
    // calls that the work started may still be in flight.
    void wait_for_work();

  private:
    void schedule_sync();
    std::function<void(ChooserResult)> chooser_answer(Task::Chosen chosen);
    void start_timer(std::chrono::steady_clock::time_point deadline, Message message);

    App* app_;
    std::function<void()> sync_;
    std::function<void(const std::string&)> focus_;
    QThreadPool pool_;
    bool sync_pending_ = false;
    std::vector<std::string> focus_after_sync_;
    std::uint64_t applied_ = 0;
    // Set while this runtime lives; answers of the choosers check it before delivering.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Where asynchronous work posts its message from any thread; emptied when the runtime goes.
    struct Inbox;
    std::shared_ptr<Inbox> inbox_;
};

}  // namespace quillet::view
