// The loopback HTTP receiver: one connection at a time, Content-Length bodies, optional stall.
#include "http_receiver.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace quillet::testing {

HttpReceiver::HttpReceiver(Mode mode) : mode_(mode) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot open the loopback receiver");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

HttpReceiver::~HttpReceiver() {
    char byte = 0;
    (void)!::write(stop_pipe_[1], &byte, 1);
    thread_.join();
    for (int fd : stalled_) {
        ::close(fd);
    }
    ::close(listen_fd_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

std::string HttpReceiver::dsn(const std::string& key, const std::string& project) const {
    return "http://" + key + "@127.0.0.1:" + std::to_string(port_) + "/" + project;
}

std::vector<HttpReceiver::Request> HttpReceiver::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool HttpReceiver::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void HttpReceiver::serve() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        Request request;
        const bool complete = read_request(fd, request);
        if (complete) {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
            arrived_.notify_all();
        }
        if (complete && mode_ == Mode::Stall) {
            stalled_.push_back(fd);
            continue;
        }
        if (complete) {
            static constexpr char kReply[] =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                "Connection: close\r\n\r\n{}";
            (void)!::send(fd, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
        }
        ::close(fd);
    }
}

bool HttpReceiver::read_request(int fd, Request& request) {
    std::string data;
    std::size_t header_end = std::string::npos;
    std::size_t body_length = 0;
    char buffer[4096];
    for (;;) {
        if (header_end != std::string::npos && data.size() >= header_end + 4 + body_length) {
            request.body = data.substr(header_end + 4, body_length);
            return true;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, 10'000) <= 0 || (fds[1].revents & POLLIN) != 0) {
            return false;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(got));
        if (header_end == std::string::npos) {
            header_end = data.find("\r\n\r\n");
            if (header_end == std::string::npos) {
                continue;
            }
            std::size_t line_end = data.find("\r\n");
            const std::string request_line = data.substr(0, line_end);
            const auto space = request_line.find(' ');
            request.method = request_line.substr(0, space);
            request.target = request_line.substr(space + 1, request_line.rfind(' ') - space - 1);
            while (line_end < header_end) {
                const std::size_t next = data.find("\r\n", line_end + 2);
                const std::string line = data.substr(line_end + 2, next - line_end - 2);
                line_end = next;
                const auto colon = line.find(':');
                if (colon == std::string::npos) {
                    continue;
                }
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers[name] = value;
            }
            if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
                body_length = std::stoul(it->second);
            }
        }
    }
}

}  // namespace quillet::testing
