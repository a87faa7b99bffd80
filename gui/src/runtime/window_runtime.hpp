// The main window wired to a Qt runtime over one App, as the program runs them.
#pragma once

#include <optional>

#include "app/app.hpp"
#include "messages/task.hpp"
#include "runtime/qt_runtime.hpp"
#include "screens/main_window.hpp"

namespace quillet::view {

// The window's messages go to the runtime; the runtime syncs the window after each event-loop
// turn and moves its keyboard focus. The runtime is made first and starts the first task (the
// connection) before the window is built, so the daemon answers while the widgets are made; its
// answers wait in the event loop, which runs only once the window is there. When both are
// destroyed the runtime goes first, and what the window still sends while it is torn down goes
// nowhere.
class WindowRuntime {
  public:
    explicit WindowRuntime(App& app, Task first = Task::none());
    ~WindowRuntime() { sink_target_ = nullptr; }
    WindowRuntime(const WindowRuntime&) = delete;
    WindowRuntime& operator=(const WindowRuntime&) = delete;

    MainWindow& window() { return *window_; }
    QtRuntime& runtime() { return runtime_; }

  private:
    QtRuntime* sink_target_ = nullptr;
    std::optional<MainWindow> window_;
    QtRuntime runtime_;
};

}  // namespace quillet::view
