#pragma once

#include <functional>

namespace vyn::app {

// Blocking work that must not hold up the end of the program (the database test waits up to
// its login timeout): it runs on a thread that nobody joins. The work must own or share
// everything it touches; the program's end then leaves it running and ends the process
// without destroying anything under it (end_run).
void run_detached(std::function<void()> work);

// Whether detached work is still running.
bool detached_work_running();

// Waits until no detached work runs.
void wait_for_detached_work();

// What the program does once its window has gone: with detached work still running, the
// process ends at once with `status`, its output flushed and no destructor run (the work may
// be inside a library whose globals those would tear down); otherwise answers `status`.
int end_run(int status);

}  // namespace vyn::app
