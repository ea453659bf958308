/*
 * Checks EngineEvent::fromLine, which turns an event kind plus one JSON line into an event or into
 * nothing. Each table row is parsed and compared with the event it should give. Absent or null
 * optional fields become empty. A wrong type, a negative or fractional number, an exponent form
 * such as 1e3, or a value past 64 bits rejects the whole line.
 */
#include "kit/core/engine_event.h"

#include <gtest/gtest.h>

namespace sorvel::kit {
namespace {

using E = EngineEvent;

// The rows show the required fields: progress needs a non-negative integer "done", and item events
// need "rule_id" and a string "path". rule_started defaults a missing index and total to 0 and
// ignores extra keys, and item_failed defaults a missing error to "". Kinds match
// case-sensitively, and unknown ones give nothing.
TEST(EngineEventMapping, LinesToEvents) {
  const struct {
    const char* name;
    const char* line;
    // nullopt means the line must be rejected.
    std::optional<EngineEvent> expected;
  } cases[] = {
      {"progress", R"({"task":"apps","done":3,"total":10,"detail":"Foo"})", E{E::Progress{"apps", 3, 10, QString("Foo")}}},
      {"progress", R"({"task":"lens","done":0,"total":null,"detail":null})", E{E::Progress{"lens", 0, {}, {}}}},
      {"progress", R"({"task":"lens","total":4})", std::nullopt},  // no "done"
      {"progress", R"({"task":"lens","done":-1})", std::nullopt},
      {"progress", R"({"task":"lens","done":1.5})", std::nullopt},
      {"rule_started", R"({"rule_id":"a","total":3})", E{E::RuleStarted{"a", 0, 3}}},
      {"rule_finished", R"({"rule_id":"a","index":1,"total":3,"bytes":18446744073709551615,"item_count":4})",
       E{E::RuleFinished{"a", 1, 3, 18446744073709551615ull}}},
      {"rule_finished", R"({"rule_id":"a","bytes":-5})", std::nullopt},
      {"rule_finished", R"({"rule_id":"a","bytes":1.5})", std::nullopt},
      {"rule_finished", R"({"rule_id":"a","bytes":1e3})", std::nullopt},
      {"rule_finished", R"({"rule_id":"a","bytes":18446744073709551616})", std::nullopt},  // beyond 64 bits
      {"item_removed", R"({"rule_id":"a","path":"/p","bytes":7})", E{E::ItemRemoved{"a", "/p", 7}}},
      {"item_removed", R"({"path":"/p","bytes":7})", std::nullopt},  // no rule id
      {"item_removed", R"({"rule_id":"a","path":7})", std::nullopt},
      {"item_failed", R"({"rule_id":"files","path":"/etc/x"})", E{E::ItemFailed{"files", "/etc/x", ""}}},
      {"item_failed", R"({"rule_id":"files","path":"/x","error":"not_allowed"})",
       E{E::ItemFailed{"files", "/x", "not_allowed"}}},
      {"rule_started", R"({"rule_id":"a","index":-2,"path":"/ignored"})", E{E::RuleStarted{"a", -2, 0}}},
      {"rule_skipped", R"({"rule_id":"a"})", std::nullopt},  // unknown kind
      {"Rule_started", R"({"rule_id":"a"})", std::nullopt},
      {"rule_started", R"("rule_id")", std::nullopt},
      {"rule_started", R"({"rule_id":"a",)", std::nullopt},  // not JSON
  };
  // Each row's name doubles as the event kind given to fromLine, so the same line can be tried
  // under different kinds.
  for (const auto& c : cases) {
    EXPECT_EQ(EngineEvent::fromLine(c.name, std::string_view(c.line)), c.expected) << c.name << " " << c.line;
  }
}

}  // namespace
}  // namespace sorvel::kit
