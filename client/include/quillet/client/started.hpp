// Started<T>: an Async started now and awaited later.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "quillet/client/async.hpp"

namespace quillet {

// An Async started now and awaited later, so that two calls can be on their way at once:
// Started<T> s(call_async(...)); ... T result = co_await s; It is awaited at most once; dropped
// unawaited, its call runs to its end and the result is let go.
template <class T>
class Started {
    struct State {
        std::mutex mutex;
        std::optional<T> value;
        std::exception_ptr error;
        bool finished = false;
        std::coroutine_handle<> waiting;

        void finish() {
            std::coroutine_handle<> next;
            {
                std::lock_guard lock(mutex);
                finished = true;
                next = std::exchange(waiting, {});
            }
            if (next) {
                next.resume();
            }
        }
    };

  public:
    explicit Started(Async<T> task) : state_(std::make_shared<State>()) {
        start_async(
            std::move(task),
            [state = state_](T value) {
                {
                    std::lock_guard lock(state->mutex);
                    state->value.emplace(std::move(value));
                }
                state->finish();
            },
            [state = state_](std::exception_ptr error) {
                {
                    std::lock_guard lock(state->mutex);
                    state->error = std::move(error);
                }
                state->finish();
            });
    }

    // True once the result is in: awaiting then does not wait.
    bool finished() const {
        std::lock_guard lock(state_->mutex);
        return state_->finished;
    }

    bool await_ready() const { return finished(); }
    bool await_suspend(std::coroutine_handle<> awaiting) {
        std::lock_guard lock(state_->mutex);
        if (state_->finished) {
            return false;
        }
        state_->waiting = awaiting;
        return true;
    }
    T await_resume() {
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        return std::move(*state_->value);
    }

  private:
    std::shared_ptr<State> state_;
};

}  // namespace quillet
