#include "kit/core/quitting.h"

#include <atomic>

#include "kit/core/engine_client.h"
#include "kit/core/tool_runner.h"

namespace sorvel::kit {

namespace {
// Quitting objects alive.
std::atomic<int> quitsUnderWay{0};
}  // namespace

Quitting::Quitting() {
  // Marked before anything is stopped: a tool or engine about to start
  // either sees the mark, or is among those stopped.
  quitsUnderWay.fetch_add(1);
  EngineRequest::stopForQuit();
}

Quitting::~Quitting() { quitsUnderWay.fetch_sub(1); }

bool Quitting::underWay() { return quitsUnderWay.load() > 0; }

bool Quitting::waitForTools(int boundMs) const { return ToolRunner::waitUntilNoneRuns(boundMs); }

bool Quitting::waitForLooks(int boundMs) const { return EngineRequest::waitForStoppedLooks(boundMs); }

}  // namespace sorvel::kit
