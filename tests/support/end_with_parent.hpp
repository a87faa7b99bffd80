// Child processes of a test or benchmark end with it, also when it crashes, aborts or is killed
// by its time-out, where no destructor runs to end them.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quillet::testing {

// To run in the child, between fork and exec: the kernel kills it as soon as the thread that
// started it ends. `parent` is the starting process's id taken before the fork; when it is no
// longer the parent, it ended before the wish was made, and the child ends at once.
inline void end_with_parent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(127);
    }
}

}  // namespace quillet::testing
