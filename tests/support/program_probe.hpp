// The real program run from outside, for tests and benchmarks of its start-up and closing:
// listeners that never let a connection finish, a virtual X display, a gui.toml of given
// servers, the program's start-up trace read as it comes, and closing its window as a user does.
#pragma once

#include <QElapsedTimer>
#include <QProcess>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace quillet::testing {

// A TCP listener on 127.0.0.1 that never accepts. kFullQueue: its accept queue is full, so a
// new connection's SYN is dropped as by a host off the network; kSilent: the kernel completes
// the TCP handshake, and nothing ever answers the TLS hello.
class DeadListener {
  public:
    enum class Kind { kFullQueue, kSilent };
    explicit DeadListener(Kind kind);
    ~DeadListener();
    DeadListener(const DeadListener&) = delete;
    DeadListener& operator=(const DeadListener&) = delete;

    std::string url() const;  // "https://127.0.0.1:<port>"

  private:
    int listener_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

// An Xvfb server of 1440 × 900 on a display number it picks itself; gone with the object, or
// with the process that started it.
class VirtualDisplay {
  public:
    VirtualDisplay();
    ~VirtualDisplay();
    // ":N", or empty when Xvfb could not start.
    const std::string& name() const { return name_; }

  private:
    QProcess xvfb_;
    std::string name_;
};

// One server of the gui.toml written for the program; the CA's fingerprint is pinned.
struct ProbeServer {
    std::string name;
    std::string url;
};

// Writes gui.toml under `home` with these servers, all trusting `ca_file`, and `active` as the
// active server (none when empty, which opens the Servers dialog at start-up).
void write_program_config(const TempDir& home, const std::string& ca_file,
                          const std::vector<ProbeServer>& servers, const std::string& active);

// The program running with its start-up trace on, against the gui.toml under `home`; on the
// offscreen platform, or on `display` when one is given; with `arguments`. Killed when the
// object goes, or when the process that started it ends in any way.
class ProgramRun {
  public:
    ProgramRun(const std::string& program, const TempDir& home,
               const std::string& display = std::string(),
               const std::vector<std::string>& arguments = {});
    ~ProgramRun();

    // Waits (at most `limit`) until the trace names `stage`; its time in ms since the first mark.
    std::optional<double> wait_for_stage(const std::string& stage, std::chrono::milliseconds limit);
    // Sends the window manager's close request to the program's window on its display, as
    // the title bar's close button does; false when no window of the program is mapped there
    // within `limit`.
    bool close_window(std::chrono::milliseconds limit);
    // Closes the window with one request and waits (at most `limit`) for the process to end.
    struct Closed {
        int status = -1;              // the exit status; -1: crashed, still running, no window
        double ms_after_request = 0;  // from the request to the end of the process
    };
    Closed close_and_wait(std::chrono::milliseconds limit);
    // Waits (at most `limit`) for the process to end; its exit status (-1: crashed or still
    // running).
    int wait_for_exit(std::chrono::milliseconds limit);
    // The standard error read so far (its end, when there was much).
    const std::string& errors() const { return errors_; }

  private:
    void read_errors();

    QProcess process_;
    std::string display_;
    std::string errors_;        // the newest text, at most kKeptErrorsBytes of it
    std::string partial_line_;  // the start of a line still coming
    std::map<std::string, double> stages_;
    QElapsedTimer close_requested_;
};

}  // namespace quillet::testing
