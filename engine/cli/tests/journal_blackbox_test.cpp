// Black-box runs of `journal` on temporary test homes.
#include <gtest/gtest.h>

#include "engine_runner.h"

namespace {

namespace fs = std::filesystem;
using sorvel::test::EngineRun;
using sorvel::test::TestHome;

// Reads the file's bytes unchanged. A missing file gives an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(JournalBlackBox, NoJournalYet) {
  TestHome home;
  // With no journal, every platform prints the same empty journal with version 0.
  for (const char* platform : {"macos", "windows", "linux"}) {
    const EngineRun run = home.run({"journal"}, platform);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "{\"event\":\"journal\",\"journal\":{\"entries\":[],\"version\":0}}\n");
  }
  EXPECT_FALSE(fs::exists(home.path() / ".sorvel"));  // reading creates nothing
}

TEST(JournalBlackBox, PrintsTheJournalAsStored) {
  TestHome home;
  // Keys in any order, an unknown key, values of every JSON kind, version 7.
  const std::string stored = R"({"entries": [
      {"changes": [{"applied": {"state": "present", "value": {"type": "float", "data": 1.0}},
                    "location": {"key": "autohide-delay", "domain": "com.apple.dock", "kind": "defaults"},
                    "previous": {"state": "absent"}},
                   {"location": ["registry", "HKLM", "K\\S", "N"], "previous": ["present", [1, -2, "x", null, true]],
                    "applied": {"value": {"start": "disabled"}, "state": "present"}}],
       "applied_at": 1793200000, "tweak_id": "mac.interface.dock_instant", "note": "x"}],
    "version": 7})";
  // Test-home runs read the journal from .sorvel below the home.
  home.write(".sorvel/tweaks-journal.json", stored);
  const EngineRun run = home.run({"journal"}, "macos");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The stored journal is normalized. Keys are sorted at every depth and the unknown note key is
  // dropped. The array forms of location and previous become objects with named fields. The float
  // 1.0 keeps its decimal point.
  EXPECT_EQ(run.out,
            "{\"event\":\"journal\",\"journal\":{\"entries\":[{\"applied_at\":1793200000,\"changes\":["
            "{\"applied\":{\"state\":\"present\",\"value\":{\"data\":1.0,\"type\":\"float\"}},"
            "\"location\":{\"domain\":\"com.apple.dock\",\"key\":\"autohide-delay\",\"kind\":\"defaults\"},"
            "\"previous\":{\"state\":\"absent\"}},"
            "{\"applied\":{\"state\":\"present\",\"value\":{\"start\":\"disabled\"}},"
            "\"location\":{\"hive\":\"HKLM\",\"key\":\"K\\\\S\",\"kind\":\"registry\",\"name\":\"N\"},"
            "\"previous\":{\"state\":\"present\",\"value\":[1,-2,\"x\",null,true]}}],"
            "\"tweak_id\":\"mac.interface.dock_instant\"}],\"version\":7}}\n");
  // Printing changes nothing on disk.
  EXPECT_EQ(read(home.path() / ".sorvel/tweaks-journal.json"), stored);
}

TEST(JournalBlackBox, ADamagedJournalIsKeptAsideAndReadAsEmpty) {
  TestHome home;
  // JSON cut off mid-entry, so it can't be parsed.
  const std::string damaged = R"({"version": 1, "entries": [{"tweak_id": "win.services.fax_off", "applied_at": 1)";
  home.write(".sorvel/tweaks-journal.json", damaged);
  const EngineRun run = home.run({"journal"}, "windows");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"event\":\"journal\",\"journal\":{\"entries\":[],\"version\":0}}\n");

  std::vector<fs::path> kept;
  // Only the set-aside copy remains. No fresh journal is written in its place.
  for (const auto& e : fs::directory_iterator(home.path() / ".sorvel")) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  const std::string name = kept[0].filename().string();
  // Only the prefix and suffix are checked; the part between them is not.
  EXPECT_EQ(name.rfind("tweaks-journal.json.", 0), 0u) << name;
  EXPECT_TRUE(name.ends_with(".damaged")) << name;
  EXPECT_EQ(read(kept[0]), damaged);
  // Standard error both warns and names the kept copy.
  EXPECT_NE(run.err.find("tweaks-journal.json could not be read"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(name), std::string::npos) << run.err;

  // The next run finds no journal and says nothing.
  const EngineRun again = home.run({"journal"}, "windows");
  // The damaged file was moved away, so nothing is left to warn about.
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.out, run.out);
}

TEST(JournalBlackBox, OnTheMachineTheJournalLiesInTheUserDataFolder) {
  // The real machine's rule, pointed at a temporary home and data folder.
  TestHome home;
  // Without --home, the journal is looked for in Sorvel under XDG_DATA_HOME.
  home.write("data/Sorvel/tweaks-journal.json", "{\"version\": 1, \"entries\": []}");
  const EngineRun run = sorvel::test::run_engine(
      {"journal"}, {{"HOME", home.path().string()}, {"XDG_DATA_HOME", (home.path() / "data").string()}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"event\":\"journal\",\"journal\":{\"entries\":[],\"version\":1}}\n");

  home.write(".local/share/Sorvel/tweaks-journal.json", "{\"version\": 2, \"entries\": []}");
  // An empty XDG_DATA_HOME is treated as unset and falls back to HOME/.local/share/Sorvel. The
  // version 2 in the output shows the other journal was ignored.
  const EngineRun fallback = sorvel::test::run_engine({"journal"}, {{"HOME", home.path().string()}, {"XDG_DATA_HOME", ""}});
  EXPECT_EQ(fallback.out, "{\"event\":\"journal\",\"journal\":{\"entries\":[],\"version\":2}}\n");
}

}  // namespace
