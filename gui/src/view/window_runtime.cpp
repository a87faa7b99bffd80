// The main window wired to its Qt runtime.
#include "view/window_runtime.hpp"

#include <string>
#include <utility>

namespace quillet::view {

WindowRuntime::WindowRuntime(App& app)
    : window_([this](Message message) {
          if (sink_target_) {
              sink_target_->send(std::move(message));
          }
      }),
      runtime_(
          app, [this, &app] { window_.sync(app); },
          [this](const std::string& id) { window_.focus_input(id); }) {
    sink_target_ = &runtime_;
}

}  // namespace quillet::view
