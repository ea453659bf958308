// Black-box runs of `lens`, `large-files`, `duplicates` and `trash-files`
// on temporary test homes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/base/process.h"
#include "engine_runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sorvel::test::EngineRun;
using sorvel::test::TestHome;

// The run ended with status 0, nothing on standard error, and a last line
// naming `event`; returns that line's report.
json result_report(const EngineRun& run, const std::string& event) {
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const json last = run.result();
  EXPECT_EQ(last["event"], event) << run.out;
  return last["report"];
}

std::vector<json> lines_with(const EngineRun& run, const std::string& event) {
  std::vector<json> out;
  for (const json& line : run.lines()) {
    if (line["event"] == event) out.push_back(line);
  }
  return out;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

void sparse(const fs::path& p, std::uint64_t length) {
  fs::create_directories(p.parent_path());
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
  ::close(fd);
}

TEST(DiskBlackBox, LensFoldsTheFortyFirstChildIntoOtros) {
  TestHome home;
  for (int i = 0; i < 41; ++i) home.write(fs::path("many") / std::string("f").append(std::to_string(i)), std::string(100 + i, 'x'));
  const EngineRun run = home.run({"lens", "--path", (home.path() / "many").string(), "--top", "40"});
  const json r = result_report(run, "lens_report");
  // Keys in ascending byte order at every depth.
  const std::string head = "{\"event\":\"lens_report\",\"report\":{\"cancelled\":false,\"duration_ms\":";
  EXPECT_EQ(run.out.substr(run.out.rfind("{\"event\":\"lens_report\""), head.size()), head);
  const json& kids = r["root"]["children"];
  ASSERT_EQ(kids.size(), 41u);
  EXPECT_EQ(kids[40]["name"], "Otros");
  EXPECT_EQ(kids[40]["other_count"], 1);
  EXPECT_EQ(kids[40]["is_dir"], false);
  EXPECT_EQ(kids[40]["children"], json::array());
  EXPECT_EQ(kids[0]["other_count"], nullptr);
  EXPECT_EQ(r["total_files"], 41);
  EXPECT_EQ(r["root"]["name"], "many");
  EXPECT_EQ(r["unreadable"], json::array());
  const auto progress = lines_with(run, "progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back()["task"], "lens");
  EXPECT_EQ(progress.back()["done"], 41);
  EXPECT_EQ(progress.back()["total"], nullptr);
}

TEST(DiskBlackBox, LensOfAMissingPath) {
  TestHome home;
  const std::string missing = (home.path() / "nowhere").string();
  const json r = result_report(home.run({"lens", "--path", missing}), "lens_report");
  EXPECT_EQ(r["root"]["unreadable"], true);
  EXPECT_EQ(r["root"]["is_dir"], true);
  EXPECT_EQ(r["root"]["bytes"], 0);
  EXPECT_EQ(r["unreadable"], json::array({missing}));
  EXPECT_EQ(r["unreadable_count"], 1);
  EXPECT_EQ(r["total_files"], 0);
}

TEST(DiskBlackBox, SparseAndHardLinkedFiles) {
  TestHome home;
  sparse(home.path() / "Videos/exact.mkv", 50'000'000);
  sparse(home.path() / "Videos/under.mkv", 49'999'999);
  fs::create_hard_link(home.path() / "Videos/exact.mkv", home.path() / "Videos/again.mkv");
  // The space map counts allocated blocks (a sparse file is small) and
  // counts both names of a hard-linked file.
  const json map = result_report(home.run({"lens"}), "lens_report");
  EXPECT_EQ(map["total_files"], 3);
  EXPECT_LT(map["root"]["bytes"].get<std::uint64_t>(), 1'000'000u);
  // Large files go by length, in decimal megabytes: 50 MB is listed, one byte less is not.
  const json large = result_report(home.run({"large-files"}), "large_files_report");
  ASSERT_EQ(large["files"].size(), 2u);
  EXPECT_EQ(large["files"][0]["bytes"], 50'000'000);
  EXPECT_EQ(large["files"][0]["kind"], "video");
  EXPECT_EQ(large["files"][0]["name"], "again.mkv");  // equal sizes by path
  EXPECT_EQ(large["files"][1]["name"], "exact.mkv");
  EXPECT_EQ(large["scanned_files"], 3);
  EXPECT_EQ(large["total_bytes"], 100'000'000);
  // Two names of one file are one candidate: no duplicate group.
  const json dups = result_report(home.run({"duplicates", "--min-kb", "0"}), "duplicates_report");
  EXPECT_EQ(dups["groups"], json::array());
  EXPECT_EQ(dups["hashed_files"], 0);
}

TEST(DiskBlackBox, DuplicateDigestIsBlake3AsB3sumPrintsIt) {
  TestHome home;
  const std::string data = random_bytes(1'048'576, 11);
  home.write("Documents/report.bin", data);
  const fs::path copy = home.write("Downloads/report (1).bin", data);
  // One byte short of the default minimum of 1024 KiB: never a candidate.
  const std::string small = random_bytes(1'048'575, 12);
  home.write("a/small.bin", small);
  home.write("b/small.bin", small);
  // Same length, different contents.
  home.write("c/same-size.bin", random_bytes(1'048'576, 13));
  const EngineRun run = home.run({"duplicates"});
  const json r = result_report(run, "duplicates_report");
  ASSERT_EQ(r["groups"].size(), 1u);
  const json& g = r["groups"][0];
  const sorvel::process::Result b3 = sorvel::process::run({"b3sum", "--no-names", copy.string()});
  ASSERT_TRUE(b3.ok()) << b3.start_error << b3.err;
  EXPECT_EQ(g["hash"], b3.out.substr(0, 64));
  EXPECT_EQ(g["bytes"], 1'048'576);
  EXPECT_EQ(g["wasted"], 1'048'576);
  EXPECT_EQ(g["files"][0]["name"], "report.bin");
  EXPECT_EQ(g["files"][0]["keep"], true);
  EXPECT_EQ(g["files"][0]["in_downloads"], false);
  EXPECT_EQ(g["files"][1]["keep"], false);
  EXPECT_EQ(g["files"][1]["in_downloads"], true);
  EXPECT_EQ(r["scanned_files"], 5);
  EXPECT_EQ(r["hashed_files"], 2);  // the same-size file differs from the first 64 KiB on
  std::vector<std::string> details;
  for (const json& p : lines_with(run, "progress")) details.push_back(p["detail"].is_null() ? "" : p["detail"]);
  ASSERT_FALSE(details.empty());
  EXPECT_EQ(details.back(), "full");
}

TEST(DiskBlackBox, TrashFilesRefusesAndNumbers) {
  TestHome home;
  const fs::path a = home.write("a/notes.txt", "one");
  const fs::path b = home.write("b/notes.txt", "two");
  home.write("Library/prefs.txt", "x");
  fs::create_directory_symlink(home.path() / "a", home.path() / "linked");
  const std::vector<std::string> args = {"trash-files",
                                         "--path", a.string(),
                                         "--path", b.string(),
                                         "--path", (home.path() / "Library/prefs.txt").string(),
                                         "--path", (home.path() / "linked/notes.txt").string(),
                                         "--path", "relative.txt"};
  const EngineRun run = home.run(args);
  const json r = result_report(run, "trash_report");
  EXPECT_EQ(r["removed"], json::array({a.string(), b.string()}));
  ASSERT_EQ(r["failures"].size(), 3u);
  for (const json& f : r["failures"]) EXPECT_EQ(f["error"], "not_allowed");
  EXPECT_EQ(r["failures"][1]["path"], (home.path() / "linked/notes.txt").string());
  const fs::path trash = home.path() / ".sorvel-test-trash";
  EXPECT_TRUE(fs::exists(trash / "notes.txt"));
  EXPECT_TRUE(fs::exists(trash / "notes.txt-1"));
  EXPECT_TRUE(fs::exists(home.path() / "Library/prefs.txt"));
  const auto removed = lines_with(run, "item_removed");
  const auto failed = lines_with(run, "item_failed");
  ASSERT_EQ(removed.size(), 2u);
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_EQ(removed[0]["rule_id"], "files");
  EXPECT_EQ(failed[2]["path"], "relative.txt");
  EXPECT_EQ(lines_with(run, "progress").size(), 0u);
}

// What the space map sends: a folder moves whole; the home, a hidden folder,
// one inside Library and a link to a folder do not.
TEST(DiskBlackBox, TrashFilesMovesFoldersWhole) {
  TestHome home;
  home.write("old/photos/a.jpg", std::string(3000, 'a'));
  home.write(".config/app/settings", "x");
  home.write("Library/Caches/c", "x");
  fs::create_directory_symlink(home.path() / "old", home.path() / "shortcut");
  const std::string h = home.path().string();
  const EngineRun run = home.run({"trash-files", "--path", h + "/old", "--path", h, "--path", h + "/.config/app",
                                  "--path", h + "/Library/Caches", "--path", h + "/shortcut"});
  const json r = result_report(run, "trash_report");
  EXPECT_EQ(r["removed"], json::array({h + "/old"}));
  ASSERT_EQ(r["failures"].size(), 4u);
  for (const json& f : r["failures"]) EXPECT_EQ(f["error"], "not_allowed") << f;
  EXPECT_TRUE(fs::exists(home.path() / ".sorvel-test-trash/old/photos/a.jpg"));
  EXPECT_FALSE(fs::exists(home.path() / "old"));
  EXPECT_TRUE(fs::is_symlink(home.path() / "shortcut"));
  EXPECT_TRUE(fs::exists(home.path() / ".config/app/settings"));
  EXPECT_TRUE(fs::exists(home.path() / "Library/Caches/c"));
  const auto removed = lines_with(run, "item_removed");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_GE(removed[0]["bytes"].get<std::uint64_t>(), 3000u);
  EXPECT_EQ(r["freed_bytes"], removed[0]["bytes"]);
}

// A move to the Trash asked to stop by SIGTERM, as the application stops it
// at the quit, ends between two moves: its report comes with `cancelled`,
// the status is 0, every path it moved is in the Trash and told of, what it
// says it freed is what left the folder, and every other path is where it
// was, in neither list. It is stopped once it has told of its first move
// (its output pipe holds only a few lines, so it cannot run far ahead).
TEST(DiskBlackBox, ASignalStopsTrashFilesBetweenTwoMoves) {
  TestHome home;
  std::vector<std::string> args{"--home", home.path().string(), "trash-files"};
  std::vector<std::string> paths;
  for (int i = 0; i < 100; ++i) {
    paths.push_back(home.write("Descargas/copia-" + std::to_string(i) + ".iso", std::string(5000, 'x')).string());
    args.push_back("--path");
    args.push_back(paths.back());
  }
  const fs::path folder = home.path() / "Descargas";
  const std::uint64_t before = sorvel::test::allocated_below(folder);
  sorvel::test::RunningEngine engine(args, 4096);
  ASSERT_TRUE(engine.next_event("item_removed"));
  engine.signal(SIGTERM);
  const EngineRun run = engine.finish();

  const json r = result_report(run, "trash_report");
  EXPECT_EQ(r["cancelled"], true);
  EXPECT_EQ(r["failures"], json::array());
  std::vector<std::string> told;
  std::uint64_t told_bytes = 0;
  for (const json& line : lines_with(run, "item_removed")) {
    told.push_back(line["path"]);
    told_bytes += line["bytes"].get<std::uint64_t>();
  }
  EXPECT_EQ(r["removed"], told);
  EXPECT_GT(told.size(), 0u);
  EXPECT_LT(told.size(), 50u);
  EXPECT_EQ(r["freed_bytes"], told_bytes);
  EXPECT_EQ(r["freed_bytes"], before - sorvel::test::allocated_below(folder));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const bool moved = i < told.size();
    EXPECT_EQ(fs::exists(paths[i]), !moved) << paths[i];
    EXPECT_EQ(fs::exists(home.path() / ".sorvel-test-trash" / fs::path(paths[i]).filename()), moved) << paths[i];
  }
}

// Runs the engine as an unprivileged user when the tests run as root, so
// that folders without permissions really cannot be listed.
EngineRun run_unprivileged(const std::vector<std::string>& args) {
  if (::geteuid() != 0) return sorvel::test::run_engine(args);
  std::string out_name = (std::filesystem::temp_directory_path() / "sorvel-out-XXXXXX").string();
  const int out = ::mkstemp(out_name.data());
  ::fchmod(out, 0666);
  const sorvel::test::EngineArgv engine(args);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, STDOUT_FILENO);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(120);
    ::execv(engine.program(), engine.argv());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(out_name);
  EngineRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(std::istreambuf_iterator<char>(in), {}), ""};
  ::close(out);
  ::unlink(out_name.c_str());
  return run;
}

TEST(DiskBlackBox, UnreadableFoldersAreListedUpTo200) {
  TestHome home;
  fs::permissions(home.path(), fs::perms::all, fs::perm_options::add);
  for (int i = 0; i < 250; ++i) {
    const fs::path d = home.path() / "locked" / std::string("d").append(std::to_string(i));
    fs::create_directories(d);
    fs::permissions(d, fs::perms::none);
  }
  fs::permissions(home.path() / "locked", fs::perms::all);
  const EngineRun run = run_unprivileged({"--home", home.path().string(), "lens"});
  for (int i = 0; i < 250; ++i) {
    fs::permissions(home.path() / "locked" / std::string("d").append(std::to_string(i)), fs::perms::owner_all);
  }
  ASSERT_EQ(run.status, 0) << run.out;
  const json r = run.result()["report"];
  EXPECT_EQ(r["unreadable"].size(), 200u);
  EXPECT_EQ(r["unreadable_count"], 250);
  EXPECT_EQ(r["total_files"], 0);
}

}  // namespace
