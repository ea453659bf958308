// The tweak journal: its file layout, loading (a damaged file is kept
// aside), saving through a flushed temporary file, and its entry rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/system/tweaks/journal.h"

namespace {

namespace fs = std::filesystem;
namespace tw = sorvel::tweaks;
using nlohmann::json_literals::operator""_json;

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the template is held in a mutable
    // std::string and its buffer is passed. A null return means no folder was made, and the
    // fixture stops the test there.
    std::string name = (fs::temp_directory_path() / "sorvel-journal-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    root_ = name;
  }
  // remove_all also deletes whatever a test left behind, including journals that load has kept
  // aside as damaged.
  void TearDown() override { fs::remove_all(root_); }

  const fs::path& root() const { return root_; }

  // Missing parent folders are made first. Binary mode writes the bytes exactly as given, with no
  // newline translation.
  static void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Only the root's direct entries are listed, by file name. They are sorted so a test can index
  // them whatever order the directory iteration gives.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path root_;
};

// The value object is built with "type" before "data". ExactLayout relies on this to show that the
// journal writes the keys in sorted order anyway.
tw::Change defaults_change(std::string key) {
  return {tw::location::Defaults{"com.apple.desktopservices", std::move(key)}, tw::Observed::absent(),
          tw::Observed::present(R"({"type": "bool", "data": true})"_json)};
}

// The entry gets `changes` changes on keys K0, K1, and so on. With changes = 0 it has no changes
// at all, which record treats as a removal.
tw::JournalEntry entry(std::string id, std::size_t changes = 1) {
  tw::JournalEntry e{std::move(id), 1793200000, {}};
  for (std::size_t i = 0; i < changes; ++i) {
    std::string key = "K";
    key += std::to_string(i);
    e.changes.push_back(defaults_change(key));
  }
  return e;
}

// The exact text journal_text must produce for one entry with two changes: two-space indents, one
// key per line, and no trailing newline after the closing brace.
constexpr std::string_view example_layout = R"({
  "version": 1,
  "entries": [
    {
      "tweak_id": "mac.privacy.no_ds_store",
      "applied_at": 1793200000,
      "changes": [
        {
          "location": {
            "kind": "defaults",
            "domain": "com.apple.desktopservices",
            "key": "DSDontWriteNetworkStores"
          },
          "previous": {
            "state": "absent"
          },
          "applied": {
            "state": "present",
            "value": {
              "type": "bool",
              "data": true
            }
          }
        },
        {
          "location": {
            "kind": "defaults",
            "domain": "com.apple.desktopservices",
            "key": "DSDontWriteUSBStores"
          },
          "previous": {
            "state": "absent"
          },
          "applied": {
            "state": "present",
            "value": {
              "type": "bool",
              "data": true
            }
          }
        }
      ]
    }
  ]
})";

TEST(JournalText, ExactLayout) {
  tw::Journal j;
  j.entries.push_back({"mac.privacy.no_ds_store", 1793200000,
                       {defaults_change("DSDontWriteNetworkStores"), defaults_change("DSDontWriteUSBStores")}});
  // Values held in the journal keep their keys in byte order ("data"
  // before "type"), whatever order they were built in.
  std::string expected(example_layout);
  // Both strings include the 14-space indent of the value's inner line, so a replacement only
  // matches inside a value object and keeps the layout exact.
  const std::string built = "\"type\": \"bool\",\n              \"data\": true";
  const std::string sorted = "\"data\": true,\n              \"type\": \"bool\"";
  // After each replacement the search restarts at the same position. The sorted text there no
  // longer matches, so the loop moves on to the second change's value and then ends.
  for (auto at = expected.find(built); at != std::string::npos; at = expected.find(built, at))
    expected.replace(at, built.size(), sorted);
  EXPECT_EQ(tw::journal_text(j), expected);
  // An empty entries array is written inline as [], and the text has no trailing newline.
  EXPECT_EQ(tw::journal_text(tw::Journal{}), "{\n  \"version\": 1,\n  \"entries\": []\n}");
  // A journal loaded with another version is written as version 1.
  EXPECT_EQ(tw::journal_text(tw::Journal{7, {}}), tw::journal_text(tw::Journal{}));
}

TEST(JournalText, ReadsTheDocumentedLayout) {
  // The documented layout has "type" before "data" in each value, yet it compares equal to the
  // built changes. Key order in a value does not affect equality.
  const tw::Journal j = tw::read_journal(example_layout);
  EXPECT_EQ(j.version, 1u);
  ASSERT_EQ(j.entries.size(), 1u);
  EXPECT_EQ(j.entries[0].changes,
            (std::vector<tw::Change>{defaults_change("DSDontWriteNetworkStores"), defaults_change("DSDontWriteUSBStores")}));
}

TEST(JournalText, ReadingRules) {
  // Each case pairs a text with the journal it must read as, or with nullopt when read_journal
  // must throw ReadError. Accepted: unknown fields, any non-negative integer version, any field
  // order, and observed states given as objects or as two-element arrays. Rejected: a missing
  // version or entries, a negative, fractional or string version, duplicate keys, a missing
  // applied_at, an incomplete location, an absent state with a non-null value, a present state
  // without one, a miscased state, empty input, a BOM, trailing text, and invalid UTF-8.
  const std::pair<std::string_view, std::optional<tw::Journal>> cases[] = {
      {R"({"version": 7, "entries": [], "extra": {"a": [1]}})", tw::Journal{7, {}}},
      {R"({"version": 1, "entries": [{"tweak_id": "t", "applied_at": 5, "changes": [], "note": 1}]})",
       tw::Journal{1, {{"t", 5, {}}}}},
      {R"({"entries": [], "version": 0})", tw::Journal{0, {}}},
      // Observed states in every accepted form.
      {R"({"version": 1, "entries": [{"tweak_id": "t", "applied_at": 5, "changes": [
           {"location": {"name": "Fax", "kind": "service"}, "previous": {"state": "absent", "value": null},
            "applied": {"value": 3, "state": "present", "x": 0}},
           {"location": ["gsettings", "s", "k"], "previous": ["absent", null], "applied": {"state": {"present": null}, "value": null}}]}]})",
       tw::Journal{1,
                   {{"t",
                     5,
                     {{tw::location::Service{"Fax"}, tw::Observed::absent(), tw::Observed::present(3u)},
                      {tw::location::Gsettings{"s", "k"}, tw::Observed::absent(), tw::Observed::present(nullptr)}}}}}},
      // Anything else reads as no journal at all.
      {R"({"entries": []})", std::nullopt},
      {R"({"version": 1})", std::nullopt},
      {R"({"version": -1, "entries": []})", std::nullopt},
      {R"({"version": 1.5, "entries": []})", std::nullopt},
      {R"({"version": "1", "entries": []})", std::nullopt},
      {R"({"version": 1, "version": 1, "entries": []})", std::nullopt},
      {R"({"version": 1, "entries": [{"tweak_id": "t", "changes": []}]})", std::nullopt},
      {R"({"version": 1, "entries": [{"tweak_id": "t", "applied_at": 1, "changes": [{"location": {"kind": "service"},
           "previous": {"state": "absent"}, "applied": {"state": "absent"}}]}]})",
       std::nullopt},
      {R"({"version": 1, "entries": [{"tweak_id": "t", "applied_at": 1, "changes": [{"location": {"kind": "registry",
           "hive": "hklm", "key": "k", "name": "n"}, "previous": {"state": "absent"}, "applied": {"state": "absent"}}]}]})",
       std::nullopt},
      {R"({"version": 1, "entries": [{"tweak_id": "t", "applied_at": 1, "changes": [{"location": {"kind": "service",
           "name": "n"}, "previous": {"state": "absent", "value": false}, "applied": {"state": "absent"}}]}]})",
       std::nullopt},
      {R"({"version": 1, "entries": [{"tweak_id": "t", "applied_at": 1, "changes": [{"location": {"kind": "service",
           "name": "n"}, "previous": {"state": "present"}, "applied": {"state": "absent"}}]}]})",
       std::nullopt},
      {R"({"version": 1, "entries": [{"tweak_id": "t", "applied_at": 1, "changes": [{"location": {"kind": "service",
           "name": "n"}, "previous": {"state": "Absent"}, "applied": {"state": "absent"}}]}]})",
       std::nullopt},
      {"", std::nullopt},
      {" \n ", std::nullopt},
      {"\xEF\xBB\xBF{\"version\": 1, \"entries\": []}", std::nullopt},
      {R"({"version": 1, "entries": []} {})", std::nullopt},
      {"{\"version\": 1, \"entries\": [{\"tweak_id\": \"\xFF\", \"applied_at\": 1, \"changes\": []}]}", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    std::optional<tw::Journal> got;
    // Only ReadError is caught, and it leaves got as nullopt. Any other exception fails the test.
    try {
      got = tw::read_journal(text);
    } catch (const sorvel::json::ReadError&) {
    }
    EXPECT_EQ(got, expected);
  }
}

TEST(JournalText, NumbersKeepTheirFormThroughASave) {
  // applied_at is the largest 64-bit unsigned value. The change also carries a float 1.0, a
  // negative integer, a backslash in the key, quotes in the name, and a non-ASCII string with a
  // newline. All of them must come back equal after a write and a read.
  tw::Journal j{1, {{"t", 18446744073709551615u, {}}}};
  j.entries[0].changes.push_back({tw::location::Registry{tw::Hive::HKLM, "K\\S", "N \"q\""},
                                  tw::Observed::present(R"({"data": 1.0, "type": "x", "z": [-1, 18446744073709551615]})"_json),
                                  tw::Observed::present("\u00e9\n")});
  const tw::Journal back = tw::read_journal(tw::journal_text(j));
  EXPECT_EQ(back, j);
  // 1.0 must stay a float after reading rather than becoming the integer 1. The next check
  // confirms it is also written back as "1.0".
  EXPECT_TRUE(back.entries[0].changes[0].previous.value->at("data").is_number_float());
  EXPECT_NE(tw::journal_text(back).find("\"data\": 1.0"), std::string::npos);
}

TEST(JournalEntries, RecordEntryAndRemove) {
  tw::Journal j;
  j.record(entry("a"));
  j.record(entry("b"));
  // record drops any existing entry with the same id and appends the new one. That is why "a" is
  // now after "b".
  j.record(entry("a", 2));  // replaces and moves to the end
  ASSERT_EQ(j.entries.size(), 2u);
  EXPECT_EQ(j.entries[0].tweak_id, "b");
  EXPECT_EQ(j.entries[1].tweak_id, "a");
  EXPECT_EQ(j.entries[1].changes.size(), 2u);

  j.record(entry("b", 0));  // an entry without changes only removes
  ASSERT_EQ(j.entries.size(), 1u);
  EXPECT_EQ(j.entries[0].tweak_id, "a");

  // A hand-made journal with two entries for one tweak.
  tw::Journal twice{1, {entry("x", 1), entry("y"), entry("x", 2)}};
  ASSERT_NE(twice.entry("x"), nullptr);
  EXPECT_EQ(twice.entry("x")->changes.size(), 1u);
  EXPECT_EQ(twice.entry("X"), nullptr);
  tw::Journal recorded = twice;
  // record removes every entry with the id, not just the first. Two entries are left: y and the
  // new x with three changes.
  recorded.record(entry("x", 3));
  EXPECT_EQ(recorded.entries.size(), 2u);
  EXPECT_EQ(recorded.entries.back().changes.size(), 3u);
  // remove also drops both x entries.
  twice.remove("x");
  ASSERT_EQ(twice.entries.size(), 1u);
  EXPECT_EQ(twice.entries[0].tweak_id, "y");
}

using JournalFile = TempFolder;

TEST_F(JournalFile, MissingFileLoadsEmptyAndSaveCreatesTheFolder) {
  const fs::path path = root() / "data" / "Sorvel" / "tweaks-journal.json";
  // A missing file loads as an empty journal with version 1.
  EXPECT_EQ(tw::Journal::load(path), tw::Journal{});
  EXPECT_FALSE(fs::exists(path.parent_path()));  // loading creates nothing

  tw::Journal j;
  j.record(entry("mac.privacy.no_ds_store", 2));
  // save returns a false value on success. The tests below show it returns a true value when the
  // save fails.
  ASSERT_FALSE(j.save(path));
  EXPECT_EQ(read(path), tw::journal_text(j));
  EXPECT_EQ(read(path).back(), '}');
  // Only the journal: no temporary file left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator{}), 1);

  const tw::Journal loaded = tw::Journal::load(path);
  EXPECT_EQ(loaded.version, 1u);
  EXPECT_EQ(loaded.entries, j.entries);
}

TEST_F(JournalFile, AFailedSaveLeavesTheOldJournal) {
  const fs::path path = root() / "tweaks-journal.json";
  tw::Journal first;
  first.record(entry("a"));
  ASSERT_FALSE(first.save(path));

  // The journal's place is taken by a folder the rename cannot replace.
  const fs::path blocked = root() / "blocked" / "tweaks-journal.json";
  // A directory with content sits at the journal path, so renaming the temporary file onto it
  // fails.
  fs::create_directories(blocked / "inside");
  EXPECT_TRUE(first.save(blocked));
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  // The temporary file is the journal path plus ".tmp", and it is removed when the rename fails.
  EXPECT_FALSE(fs::exists(root() / "blocked" / "tweaks-journal.json.tmp"));

  // A parent that is a file: the folder cannot be made.
  write(root() / "file", "x");
  // The parent is a regular file, so the folder cannot be created and the save reports failure.
  // The file itself is left untouched.
  EXPECT_TRUE(first.save(root() / "file" / "tweaks-journal.json"));
  EXPECT_EQ(read(root() / "file"), "x");

  // The first journal still loads unchanged after both failed saves.
  EXPECT_EQ(tw::Journal::load(path).entries, first.entries);
}

TEST_F(JournalFile, ADamagedJournalIsKeptAsideBeforeAnythingOverwritesIt) {
  const fs::path path = root() / "tweaks-journal.json";
  // A journal with previous values, cut short by hand.
  tw::Journal old;
  old.record(entry("win.privacy.diagtrack_off"));
  std::string damaged = tw::journal_text(old);
  // Dropping the last 20 bytes leaves text that is not valid JSON.
  damaged.resize(damaged.size() - 20);
  write(path, damaged);

  ::testing::internal::CaptureStderr();
  const tw::Journal loaded = tw::Journal::load(path);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // load does not throw. It returns an empty journal and moves the damaged file out of the way.
  EXPECT_EQ(loaded, tw::Journal{});  // still read as empty
  EXPECT_FALSE(fs::exists(path));

  const std::vector<std::string> files = names();
  ASSERT_EQ(files.size(), 1u);
  const std::string& aside = files[0];
  // rfind with position 0 tests for a prefix. The kept file is named after the journal, followed
  // by a part that makes the name unique and then ".damaged".
  EXPECT_EQ(aside.rfind("tweaks-journal.json.", 0), 0u) << aside;
  EXPECT_TRUE(aside.ends_with(".damaged")) << aside;
  EXPECT_EQ(read(root() / aside), damaged);
  EXPECT_NE(said.find("tweaks-journal.json could not be read"), std::string::npos) << said;
  // The message on stderr names the kept file, so a user can find it.
  EXPECT_NE(said.find(aside), std::string::npos) << said;

  // The next save writes a new journal beside the kept one.
  tw::Journal next = loaded;
  next.record(entry("win.services.fax_off"));
  ASSERT_FALSE(next.save(path));
  // The save writes a new journal and leaves the kept file's bytes unchanged.
  EXPECT_EQ(read(root() / aside), damaged);
  EXPECT_EQ(tw::Journal::load(path).entries, next.entries);

  // A second damaged journal in the same second gets a name of its own.
  write(path, "{");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tw::Journal::load(path), tw::Journal{});
  ::testing::internal::GetCapturedStderr();
  // Two kept files and no journal: the second damaged file did not overwrite the first one kept
  // aside.
  EXPECT_EQ(names().size(), 2u);  // the two kept journals
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(JournalFile, AnUnreadableJournalIsKeptAsideToo) {
  // A folder where the journal should be cannot be read as a file.
  const fs::path path = root() / "tweaks-journal.json";
  // A directory with content takes the journal's place, so reading it as a file fails.
  fs::create_directories(path / "x");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tw::Journal::load(path), tw::Journal{});
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not be read"), std::string::npos);
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(names().size(), 1u);
  // The whole directory is moved aside with its content intact, not deleted.
  EXPECT_TRUE(fs::is_directory(root() / names()[0] / "x"));
  // Nothing was in the way of a save afterwards.
  EXPECT_FALSE(tw::Journal{}.save(path));
}

}  // namespace
