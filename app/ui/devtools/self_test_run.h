#pragma once
// Installs the self-test into the application's start-up task: with
// "--selftest" (and a test store under /tmp) the main window's first showing
// starts the run, which prints its check lines and ends the application
// with its status.
namespace sorvel::kit {
class StartupTask;
}

namespace sorvel::devtools {

void installSelfTest(kit::StartupTask& startup);

// Ends every dialog still open, then the event loop with `status`.
void finishRun(int status);

}  // namespace sorvel::devtools
