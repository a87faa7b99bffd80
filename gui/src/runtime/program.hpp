// The program entry: crash reporting first, then the toolkit, the window and the event loop.
#pragma once

namespace quillet::view {

// Runs the client and returns the process's exit status: 0 after the window closed, 1 after a
// start-up failure (reported as "Error: ..." on standard error).
int gui_main(int argc, char** argv);

}  // namespace quillet::view
