// Async<T>: the coroutine that every remote operation is, and the ways to run one.
//
// An Async does nothing until it is awaited (co_await inside another Async) or started with
// start_async(). It then runs on the thread that started it up to its first wait for the
// network, and carries on, once the answer is in, on the remote-call thread: no thread is held
// while it waits. Code after a co_await must therefore never block; anything slow belongs before
// the first wait. wait_for() runs one to its end on the calling thread (tests, benchmarks and
// code that is itself off the main thread), which must not be the remote-call thread.
//
// Coroutine parameters are taken by value: an Async may outlive the caller's arguments.
//
// Inside a co_await expression GCC 12 destroys twice, whatever takes the temporary (a coroutine,
// a plain function, a template, a std::function parameter, completion), so what they own is
// freed twice:
//   - an aggregate made there: a braced struct
//     (co_await call_async(client, RenameTorrentFileRequest{id, index, name})), the same made as
//     RenameTorrentFileRequest(id, index, name), a bare braced list for a struct parameter, also
//     one made only for a member of it;
//   - a lambda whose captures own memory (copies or init-captures): its captures are made as an
//     aggregate's members are;
//   - a temporary made by a conditional expression (more ? checks[i] : WriteCheck{}), whichever
//     branch is taken: the one not taken is destroyed too, never having been made;
//   - a default argument of those kinds (WriteCheck f = [s] {...}), made in the caller's
//     expression.
// Destroyed once: a class with a constructor, braced or not (a std::string or a std::function
// temporary, WriteCheck{}), a std::function made from a named lambda, a named lambda or struct
// passed by copy or by move, a lambda that captures by reference or only what owns nothing, and
// default arguments of those kinds. Name the temporary before the co_await, or capture by
// reference; scripts/check-coroutines.sh, run in CI, refuses the first three inside co_await
// expressions (also a lambda that copies what owns nothing, since it cannot see the types).
#pragma once

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quillet {

template <class T>
class [[nodiscard]] Async {
  public:
    using value_type = T;  // what the coroutine ends in

    struct promise_type {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> continuation;

        Async get_return_object() {
            return Async(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        // The awaiting coroutine carries on where this one ended.
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                const auto next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        template <class U>
        void return_value(U&& result) {
            value.emplace(std::forward<U>(result));
        }
        void unhandled_exception() { error = std::current_exception(); }
    };

    Async(Async&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Async& operator=(Async&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Async(const Async&) = delete;
    Async& operator=(const Async&) = delete;
    ~Async() { reset(); }

    // Awaiting: the awaiting coroutine is resumed when this one has its result.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    // The result, or the exception that the coroutine's body threw.
    T await_resume() {
        auto& promise = handle_.promise();
        if (promise.error) {
            std::rethrow_exception(promise.error);
        }
        return std::move(*promise.value);
    }

  private:
    explicit Async(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    void reset() {
        if (handle_) {
            handle_.destroy();
        }
        handle_ = {};
    }

    std::coroutine_handle<promise_type> handle_;
};

// co_await of work that reports through a callback: completion<T>(start) calls start(done) on
// the awaiting thread; `done(T)` must then be called exactly once, on any thread, possibly
// before start returns.
template <class T, class Start>
class CompletionAwaiter {
  public:
    explicit CompletionAwaiter(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> awaiting) {
        awaiting_ = awaiting;
        start_(std::function<void(T)>([this](T value) {
            value_.emplace(std::move(value));
            if (second_.exchange(true)) {
                awaiting_.resume();
            }
        }));
        // Done already: carry on without suspending.
        return !second_.exchange(true);
    }
    T await_resume() { return std::move(*value_); }

  private:
    Start start_;
    std::coroutine_handle<> awaiting_;
    std::optional<T> value_;
    // Set by whichever of await_suspend and done comes first; the second one carries on.
    std::atomic<bool> second_{false};
};

template <class T, class Start>
CompletionAwaiter<T, Start> completion(Start start) {
    return CompletionAwaiter<T, Start>(std::move(start));
}

namespace async_detail {

// A coroutine that starts at once and frees itself when it ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

template <class T, class Done, class Failed>
Detached drive(Async<T> task, Done done, Failed failed) {
    std::optional<T> result;
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        failed(std::current_exception());
        co_return;
    }
    done(std::move(*result));
}

}  // namespace async_detail

// Starts `task` now; `done(T)` is called once with its result, or `failed(std::exception_ptr)`
// with what its body threw, on whichever thread it ends.
template <class T, class Done, class Failed>
void start_async(Async<T> task, Done done, Failed failed) {
    async_detail::drive(std::move(task), std::move(done), std::move(failed));
}

// Runs `task` to its end, blocking the calling thread; rethrows what its body threw.
template <class T>
T wait_for(Async<T> task) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<T> value;
        std::exception_ptr error;
        bool finished = false;
        void finish() {
            {
                std::lock_guard lock(mutex);
                finished = true;
            }
            ready.notify_all();
        }
    };
    auto outcome = std::make_shared<Outcome>();
    start_async(
        std::move(task),
        [outcome](T value) {
            outcome->value.emplace(std::move(value));
            outcome->finish();
        },
        [outcome](std::exception_ptr error) {
            outcome->error = std::move(error);
            outcome->finish();
        });
    std::unique_lock lock(outcome->mutex);
    outcome->ready.wait(lock, [&] { return outcome->finished; });
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    return std::move(*outcome->value);
}

}  // namespace quillet
