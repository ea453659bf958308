#pragma once
// The start's side of one running copy per history store
// (kit/core/app_instance.h), as the entry point runs it: after the toolkit,
// before the store opens. What the user meets of it is said in small
// windows, in Spanish and plain text, each also in one line on standard
// error.
#include <optional>

#include "kit/core/app_instance.h"

namespace sorvel::shell::OneCopy {

// How long a start waits for a copy that is quitting to end: as long as the
// quit may wait for a job that cannot stop half-way, with time for the tools
// and the history after it. A copy still there then is stuck, and the start
// says so as it does for one that does not answer.
int endingBoundMs();

// Claims the store through `instance` for this start, with its desktop
// `token`. None when this process runs on; otherwise the status it ends
// with: 0 once the running copy took the request, 1 when that copy did not
// answer (or, quitting, did not end in time), after saying so in a window.
// While the copy that holds the store quits, a window says that Sorvel is
// finishing what it was doing, the job by name where the copy named it, and
// opens when it ends; closed ("No esperar"), the start ends with 0. Once
// that copy has ended the start claims again: it runs, its window gone.
std::optional<int> claim(kit::AppInstance& instance, const kit::LaunchToken& token);

// Says that this copy runs without holding its store (`unheld`), so a later
// start would open a second copy: asked once the store is open, so that a
// store that cannot be reached at all is said once, by its own message.
void sayUnheld(const kit::AppInstance::Unheld& unheld);

}  // namespace sorvel::shell::OneCopy
