// Event building: error chains, stack traces, the system contexts and the JSON encoding.
#include "event.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string_view>
#include <thread>
#include <typeinfo>

#include "quillet/base/utf8.hpp"

namespace quillet::telemetry {
namespace {

constexpr std::size_t kMaxChainLinks = 32;
constexpr int kMaxFrames = 128;

std::string demangle(const char* name) {
    if (name == nullptr) {
        return {};
    }
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = (status == 0 && out != nullptr) ? std::string(out) : std::string(name);
    std::free(out);
    return text;
}

// std::throw_with_nested wraps the thrown type; the report names the type the code threw.
std::string exception_type_name(const std::type_info& type) {
    std::string name = demangle(type.name());
    constexpr std::string_view kWrapper = "std::_Nested_exception<";
    if (name.starts_with(kWrapper) && name.ends_with('>')) {
        name = name.substr(kWrapper.size(), name.size() - kWrapper.size() - 1);
    }
    return name;
}

void append_chain(const std::exception& error, std::vector<ExceptionRecord>& out);

void append_chain(const std::exception_ptr& error, std::vector<ExceptionRecord>& out) {
    if (!error || out.size() >= kMaxChainLinks) {
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        append_chain(e, out);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        std::string name = type != nullptr ? exception_type_name(*type) : "unknown";
        out.push_back({name, "exception of type " + name});
    }
}

void append_chain(const std::exception& error, std::vector<ExceptionRecord>& out) {
    if (out.size() >= kMaxChainLinks) {
        return;
    }
    out.push_back({exception_type_name(typeid(error)), error.what()});
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error)) {
        append_chain(nested->nested_ptr(), out);
    }
}

// JSON text of a string; invalid UTF-8 becomes U+FFFD so the payload always parses.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        char32_t code_point = 0;
        if (const std::size_t length = decode_utf8(text, i, code_point)) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    out += '"';
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

std::string rfc3339_now() {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buf[96];  // room for any int the fields can hold
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return buf;
}

// Operating-system, device and runtime facts; the node name (host name) is never read out.
const std::string& contexts_json() {
    static const std::string json = [] {
        utsname info{};
        const bool have = uname(&info) == 0;
        std::string out = "{\"os\":{\"type\":\"os\"";
        if (have) {
            out += ",\"name\":" + json_string(info.sysname);
            out += ",\"version\":" + json_string(info.release);
            out += ",\"kernel_version\":" + json_string(info.version);
        }
        out += "},\"device\":{\"type\":\"device\"";
        if (have) {
            out += ",\"arch\":" + json_string(info.machine);
        }
        out += ",\"processor_count\":" + std::to_string(std::thread::hardware_concurrency());
        out += "},\"runtime\":{\"type\":\"runtime\"";
#if defined(__clang__)
        out += ",\"name\":\"clang\"";
#elif defined(__GNUC__)
        out += ",\"name\":\"gcc\"";
#endif
#if defined(__VERSION__)
        out += ",\"version\":" + json_string(__VERSION__);
#endif
        out += "}}";
        return out;
    }();
    return json;
}

}  // namespace

std::vector<ExceptionRecord> error_chain(const std::exception& error) {
    std::vector<ExceptionRecord> out;
    append_chain(error, out);
    return out;
}

std::vector<ExceptionRecord> error_chain(const std::exception_ptr& error) {
    std::vector<ExceptionRecord> out;
    append_chain(error, out);
    return out;
}

std::vector<StackFrame> current_stacktrace(const void* stop_at) {
    void* addresses[kMaxFrames];
    const int count = backtrace(addresses, kMaxFrames);
    int first = 0;
    for (int i = 0; i < count; ++i) {
        if (addresses[i] == stop_at) {
            first = i;
            break;
        }
    }
    std::vector<StackFrame> frames;
    frames.reserve(static_cast<std::size_t>(count - first));
    for (int i = count - 1; i >= first; --i) {
        StackFrame frame;
        frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
        Dl_info info{};
        if (dladdr(addresses[i], &info) != 0) {
            frame.function = demangle(info.dli_sname);
            frame.image_address = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
            if (info.dli_fname != nullptr) {
                const std::string_view path = info.dli_fname;
                const auto slash = path.rfind('/');
                frame.module =
                    std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::uint64_t current_thread_id() {
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
}

std::string new_event_id() {
    std::random_device device;
    std::string id;
    id.reserve(32);
    static constexpr char kHex[] = "0123456789abcdef";
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = device();
        for (int nibble = 0; nibble < 8; ++nibble) {
            id += kHex[bits & 0xf];
            bits >>= 4;
        }
    }
    id[12] = '4';                                                   // version 4
    id[16] = kHex[8 + (static_cast<unsigned char>(id[16]) & 0x3)];  // variant 10xx
    return id;
}

std::string event_payload(const Event& event, const EventScope& scope) {
    std::string out = "{\"event_id\":" + json_string(event.event_id);
    out += ",\"timestamp\":" + json_string(rfc3339_now());
    out += ",\"platform\":\"native\"";
    out += ",\"level\":" + json_string(event.level);
    if (scope.release) {
        out += ",\"release\":" + json_string(*scope.release);
    }
    if (scope.environment) {
        out += ",\"environment\":" + json_string(*scope.environment);
    }
    if (!scope.tags.empty()) {
        out += ",\"tags\":{";
        bool first = true;
        for (const auto& [key, value] : scope.tags) {
            out += first ? "" : ",";
            first = false;
            out += json_string(key) + ":" + json_string(value);
        }
        out += "}";
    }
    out += ",\"sdk\":{\"name\":" + json_string(kPackageName) +
           ",\"version\":" + json_string(kPackageVersion) + "}";
    out += ",\"contexts\":" + contexts_json();

    out += ",\"exception\":{\"values\":[";
    for (std::size_t i = 0; i < event.exceptions.size(); ++i) {
        const ExceptionRecord& record = event.exceptions[i];
        out += i == 0 ? "{" : ",{";
        out += "\"type\":" + json_string(record.type) + ",\"value\":" + json_string(record.value);
        if (!event.mechanism.empty() && i + 1 == event.exceptions.size()) {
            out +=
                ",\"mechanism\":{\"type\":" + json_string(event.mechanism) + ",\"handled\":false}";
        }
        out += "}";
    }
    out += "]}";

    if (!event.frames.empty()) {
        out += ",\"threads\":{\"values\":[{\"id\":" + std::to_string(event.thread_id) +
               ",\"current\":true";
        out += event.level == "fatal" ? ",\"crashed\":true" : "";
        out += ",\"stacktrace\":{\"frames\":[";
        for (std::size_t i = 0; i < event.frames.size(); ++i) {
            const StackFrame& frame = event.frames[i];
            char address[24];
            std::snprintf(address, sizeof address, "0x%llx",
                          static_cast<unsigned long long>(frame.address));
            char image[24];
            std::snprintf(image, sizeof image, "0x%llx",
                          static_cast<unsigned long long>(frame.image_address));
            out += i == 0 ? "{" : ",{";
            out += "\"instruction_addr\":" + json_string(address);
            if (frame.image_address != 0) {
                out += ",\"image_addr\":" + json_string(image);
            }
            if (!frame.function.empty()) {
                out += ",\"function\":" + json_string(frame.function);
            }
            if (!frame.module.empty()) {
                out += ",\"package\":" + json_string(frame.module);
            }
            out += "}";
        }
        out += "]}}]}";
    }
    out += "}";
    return out;
}

std::string event_envelope(const Event& event, const std::string& payload) {
    std::string out = "{\"event_id\":" + json_string(event.event_id) +
                      ",\"sent_at\":" + json_string(rfc3339_now()) + "}\n";
    out += "{\"type\":\"event\",\"content_type\":\"application/json\",\"length\":" +
           std::to_string(payload.size()) + "}\n";
    out += payload;
    out += "\n";
    return out;
}

}  // namespace quillet::telemetry
