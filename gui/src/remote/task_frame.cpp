// Reporting of exceptions thrown by task bodies.
#include "remote/task_frame.hpp"

#if __has_include("quillet/telemetry/telemetry.hpp")
#include "quillet/telemetry/telemetry.hpp"
#define QUILLET_REMOTE_HAS_TELEMETRY 1
#endif

namespace quillet::remote_detail {

std::string report_task_failure(const std::exception_ptr& error) {
#ifdef QUILLET_REMOTE_HAS_TELEMETRY
    report_unexpected_error(error);
#endif
    // Rethrowing is how the type behind the pointer is found, so error must not be null. A
    // std::runtime_error("disk full") gives "internal error: disk full"; a thrown int gives just
    // the fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("internal error: ") + e.what();
    } catch (...) {
        return "internal error";
    }
}

}  // namespace quillet::remote_detail
