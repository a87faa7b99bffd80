// Debug and sanitizer builds of the program: the environment may change only while the process
// has one thread. Adding a variable makes the C library move the environment's table, and a
// getenv on another thread at that moment reads freed memory, a crash now and then at start-up.
// These definitions take the place of the C library's for the whole process (Qt, GLib and gRPC
// included), and a change made while other threads run ends the program at once with the
// variable's name, so that a test that starts the program fails on it.
//
// Removing a variable is let through: it never moves the table, and it is what Qt and GDK do
// with the launcher's start-up id once their own threads run.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The process's thread count from /proc/self/status; 1 when it cannot be read.
int thread_count() {
    char text[8192];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    const ssize_t read = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (read <= 0) {
        return 1;
    }
    text[read] = '\0';
    const char* line = std::strstr(text, "\nThreads:");
    return line != nullptr ? std::atoi(line + 9) : 1;
}

void refuse_while_threads_run(const char* call, const char* name, std::size_t name_length) {
    const int threads = thread_count();
    if (threads <= 1) {
        return;
    }
    std::fprintf(stderr,
                 "quillet: %s of %.*s while %d threads run; the program sets its environment at "
                 "its start, before any thread\n",
                 call, static_cast<int>(name_length), name, threads);
    std::abort();
}

template <class Function>
Function next_definition(const char* symbol) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) {
    static const auto real = next_definition<int (*)(const char*, const char*, int)>("setenv");
    if (name != nullptr && std::strchr(name, '=') == nullptr) {
        const char* now = std::getenv(name);
        if (now == nullptr || (overwrite != 0 && std::strcmp(now, value) != 0)) {
            refuse_while_threads_run("setenv", name, std::strlen(name));
        }
    }
    return real(name, value, overwrite);
}

extern "C" int putenv(char* entry) {
    static const auto real = next_definition<int (*)(char*)>("putenv");
    if (const char* equals = std::strchr(entry, '='); equals != nullptr) {
        bool already_there = false;
        for (char** at = environ; at != nullptr && *at != nullptr && !already_there; ++at) {
            already_there = *at == entry;
        }
        if (!already_there) {
            refuse_while_threads_run("putenv", entry, static_cast<std::size_t>(equals - entry));
        }
    }
    return real(entry);
}

extern "C" int clearenv() {
    static const auto real = next_definition<int (*)()>("clearenv");
    if (environ != nullptr && *environ != nullptr) {
        refuse_while_threads_run("clearenv", "every variable", std::strlen("every variable"));
    }
    return real();
}
