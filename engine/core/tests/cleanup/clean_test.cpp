#include "core/cleanup/clean.h"

#include <signal.h>
#include <sys/mount.h>

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "core/cleanup/origin.h"
#include "core/cleanup/size.h"
#include "core/tests/cleanup/cleanup_fixture.h"

namespace sorvel::clean {
namespace {

namespace fs = std::filesystem;
using testing::make_rule;
using testing::Recorder;
using testing::TempHome;

bool exists_no_follow(const fs::path& p) { return fs::symlink_status(p).type() != fs::file_type::not_found; }

CleanOptions chosen(std::vector<std::string> ids, std::vector<std::string> exclude = {}, bool dry_run = false) {
  CleanOptions o;
  o.rules = std::move(ids);
  o.exclude = std::move(exclude);
  o.dry_run = dry_run;
  return o;
}

TEST(Clean, NothingChosenTouchesNothing) {
  TempHome home;
  home.file(".cache/a");
  const auto rules = rules::builtin();
  Recorder rec;
  const CleanReport r = clean(Env::sandboxed(Platform::linux, home.path()), rules, chosen({}), rec.sink());
  EXPECT_TRUE(r.rules.empty());
  EXPECT_EQ(r.freed_bytes, 0u);
  EXPECT_EQ(r.removed, 0u);
  EXPECT_TRUE(rec.events.empty());
  EXPECT_TRUE(fs::exists(home / ".cache/a"));
}

TEST(Clean, RemovesItemsInCatalogueOrderWithEvents) {
  TempHome home;
  home.file(".cache/dir/inner", 9000);
  home.file(".cache/file", 10);
  home.dir("target/sub");
  home.link(".cache/link", home / "target");
  const auto rules = rules::builtin();
  Recorder rec;
  const CleanReport r = clean(Env::sandboxed(Platform::linux, home.path()), rules,
                              chosen({"system.user_caches", "dev.npm_cache", "no.such"}), rec.sink());
  ASSERT_EQ(r.rules.size(), 2u);
  EXPECT_EQ(r.rules[0].rule_id, "dev.npm_cache");  // catalogue order
  EXPECT_EQ(r.rules[0].removed, 0u);
  EXPECT_EQ(r.rules[1].rule_id, "system.user_caches");
  EXPECT_EQ(r.rules[1].removed, 3u);
  EXPECT_FALSE(r.rules[1].skipped.has_value());
  EXPECT_TRUE(r.failures.empty());
  EXPECT_TRUE(fs::is_empty(home / ".cache"));
  // A link to a folder goes, the folder stays.
  EXPECT_TRUE(fs::exists(home / "target/sub"));
  ASSERT_EQ(rec.events.size(), 3u);
  std::uint64_t sum = 0;
  for (const EngineEvent& e : rec.events) {
    const auto& removed = std::get<ItemRemoved>(e);
    EXPECT_EQ(removed.rule_id, "system.user_caches");
    sum += removed.bytes;
  }
  EXPECT_EQ(r.rules[1].freed_bytes, sum);
  EXPECT_EQ(r.freed_bytes, sum);
  EXPECT_EQ(r.removed, 3u);
}

TEST(Clean, RunningApplicationSkipsTheRule) {
  TempHome home;
  home.file("a/x");
  // A "sleep" of the test's own, waited for until it has reached exec, and
  // ended whatever the test's outcome.
  struct Sleeper {
    pid_t pid = ::fork();
    Sleeper() {
      if (pid == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
      for (int i = 0; i < 500; ++i) {
        std::string name;
        if (std::getline(std::ifstream(comm), name) && name == "sleep") break;
        ::usleep(10000);
      }
    }
    ~Sleeper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } sleeper;
  std::vector<rules::Rule> rules = {make_rule("x.busy", {"~/a"})};
  rules[0].requires_closed = {"core_tests", "Core_Tests.exe", "sleep", "not-running"};
  Recorder rec;
  for (const bool dry : {false, true}) {
    const CleanReport r =
        clean(Env::sandboxed(Platform::linux, home.path()), rules, chosen({"x.busy"}, {}, dry), rec.sink());
    ASSERT_EQ(r.rules.size(), 1u);
    EXPECT_EQ(r.rules[0].skipped, "app_running:core_tests,sleep");
    EXPECT_EQ(r.rules[0].removed, 0u);
    EXPECT_EQ(r.rules[0].freed_bytes, 0u);
  }
  EXPECT_TRUE(rec.events.empty());
  EXPECT_TRUE(fs::exists(home / "a/x"));
}

TEST(Clean, ExclusionsKeepItemsByComponentsAndByText) {
  TempHome home;
  home.file("c/keep");
  home.file("c/caf\xE9");
  home.file("c/go");
  const std::vector<rules::Rule> rules = {make_rule("x.c", {"~/c"})};
  const CleanReport r = clean(Env::sandboxed(Platform::linux, home.path()), rules,
                              chosen({"x.c"}, {(home / "c//keep/").string(), (home / "c/caf\xEF\xBF\xBD").string(),
                                               (home / "c/none").string()}),
                              discard_event);
  EXPECT_EQ(r.removed, 1u);
  EXPECT_TRUE(fs::exists(home / "c/keep"));
  EXPECT_TRUE(fs::exists(home / "c/caf\xE9"));
  EXPECT_FALSE(fs::exists(home / "c/go"));
}

TEST(Clean, DryRunCountsAndChangesNothing) {
  TempHome home;
  home.file("c/a", 5000);
  home.file("c/b", 10);
  const std::vector<rules::Rule> rules = {make_rule("x.c", {"~/c"})};
  Recorder rec;
  const CleanReport r =
      clean(Env::sandboxed(Platform::linux, home.path()), rules, chosen({"x.c"}, {(home / "c/b").string()}, true), rec.sink());
  EXPECT_TRUE(r.dry_run);
  EXPECT_EQ(r.removed, 1u);
  EXPECT_EQ(r.freed_bytes, testing::blocks_of(home / "c/a"));
  EXPECT_TRUE(rec.events.empty());
  EXPECT_TRUE(fs::exists(home / "c/a"));
}

TEST(Clean, CancelStopsAtTheFirstItemLeft) {
  TempHome home;
  home.file("a/x");
  home.file("b/keep");
  home.file("c/x");
  std::vector<rules::Rule> rules = {make_rule("x.a", {"~/a"}), make_rule("x.b", {"~/b"}), make_rule("x.c", {"~/c"})};
  rules[0].requires_closed = {"core_tests"};
  const std::atomic<bool> cancel{true};
  const CleanReport r = clean_cancellable(Env::sandboxed(Platform::linux, home.path()), rules,
                                          chosen({"x.a", "x.b", "x.c"}, {(home / "b/keep").string()}), cancel,
                                          discard_event);
  EXPECT_TRUE(r.cancelled);
  ASSERT_EQ(r.rules.size(), 3u);
  EXPECT_TRUE(r.rules[0].skipped.has_value());
  EXPECT_EQ(r.rules[1].removed, 0u);
  EXPECT_EQ(r.rules[2].rule_id, "x.c");
  EXPECT_EQ(r.rules[2].removed, 0u);
  EXPECT_TRUE(fs::exists(home / "c/x"));
}

TEST(Clean, PartlyRemovedFolderIsOneFailure) {
  TempHome home;
  home.file("c/item/loose", 20000);
  home.file("c/item/locked/kept", 10);
  fs::permissions(home.path(), fs::perms::all);
  fs::permissions(home / "c", fs::perms::all);
  fs::permissions(home / "c/item", fs::perms::all);
  fs::permissions(home / "c/item/loose", fs::perms::all);
  fs::permissions(home / "c/item/locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
  if (::geteuid() != 0) fs::permissions(home / "c/item/locked", fs::perms::owner_read | fs::perms::owner_exec);
  const std::uint64_t loose = testing::blocks_of(home / "c/item/loose");
  const std::vector<rules::Rule> rules = {make_rule("x.c", {"~/c"})};
  const int rc = testing::as_unprivileged([&] {
    Recorder rec;
    const CleanReport r = clean(Env::sandboxed(Platform::linux, home.path()), rules, chosen({"x.c"}), rec.sink());
    if (r.failures.size() != 1 || r.failures[0].path != (home / "c/item").string()) return 1;
    if (r.failures[0].error != "Permission denied") return 2;
    if (r.removed != 0 || r.freed_bytes != loose) return 3;
    if (rec.events.size() != 1 || std::get<ItemFailed>(rec.events[0]).error != "Permission denied") return 4;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(fs::exists(home / "c/item/loose"));
  EXPECT_TRUE(fs::exists(home / "c/item/locked/kept"));
}

TEST(Clean, MissingItemFailsWithNothingFreed) {
  TempHome home;
  EXPECT_EQ(delete_path(home / "gone", [](const fs::path&) { return true; }), "No such file or directory");
  home.file("x");
  EXPECT_EQ(delete_path(home / "x", [](const fs::path&) { return false; }), "not_allowed");
  EXPECT_TRUE(fs::exists(home / "x"));
}

TEST(Clean, DeletingThroughHandlesNeverFollowsAFinalLink) {
  TempHome home;
  home.file("precious/file");
  home.link("swapped", home / "precious");
  fs::path seen;
  EXPECT_EQ(delete_path(home / "swapped", [&](const fs::path& real) {
              seen = real;
              return true;
            }),
            std::nullopt);
  EXPECT_FALSE(exists_no_follow(home / "swapped"));
  EXPECT_TRUE(fs::exists(home / "precious/file"));
  EXPECT_EQ(seen, fs::canonical(home.path()) / "swapped");
}

TEST(Clean, TrashRuleUnderATestHomeGoesToTheTestTrash) {
  TempHome home;
  home.file(".cache/huggingface/hub/model", 100);
  const auto rules = rules::builtin();
  const CleanReport r =
      clean(Env::sandboxed(Platform::linux, home.path()), rules, chosen({"ai.huggingface"}), discard_event);
  EXPECT_EQ(r.removed, 1u);
  EXPECT_TRUE(fs::exists(home / ".sorvel-test-trash/hub/model"));
  EXPECT_FALSE(fs::exists(home / ".cache/huggingface/hub"));
}

TEST(Clean, TrashRuleOnTheRealMachineUsesTheFreedesktopTrash) {
  TempHome home;
  home.file("h/.cache/huggingface/hub/model", 100);
  const Env env = Env::make(Platform::linux, home / "h", {{"XDG_DATA_HOME", (home / "data").string()}});
  const auto rules = rules::builtin();
  Recorder rec;
  const CleanReport r = clean(env, rules, chosen({"ai.huggingface"}), rec.sink());
  EXPECT_EQ(r.removed, 1u);
  EXPECT_TRUE(fs::exists(home / "data/Trash/files/hub/model"));
  EXPECT_TRUE(fs::exists(home / "data/Trash/info/hub.trashinfo"));
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(std::get<ItemRemoved>(rec.events[0]).path, (home / "h/.cache/huggingface/hub").string());
}

// A clean of the Trash that keeps one thing, named by its entry's path as
// the scan listed it (or by its record's): that thing stays whole, its record
// with it, and everything else goes with its record. A dry run counts the
// same things.
TEST(Clean, TrashKeepsAThingWholeAndRemovesTheRestWithTheirRecords) {
  const struct {
    const char* keep;
    std::set<std::string> left;
  } cases[] = {
      {"files/carpeta-vieja", {"files/carpeta-vieja", "info/carpeta-vieja.trashinfo"}},
      {"files/informe.pdf", {"files/informe.pdf", "info/informe.pdf.trashinfo"}},
      {"files/sin-registro.txt", {"files/sin-registro.txt"}},
      {"info/sin-archivo.odt.trashinfo", {"info/sin-archivo.odt.trashinfo"}},
      {"info/informe.pdf.trashinfo", {"files/informe.pdf", "info/informe.pdf.trashinfo"}},
  };
  const auto rules = rules::builtin();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    TempHome home;
    const testing::TrashOfFour trash(home);
    const Env env = Env::sandboxed(Platform::linux, home.path());
    std::uint64_t kept = 0;
    for (const std::string& left : c.left) kept += size::measure(trash.root / left).bytes;
    const std::uint64_t all = size::measure(trash.root / "files").bytes + size::measure(trash.root / "info").bytes -
                              testing::blocks_of(trash.root / "files") - testing::blocks_of(trash.root / "info");
    const std::vector<std::string> exclude{(trash.root / c.keep).string()};

    Recorder rec;
    const CleanReport dry = clean(env, rules, chosen({"trash.user"}, exclude, true), rec.sink());
    EXPECT_EQ(dry.removed, 3u);
    EXPECT_EQ(dry.freed_bytes, all - kept);
    EXPECT_TRUE(rec.events.empty());

    const CleanReport r = clean(env, rules, chosen({"trash.user"}, exclude), rec.sink());
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(r.removed, 3u);
    EXPECT_EQ(r.freed_bytes, all - kept);
    EXPECT_EQ(trash.left(), c.left);
    // One event per thing removed, by the path the scan lists it under.
    std::set<std::string> gone;
    for (const char* item : {"files/carpeta-vieja", "files/informe.pdf", "files/sin-registro.txt",
                             "info/sin-archivo.odt.trashinfo"}) {
      if (!c.left.count(item)) gone.insert((trash.root / item).string());
    }
    std::set<std::string> told;
    std::uint64_t sum = 0;
    for (const EngineEvent& e : rec.events) {
      told.insert(std::get<ItemRemoved>(e).path);
      sum += std::get<ItemRemoved>(e).bytes;
    }
    EXPECT_EQ(rec.events.size(), 3u);
    EXPECT_EQ(told, gone);
    EXPECT_EQ(sum, all - kept);
  }
}

// A thing's record goes only once its entry has wholly gone: an entry that
// could be removed only in part keeps its record, so what is left of it can
// still be put back. An entry that went while its record could not is told
// by the record's path. What did leave the disk counts as freed.
TEST(Clean, TrashRecordGoesOnlyOnceItsEntryHasWhollyGone) {
  TempHome home;
  const fs::path trash = home / ".local/share/Trash";
  home.file(".local/share/Trash/files/atascada/suelta", 20000);
  home.file(".local/share/Trash/files/atascada/cerrada/dentro", 10);
  home.file(".local/share/Trash/info/atascada.trashinfo", 60);
  home.file(".local/share/Trash/files/libre.txt", 9000);
  home.file(".local/share/Trash/info/libre.txt.trashinfo", 60);
  for (const fs::path& p : {home.path(), home / ".local", home / ".local/share", trash, trash / "files",
                            trash / "files/atascada", trash / "files/atascada/suelta", trash / "info"}) {
    fs::permissions(p, fs::perms::all);
  }
  // Locked for whoever removes: nothing inside "cerrada", no record in "info".
  const auto locked = ::geteuid() == 0 ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec
                                       : fs::perms::owner_read | fs::perms::owner_exec;
  fs::permissions(trash / "files/atascada/cerrada", locked);
  fs::permissions(trash / "info", locked);
  const std::uint64_t freed = testing::blocks_of(trash / "files/atascada/suelta") +
                              testing::blocks_of(trash / "files/libre.txt");
  const auto rules = rules::builtin();
  const int rc = testing::as_unprivileged([&] {
    Recorder rec;
    const CleanReport r =
        clean(Env::sandboxed(Platform::linux, home.path()), rules, chosen({"trash.user"}), rec.sink());
    std::set<std::pair<std::string, std::string>> failed;
    for (const Failure& f : r.failures) failed.emplace(f.path, f.error);
    const std::set<std::pair<std::string, std::string>> expected{
        {(trash / "files/atascada").string(), "Permission denied"},
        {(trash / "info/libre.txt.trashinfo").string(), "Permission denied"}};
    if (failed != expected) return 1;
    if (r.removed != 0) return 2;
    if (r.freed_bytes != freed) return 3;
    if (rec.events.size() != 2) return 4;
    for (const EngineEvent& e : rec.events) {
      if (!std::holds_alternative<ItemFailed>(e)) return 5;
    }
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(fs::exists(trash / "files/atascada/suelta"));
  EXPECT_TRUE(fs::exists(trash / "files/atascada/cerrada/dentro"));
  EXPECT_TRUE(fs::exists(trash / "info/atascada.trashinfo"));
  EXPECT_FALSE(fs::exists(trash / "files/libre.txt"));
  EXPECT_TRUE(fs::exists(trash / "info/libre.txt.trashinfo"));
}

// A record that is a link goes as a link: what it leads to, outside the
// Trash, stays.
TEST(Clean, TrashRecordThatIsALinkIsNeverFollowed) {
  TempHome home;
  home.file("Documentos/precioso.odt", 100);
  home.file(".local/share/Trash/files/enlazado.txt", 100);
  home.link(".local/share/Trash/info/enlazado.txt.trashinfo", home / "Documentos/precioso.odt");
  const CleanReport r =
      clean(Env::sandboxed(Platform::linux, home.path()), rules::builtin(), chosen({"trash.user"}), discard_event);
  EXPECT_EQ(r.removed, 1u);
  EXPECT_TRUE(r.failures.empty());
  EXPECT_TRUE(fs::is_empty(home / ".local/share/Trash/files"));
  EXPECT_TRUE(fs::is_empty(home / ".local/share/Trash/info"));
  EXPECT_TRUE(fs::exists(home / "Documentos/precioso.odt"));
}

// A mount inside an item (a bind mount in a private mount namespace) is left
// alone and reported; everything else of the item goes.
TEST(Clean, NeverCrossesIntoAnotherFileSystem) {
  TempHome home;
  home.file("other/precious", 10);
  home.file("c/item/loose", 10);
  home.dir("c/item/mnt");
  const std::vector<rules::Rule> rules = {make_rule("x.c", {"~/c"})};
  const int rc = testing::with_own_mounts([&] {
    if (::mount((home / "other").c_str(), (home / "c/item/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return testing::kNoMountNamespace;
    }
    const CleanReport r = clean(Env::sandboxed(Platform::linux, home.path()), rules, chosen({"x.c"}), discard_event);
    if (r.failures.size() != 1) return 1;
    if (r.failures[0].error != "another file system is mounted at " + (home / "c/item/mnt").string() + "; it was left alone") {
      return 2;
    }
    if (fs::exists(home / "c/item/loose")) return 3;
    return fs::exists(home / "c/item/mnt/precious") ? 0 : 4;
  });
  if (rc == testing::kNoMountNamespace) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(fs::exists(home / "other/precious"));
}

// Between collection and disposal the folder holding an item is swapped:
// for a link to another folder that holds a file of the same name, or for a
// new folder of the same name. The item fails and nothing else is touched,
// on the real-machine path and under a test home, for deleting and trashing
// rules, for a literal target and a wildcard one.
TEST(Clean, AFolderSwappedAfterCollectionIsLeftAlone) {
  enum class Swap { link, folder };
  struct Case {
    bool sandboxed;
    rules::Disposal disposal;
    const char* target;
    Swap swap;
  };
  const Case cases[] = {
      {true, rules::Disposal::delete_, "~/b/x/old", Swap::link},
      {false, rules::Disposal::delete_, "~/b/x/old", Swap::link},
      {false, rules::Disposal::delete_, "~/b/*/old", Swap::link},
      {true, rules::Disposal::trash, "~/b/*/old", Swap::link},
      {false, rules::Disposal::trash, "~/b/x/old", Swap::link},
      {false, rules::Disposal::delete_, "~/b/*/old", Swap::folder},
      {true, rules::Disposal::trash, "~/b/x/old", Swap::folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.sandboxed ? " sandboxed" : " real") +
                 (c.disposal == rules::Disposal::trash ? " trash" : " delete") +
                 (c.swap == Swap::link ? " link" : " folder"));
    TempHome root;
    const fs::path home = root.dir("h");
    root.file("h/a/first");
    root.file("h/b/x/old", 100);
    root.file("h/Documents/old", 100);
    const Env env = c.sandboxed ? Env::sandboxed(Platform::linux, home)
                                : Env::make(Platform::linux, home, {{"XDG_DATA_HOME", (root / "data").string()}});
    std::vector<rules::Rule> rules = {make_rule("x.swap", {"~/a/first", c.target}, rules::Mode::item)};
    rules[0].disposal = c.disposal;
    bool swapped = false;
    const ProgressSink swap_after_first = [&](EngineEvent) {
      if (swapped) return;
      swapped = true;
      fs::rename(home / "b/x", home / "b/x.away");
      if (c.swap == Swap::link) {
        fs::create_symlink(home / "Documents", home / "b/x");
      } else {
        root.file("h/b/x/old", 100);
      }
    };
    const CleanReport r = clean(env, rules, chosen({"x.swap"}), swap_after_first);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(r.removed, 1u);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].path, (home / "b/x/old").string());
    EXPECT_EQ(r.failures[0].error, origin::kChanged);
    EXPECT_TRUE(fs::exists(home / "Documents/old"));
    EXPECT_TRUE(fs::exists(home / "b/x.away/old"));
    EXPECT_TRUE(fs::exists(home / "b/x/old"));
    EXPECT_FALSE(fs::exists(home / "a/first"));
  }
}

TEST(Clean, OpeningBeneathAFolderFollowsNoLinkAndNeverLeavesIt) {
  TempHome home;
  home.file("base/sub/deeper/f");
  home.dir("elsewhere");
  home.link("base/sub/jump", home / "elsewhere");
  home.link("base/sub/deeper/loop", "../deeper");
  const walk::Fd base(::open((home / "base").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(base);
  // With openat2 where the kernel has it, and the way taken without it.
  for (const auto open : {origin::open_beneath, origin::open_beneath_step_by_step}) {
    EXPECT_TRUE(open(base.get(), "sub/deeper", O_RDONLY | O_DIRECTORY));
    EXPECT_TRUE(open(base.get(), "sub//deeper/", O_RDONLY | O_DIRECTORY));
    EXPECT_TRUE(open(base.get(), ".", O_RDONLY | O_DIRECTORY));
    const std::pair<const char*, std::vector<int>> refused[] = {
        {"sub/jump", {ELOOP, ENOTDIR}},
        {"sub/jump/x", {ELOOP, ENOTDIR}},
        {"sub/deeper/loop", {ELOOP, ENOTDIR}},
        {"sub/jump/../deeper", {EXDEV}},
        {"../base", {EXDEV}},
        {"/tmp", {EXDEV}},
    };
    for (const auto& [rel, errors] : refused) {
      errno = 0;
      EXPECT_FALSE(open(base.get(), rel, O_RDONLY | O_DIRECTORY)) << rel;
      EXPECT_NE(std::find(errors.begin(), errors.end(), errno), errors.end()) << rel << ": " << errno;
    }
  }
}

}  // namespace
}  // namespace sorvel::clean
