// Runtime: what runs the tasks that the update step returns and feeds their messages back.
#pragma once

#include "app/app.hpp"
#include "messages/message.hpp"
#include "messages/task.hpp"

namespace quillet {

// A runtime owns the way tasks run: Perform work off the main thread, After timers that never
// fire early, the native choosers, focus and exit. Every message a step ends in is handed back
// to the update step on the main thread, one at a time, in the order the steps finish; a
// runtime never hands the state to a task. The Qt window and the headless test runtime
// implement it.
class Runtime {
  public:
    virtual ~Runtime() = default;

    // Starts every step of the task (an empty task does nothing).
    virtual void spawn(Task task) = 0;
};

// Applies one message on the main thread: the update step, then its task to the runtime.
inline void deliver(App& app, Runtime& runtime, Message message) {
    runtime.spawn(app.update(std::move(message)));
}

}  // namespace quillet
