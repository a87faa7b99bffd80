// The main window wired to its Qt runtime.
#include "runtime/window_runtime.hpp"

#include <string>
#include <utility>

namespace quillet::view {

// window_ is declared before runtime_, so these callbacks find it as an empty optional rather than
// unconstructed memory. Until the emplace below fills it, a sync or focus request does nothing.
WindowRuntime::WindowRuntime(App& app, Task first)
    : runtime_(
          app,
          [this, &app] {
              if (window_) {
                  window_->sync(app);
              }
          },
          [this](const std::string& id) {
              if (window_) {
                  window_->focus_input(id);
              }
          }) {
    // Set before emplace, so that messages sent while the window is being built already reach the
    // runtime.
    sink_target_ = &runtime_;
    runtime_.spawn(std::move(first));
    window_.emplace([this](Message message) {
        if (sink_target_) {
            sink_target_->send(std::move(message));
        }
    });
}

}  // namespace quillet::view
