// What the client benchmarks share: a figure of /proc/self/status, and a pipe with line-based
// messages to the daemon they run in a child process, so that only the client's side is counted.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "end_with_parent.hpp"
#include "quillet/client/connection_target.hpp"

namespace quillet::bench {

// One line of /proc/self/status as a number ("Threads"; "VmRSS", "VmHWM" in kB); -1 if absent.
inline long status_field(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        read_end = fds[0];
        write_end = fds[1];
    }
};

inline void send_line(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::exit(1);
    }
}

inline std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

// The daemon's address, CA file and token, as the child sends them, one line each.
inline ConnectionTarget read_target(int fd) {
    ConnectionTarget target;
    target.server = read_line(fd);
    target.ca = read_line(fd);
    target.token = read_line(fd);
    return target;
}

// Runs `daemon(commands.read_end, answers.write_end)` in a child process that ends with this one;
// the child's id.
inline pid_t start_daemon_child(void (*daemon)(int, int), const Pipe& commands,
                                const Pipe& answers) {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        testing::end_with_parent(parent);
        daemon(commands.read_end, answers.write_end);
        std::_Exit(1);  // a daemon ends the child itself
    }
    return child;
}

}  // namespace quillet::bench
