// The frame shared by the remote tasks: run the work, and turn an exception into its error message.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "app/message.hpp"
#include "app/task.hpp"
#include "quillet/base/result.hpp"

namespace quillet::remote_detail {

// Reports the exception that a task body threw (crash reporting) and returns its error text.
std::string report_task_failure(const std::exception_ptr& error);

// A Perform step named `name` that runs `work` (returning the Message) and, should it throw,
// ends in `on_error(text)` instead.
template <class Work, class OnError>
Task guarded(std::string name, Work work, OnError on_error) {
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

// The outcome of a call as another result type, the error passed on.
template <class T, class U, class F>
Result<T> map_result(Result<U>&& result, F&& convert) {
    if (!result.ok()) {
        return fail(result.error());
    }
    return convert(std::move(*result));
}

}  // namespace quillet::remote_detail
