// The frame shared by the remote tasks: run the work, and turn an exception into its error message.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "messages/message.hpp"
#include "messages/task.hpp"
#include "quillet/base/result.hpp"
#include "quillet/client/async.hpp"
#include "quillet/client/call.hpp"
#include "quillet/client/write_guard.hpp"

namespace quillet::remote_detail {

// Reports the exception that a task body threw (crash reporting) and returns its error text.
std::string report_task_failure(const std::exception_ptr& error);

// The answers of the Servers dialog's probes: each goes out on a connection of its own, made for
// it, so it belongs to no connection of the window. Every other remote task ends in an answer of
// the connection its calls went out under ("Test & save" too: its answer connects the window).
template <class M>
inline constexpr bool kProbeAnswer = false;
template <>
inline constexpr bool kProbeAnswer<msg::ServerChecked> = true;

// What a remote task may end in: a connection's answer (it carries the epoch its call went out
// under, which the update step checks), or a probe's. A new answer kind without an epoch does
// not compile.
template <class M>
concept RemoteAnswer = ConnectionBound<M> || kProbeAnswer<M>;

template <class OnError>
using AnswerOf = std::invoke_result_t<OnError&, std::string>;

// A Perform step named `name` that runs `work` (returning the Message) and, should it throw,
// ends in `on_error(text)` instead.
template <class Work, class OnError>
Task guarded(std::string name, Work work, OnError on_error) {
    static_assert(RemoteAnswer<AnswerOf<OnError>>, "a remote task's answer carries its epoch");
    return Task::perform(
        std::move(name),
        [work = std::move(work), on_error = std::move(on_error)]() mutable -> Message {
            try {
                return Message(work());
            } catch (...) {
                return Message(on_error(report_task_failure(std::current_exception())));
            }
        });
}

// The body and the error mapping of an asynchronous task, shared by its start and kept alive
// until its last run has ended.
template <class Body, class OnError>
struct GuardedBody {
    Body body;
    OnError on_error;
};

template <class Guarded>
Async<Message> run_guarded(std::shared_ptr<Guarded> guarded) {
    try {
        co_return Message(co_await guarded->body());
    } catch (...) {
        co_return Message(guarded->on_error(report_task_failure(std::current_exception())));
    }
}

// The start of an asynchronous step: runs the body and hands its message (or, should it throw,
// `on_error(text)`) to the step's callback.
template <class Body, class OnError>
Task::Start guarded_start(Body body, OnError on_error) {
    static_assert(RemoteAnswer<AnswerOf<OnError>>, "a remote task's answer carries its epoch");
    auto guarded = std::make_shared<GuardedBody<Body, OnError>>(
        GuardedBody<Body, OnError>{std::move(body), std::move(on_error)});
    return [guarded](Task::Done done) {
        start_async(
            run_guarded(guarded), [done](Message message) { done(std::move(message)); },
            // Only a throwing error mapping gets here: reported, and no message.
            [](std::exception_ptr error) { report_task_failure(error); });
    };
}

// An asynchronous Perform step named `name`: `body()` is a coroutine (Async<M>) whose message
// ends the step; should it throw, the step ends in `on_error(text)` instead. The body runs on
// the thread that starts the step up to its first remote call, and holds no thread while a call
// is in flight. It must only read its captures: work() and the runtime may run it more than
// once.
template <class Body, class OnError>
Task guarded_async(std::string name, Body body, OnError on_error) {
    return Task::perform_async(std::move(name),
                               guarded_start(std::move(body), std::move(on_error)));
}

// guarded_async for a body that does nothing before its first remote call but build the
// request: reading no file and waiting for nothing, it is started on the main thread.
template <class Body, class OnError>
Task guarded_call(std::string name, Body body, OnError on_error) {
    return Task::perform_call(std::move(name), guarded_start(std::move(body), std::move(on_error)));
}

// The outcome of a call as another result type, the error passed on.
template <class T, class U, class F>
Result<T> map_result(Result<U>&& result, F&& convert) {
    if (!result.ok()) {
        return fail(result.error());
    }
    return convert(std::move(*result));
}

// The one shape of a remote task: `call()` is the task's work, a coroutine giving one Result
// (a single call_async, or an operation of operations.hpp), and `to_message` maps that result,
// value or error text, into the task's answer; should the work throw, the error text goes through
// the same mapping. The task is started on the main thread as the update step hands it over, so
// its calls go out bound to the connection they were decided under (binding.hpp); a call refused
// for a changed connection ends in its kNotSentError text, which the answer rule then drops or the
// handler reports.
template <class Call, class ToMessage>
Task call_task(std::string name, Call call, ToMessage to_message) {
    using Value = typename decltype(call())::value_type;
    using Answer = std::invoke_result_t<ToMessage&, Value>;
    return guarded_call(
        std::move(name),
        [call = std::move(call), to_message]() -> Async<Answer> {
            Value result = co_await call();
            co_return to_message(std::move(result));
        },
        [to_message](std::string error) { return to_message(Value(fail(std::move(error)))); });
}

// call_task of one request: its call_async on a copy of `client`.
template <class Request, class ToMessage>
requires requires {
    typename Rpc<Request>::Response;
}
Task call_task(std::string name, DaemonClient client, Request request, ToMessage to_message) {
    return call_task(
        std::move(name),
        [client = std::move(client), request = std::move(request)] {
            return call_async(client, request);
        },
        std::move(to_message));
}

// call_task of one write: its call_async on a copy of `client`, sent only as `rule` lets it
// (write_guard.hpp): after a confirmation of the daemon, or not at all when another one answers.
template <class Request, class ToMessage>
requires requires {
    typename Rpc<Request>::Response;
}
Task write_task(std::string name, DaemonClient client, WriteRule rule, Request request,
                ToMessage to_message) {
    return call_task(
        std::move(name),
        [client = std::move(client), rule, request = std::move(request)] {
            return confirmed_write(client, rule, call_async(client, request));
        },
        std::move(to_message));
}

}  // namespace quillet::remote_detail
