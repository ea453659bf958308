#pragma once
// The start's side of one running copy per user data (kit/core/app_instance.h),
// as the entry point runs it: after the toolkit, before the store opens.
#include <optional>

#include "kit/core/app_instance.h"

namespace sorvel::shell::OneCopy {

// How long a start waits for a copy that is quitting to end: as long as the
// quit may wait for a job that cannot stop half-way, with time for the tools
// and the history after it. A copy still there then is stuck, and the start
// says so as it does for one that does not answer.
int endingBoundMs();

// Claims the user data through `instance` for this start, with its desktop
// `token`. None when this process runs on; otherwise the status it ends
// with: 0 once the running copy took the request, 1 when that copy did not
// answer (or, quitting, did not end) in time, after saying so in a small
// window, in Spanish and plain text, and in one line on standard error.
std::optional<int> claim(kit::AppInstance& instance, const kit::LaunchToken& token);

}  // namespace sorvel::shell::OneCopy
