// The Trash movers and the progress state that long jobs share.
#include "core/cleanup/trash.h"

#include <sys/mount.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "core/tests/cleanup/cleanup_fixture.h"
#include "core/cleanup/progress.h"
#include "core/base/walk.h"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists_no_follow(const fs::path& p) { return fs::symlink_status(p).type() != fs::file_type::not_found; }

// ---- Progress ------------------------------------------------------------

TEST(Progress, EventCarriesCountersAndDetail) {
  Progress p;
  auto e = std::get<ProgressEvent>(p.event("lens"));
  EXPECT_EQ(e.task, "lens");
  EXPECT_EQ(e.done, 0u);
  EXPECT_FALSE(e.total.has_value());
  EXPECT_FALSE(e.detail.has_value());

  p.done = 7;
  p.total = 9;
  p.set_detail("hashing");
  e = std::get<ProgressEvent>(p.event("duplicates"));
  EXPECT_EQ(e.done, 7u);
  EXPECT_EQ(e.total, 9u);
  EXPECT_EQ(e.detail, "hashing");

  p.set_detail(fs::path("/h/caf\xE9"));
  EXPECT_EQ(std::get<ProgressEvent>(p.event("lens")).detail, "/h/caf\xEF\xBF\xBD");
}

// ---- The test trash ------------------------------------------------------

TEST(TestTrash, MovesIntoTheTestTrashNumberingTakenNames) {
  TempHome home;
  const Env env = Env::sandboxed(Platform::linux, home.path());
  const fs::path trash = home / ".sorvel-test-trash";
  home.file(".sorvel-test-trash/report.pdf");
  home.file(".sorvel-test-trash/report.pdf-1");
  const auto item = home.file("a/report.pdf", 3);
  const trash::Result r = progress::to_trash(env, item);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(exists_no_follow(item));
  EXPECT_EQ(read_file(trash / "report.pdf-2"), "xxx");
}

TEST(TestTrash, CreatesTheFolderOnFirstMoveAndNeedsAName) {
  TempHome home;
  const Env env = Env::sandboxed(Platform::macos, home / "h");
  const auto item = home.file("h/x.txt");
  ASSERT_TRUE(progress::to_trash(env, item).ok);
  EXPECT_TRUE(fs::is_regular_file(home / "h/.sorvel-test-trash/x.txt"));

  const trash::Result root = progress::to_trash(env, "/");
  EXPECT_FALSE(root.ok);
  EXPECT_EQ(root.error, "no file name");
  EXPECT_EQ(progress::to_trash(env, home / "h/..").error, "no file name");
  EXPECT_FALSE(progress::to_trash(env, home / "h/missing").ok);
}

TEST(TestTrash, DanglingLinkInTheTrashIsNeverOverwritten) {
  TempHome home;
  const Env env = Env::sandboxed(Platform::linux, home.path());
  home.link(".sorvel-test-trash/notes", home / "nowhere");
  const auto item = home.file("notes", 2);
  ASSERT_TRUE(progress::to_trash(env, item).ok);
  EXPECT_TRUE(fs::is_symlink(home / ".sorvel-test-trash/notes"));
  EXPECT_EQ(read_file(home / ".sorvel-test-trash/notes-1"), "xx");
}

TEST(TestTrash, LinkedTestTrashIsRefused) {
  TempHome home;
  const Env env = Env::sandboxed(Platform::linux, home / "h");
  home.dir("elsewhere");
  for (const fs::path& target : {home / "elsewhere", home / "nowhere"}) {
    fs::remove(home / "h/.sorvel-test-trash");
    home.link("h/.sorvel-test-trash", target);
    const auto item = home.file("h/a");
    const trash::Result r = progress::to_trash(env, item);
    EXPECT_FALSE(r.ok) << target;
    EXPECT_TRUE(fs::exists(item));
    EXPECT_TRUE(fs::is_empty(home / "elsewhere"));
    EXPECT_FALSE(exists_no_follow(home / "nowhere"));
  }
}

// ---- freedesktop.org Trash ----------------------------------------------

TEST(FreedesktopTrash, PercentEncodesBytes) {
  EXPECT_EQ(trash::percent_encode("/home/u/a b%/Ñ\xFF~'()*!-_."), "/home/u/a%20b%25/%C3%91%FF~'()*!-_.");
}

TEST(FreedesktopTrash, MovesIntoFilesWithAnInfoRecord) {
  TempHome home;
  const fs::path data = home / "data";
  trash::FreedesktopMover mover(data, ::getuid());
  const auto item = home.file("docs/my report.pdf", 4);
  ASSERT_TRUE(mover.move(item).ok);
  EXPECT_FALSE(exists_no_follow(item));
  EXPECT_EQ(read_file(data / "Trash/files/my report.pdf"), "xxxx");
  const std::string info = read_file(data / "Trash/info/my report.pdf.trashinfo");
  const std::string encoded = trash::percent_encode(item.native());
  EXPECT_TRUE(std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=" + std::regex_replace(encoded, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                                "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
      << info;
  EXPECT_EQ(fs::status(data / "Trash").permissions() & fs::perms::all, fs::perms::owner_all);

  // The same name again, and a folder and a dangling link.
  const auto again = home.file("other/my report.pdf", 1);
  ASSERT_TRUE(mover.move(again).ok);
  EXPECT_EQ(read_file(data / "Trash/files/my report.2.pdf"), "x");
  EXPECT_TRUE(fs::exists(data / "Trash/info/my report.2.pdf.trashinfo"));
  home.file("folder/inside");
  ASSERT_TRUE(mover.move(home / "folder/").ok);
  EXPECT_TRUE(fs::is_regular_file(data / "Trash/files/folder/inside"));
  home.link("dangling", "nowhere");
  ASSERT_TRUE(mover.move(home / "dangling").ok);
  EXPECT_TRUE(fs::is_symlink(data / "Trash/files/dangling"));
}

TEST(FreedesktopTrash, MissingItemFailsWithoutAnInfoRecord) {
  TempHome home;
  trash::FreedesktopMover mover(home / "data", ::getuid());
  const trash::Result r = mover.move(home / "missing");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "No such file or directory");
  EXPECT_FALSE(fs::exists(home / "data/Trash/info/missing.trashinfo"));
}

// Names in Trash/files without an info record (orphans: a file, a dangling
// link, an empty folder) are never replaced, with RENAME_NOREPLACE and where
// the file system lacks it.
TEST(FreedesktopTrash, OrphansAreNeverReplaced) {
  for (const bool without_flag : {false, true}) {
    SCOPED_TRACE(without_flag ? "without RENAME_NOREPLACE" : "with RENAME_NOREPLACE");
    TempHome home;
    const fs::path files = home / "data/Trash/files";
    home.file("data/Trash/files/notes", 5);
    home.link("data/Trash/files/plan.txt", "nowhere");
    home.dir("data/Trash/files/folder");
    home.file("a/notes", 1);
    home.file("a/plan.txt", 2);
    home.file("a/folder/inside", 3);
    const auto move_all = [&] {
      trash::FreedesktopMover mover(home / "data", ::getuid());
      int failed = 0;
      for (const char* name : {"notes", "plan.txt", "folder"}) {
        if (!mover.move(home / "a" / name).ok) failed |= 1;
      }
      return failed;
    };
    const int rc = without_flag ? testing::without_rename_noreplace(move_all) : move_all();
    if (rc == testing::kNoSyscallFilter) GTEST_SKIP() << "no system call filter here";
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(read_file(files / "notes"), "xxxxx");
    EXPECT_EQ(read_file(files / "notes.2"), "x");
    EXPECT_TRUE(fs::is_symlink(files / "plan.txt"));
    EXPECT_EQ(read_file(files / "plan.2.txt"), "xx");
    EXPECT_TRUE(fs::is_empty(files / "folder"));
    EXPECT_EQ(read_file(files / "folder.2/inside"), "xxx");
    for (const char* info : {"notes.2", "plan.2.txt", "folder.2"}) {
      EXPECT_TRUE(fs::exists(home / "data/Trash/info" / (std::string(info) + ".trashinfo"))) << info;
    }
    for (const char* info : {"notes", "plan.txt", "folder"}) {
      EXPECT_FALSE(fs::exists(home / "data/Trash/info" / (std::string(info) + ".trashinfo"))) << info;
    }
    EXPECT_TRUE(fs::is_empty(home / "a"));
  }
}

// The move without RENAME_NOREPLACE, on its own: what it claims it either
// fills or removes.
TEST(FreedesktopTrash, MoveWithoutTheFlagNeverReplacesAndLeavesNoClaim) {
  TempHome home;
  home.file("to/taken", 4);
  home.dir("to/empty");
  home.file("from/f", 1);
  home.dir("from/d");
  const walk::Fd from(::open((home / "from").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const walk::Fd to(::open((home / "to").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(trash::move_no_replace_without_flag(from.get(), "f", to.get(), "taken"), EEXIST);
  EXPECT_EQ(trash::move_no_replace_without_flag(from.get(), "d", to.get(), "empty"), EEXIST);
  EXPECT_EQ(trash::move_no_replace_without_flag(from.get(), "gone", to.get(), "new"), ENOENT);
  EXPECT_EQ(read_file(home / "to/taken"), "xxxx");
  EXPECT_FALSE(exists_no_follow(home / "to/new"));
  EXPECT_EQ(trash::move_no_replace_without_flag(from.get(), "f", to.get(), "f"), 0);
  EXPECT_EQ(trash::move_no_replace_without_flag(from.get(), "d", to.get(), "d"), 0);
  EXPECT_TRUE(fs::is_empty(home / "from"));
  EXPECT_EQ(read_file(home / "to/f"), "x");
  EXPECT_TRUE(fs::is_directory(home / "to/d"));
}

// An item on another file system goes to `$topdir/.Trash-$uid` (a private
// mount namespace gives the test its own small file system).
TEST(FreedesktopTrash, OtherDeviceUsesTheTopDirectoryTrash) {
  TempHome home;
  home.dir("mnt");
  home.dir("data");
  const int rc = testing::with_own_mounts([&] {
    if (::mount("tmpfs", (home / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0) return testing::kNoMountNamespace;
    std::ofstream(home / "mnt/a b") << "x";
    trash::FreedesktopMover mover(home / "data", ::getuid());
    if (!mover.move(home / "mnt/a b").ok) return 1;
    const fs::path top = home / "mnt" / (".Trash-" + std::to_string(::getuid()));
    if (!fs::is_regular_file(top / "files/a b")) return 2;
    if (read_file(top / "info/a b.trashinfo").find("\nPath=a%20b\n") == std::string::npos) return 3;
    return fs::is_empty(home / "data") ? 0 : 4;
  });
  if (rc == testing::kNoMountNamespace) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(rc, 0);
}

// ---- The Finder -----------------------------------------------------------

TEST(FinderTrash, ScriptTakesThePathAsAnArgument) {
  EXPECT_EQ(trash::finder_script(),
            "on run argv\n"
            "  set target to POSIX file (item 1 of argv) as alias\n"
            "  tell application \"Finder\" to delete target\n"
            "end run\n");
}

TEST(FinderTrash, RunsOsascriptWithTheScriptAndThePath) {
  TempHome home;
  const fs::path log = home / "log";
  const fs::path stub = home.file("osascript");
  std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\" >> '" << log.string()
                      << "'; done\ncase \"$3\" in *fail*) echo '4:5: execution error: Finder got an error (-1728)' >&2; exit 1;; esac\n";
  fs::permissions(stub, fs::perms::owner_all);
  trash::FinderMover mover(stub.string());
  ASSERT_TRUE(mover.move("/Users/a/it's \"x\".txt").ok);
  EXPECT_EQ(read_file(log), "-e\n--\n" + std::string(trash::finder_script()) + "\n--\n/Users/a/it's \"x\".txt\n--\n");
  const trash::Result r = mover.move("/Users/a/fail");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "4:5: execution error: Finder got an error (-1728)");
  EXPECT_FALSE(trash::FinderMover((home / "none").string()).move("/x").ok);
}

}  // namespace
}  // namespace sorvel
