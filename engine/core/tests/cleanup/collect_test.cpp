#include "core/cleanup/collect.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "core/tests/cleanup/cleanup_fixture.h"
#include "core/base/procs.h"

namespace sorvel::collect {
namespace {

namespace fs = std::filesystem;
using testing::make_rule;
using testing::TempHome;

const Collected& find(const std::vector<Collected>& all, std::string_view id) {
  for (const Collected& c : all) {
    if (c.rule->id == id) return c;
  }
  throw std::runtime_error("rule not collected: " + std::string(id));
}

std::vector<std::string> names(const Collected& c) {
  std::vector<std::string> out;
  for (const fs::path& p : c.items) out.push_back(p.filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

using Names = std::vector<std::string>;

// ---- Catalogue order and claims -----------------------------------------

TEST(Collect, EarlierRulesClaimTheirPaths) {
  TempHome home;
  home.file(".cache/huggingface/hub/models--x/blob", 100);
  home.file(".cache/fontconfig/a");
  home.file(".cache/thumbnails/b");
  const Env env = Env::sandboxed(Platform::linux, home.path());
  const auto rules = rules::builtin();
  const auto all = collect(env, rules, {});
  EXPECT_EQ(all.size(), 10u);  // the rules that apply on Linux
  const Collected& hf = find(all, "ai.huggingface");
  ASSERT_EQ(hf.items.size(), 1u);
  EXPECT_EQ(hf.items[0], home / ".cache/huggingface/hub");
  // "huggingface" contains a claimed path: the user-caches rule leaves it.
  EXPECT_EQ(names(find(all, "system.user_caches")), (Names{"fontconfig", "thumbnails"}));
  EXPECT_TRUE(find(all, "dev.npm_cache").items.empty());

  fs::remove_all(home / ".cache/huggingface/hub");
  const auto again = collect(env, rules, {});
  EXPECT_TRUE(find(again, "ai.huggingface").items.empty());
  EXPECT_EQ(names(find(again, "system.user_caches")), (Names{"fontconfig", "huggingface", "thumbnails"}));
}

TEST(Collect, ClaimsWorkBothWaysAndDroppedEntriesStayFree) {
  TempHome home;
  home.file("c/keep.me/x");
  home.file("c/inner/deep/y");
  home.file("c/other");
  std::vector<rules::Rule> rules = {
      make_rule("a.first", {"~/c/inner/deep"}, rules::Mode::item),
      make_rule("b.contents", {"~/c"}, rules::Mode::contents),
      make_rule("c.again", {"~/c", "~/c/"}, rules::Mode::contents),
  };
  rules[1].exclude = {"keep.*", "[unclosed"};
  const auto all = collect(Env::sandboxed(Platform::linux, home.path()), rules, {});
  EXPECT_EQ(names(all[0]), (Names{"deep"}));
  EXPECT_EQ(names(all[1]), (Names{"other"}));
  // "keep.me" was excluded, not claimed: a later rule takes it, once.
  EXPECT_EQ(names(all[2]), (Names{"keep.me"}));
}

TEST(Collect, RuleWithoutTargetsHereGivesNoEntry) {
  TempHome home;
  const auto rules = std::vector<rules::Rule>{make_rule("x.none", {}, rules::Mode::item),
                                              make_rule("x.nothing", {"~/missing/*", "$UNSET/x"}, rules::Mode::item)};
  const auto all = collect(Env::sandboxed(Platform::linux, home.path()), rules, {});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].rule->id, "x.nothing");
  EXPECT_TRUE(all[0].items.empty());
  EXPECT_FALSE(all[0].blocked.has_value());
}

// ---- Links and refused folders -------------------------------------------

TEST(Collect, LinksAtOrBelowTheBaseBlockTheMatch) {
  TempHome home;
  home.file("elsewhere/GPUCache/junk");
  home.file(".config/google-chrome/Default/GPUCache/f1");
  home.link(".config/google-chrome/Default/GPUCache/link", home / "elsewhere");
  home.link(".config/google-chrome/Profile 1", home / "elsewhere");
  home.file(".config/google-chrome/Profile 2/Code Cache");  // a file: contributes nothing
  const auto rules = rules::builtin();
  const auto all = collect(Env::sandboxed(Platform::linux, home.path()), rules, {});
  const Collected& chrome = find(all, "browser.chrome");
  // The entry that is a link is an item (the link itself).
  EXPECT_EQ(names(chrome), (Names{"f1", "link"}));
  ASSERT_TRUE(chrome.blocked.has_value());
  EXPECT_EQ(chrome.blocked->kind, BlockedKind::symlink);
  EXPECT_EQ(chrome.blocked->path, (home / ".config/google-chrome/Profile 1/GPUCache").string());
}

TEST(Collect, RefusedListingIsReportedLastOneWins) {
  TempHome home;
  home.file(".config/google-chrome/A/GPUCache/x");
  home.file(".config/google-chrome/B/GPUCache/y");
  home.file(".config/google-chrome/C/GPUCache/z");
  fs::permissions(home.path(), fs::perms::all);
  for (const char* p : {".config", ".config/google-chrome", ".config/google-chrome/A", ".config/google-chrome/B",
                        ".config/google-chrome/C", ".config/google-chrome/C/GPUCache"}) {
    fs::permissions(home / p, fs::perms::all);
  }
  fs::permissions(home / ".config/google-chrome/A/GPUCache", fs::perms::none);
  fs::permissions(home / ".config/google-chrome/B/GPUCache", fs::perms::none);
  const auto rules = rules::builtin();
  const int rc = testing::as_unprivileged([&] {
    const auto all = collect(Env::sandboxed(Platform::linux, home.path()), rules, {});
    const Collected& chrome = find(all, "browser.chrome");
    if (names(chrome) != Names{"z"}) return 1;
    if (!chrome.blocked || chrome.blocked->kind != BlockedKind::permission_denied) return 2;
    return chrome.blocked->path == (home / ".config/google-chrome/B/GPUCache").string() ? 0 : 3;
  });
  EXPECT_EQ(rc, 0);
}

// ---- Age ---------------------------------------------------------------

TEST(Collect, AgeLimitCountsAFoldersNewestEntry) {
  TempHome home;
  using std::chrono::seconds;
  const seconds two_days(2 * 86400);
  testing::set_age(home.file("t/at-cutoff"), two_days + seconds(1));
  testing::set_age(home.file("t/too-new"), two_days - seconds(5));
  home.file("t/busy/written-now");
  testing::set_age(home / "t/busy", seconds(30 * 86400));
  testing::set_age(home.file("t/stale/old"), seconds(10 * 86400));
  testing::set_age(home / "t/stale", seconds(30 * 86400));
  home.link("t/dangling", "nowhere");
  testing::set_age(home / "t/dangling", seconds(3 * 86400));
  auto r = make_rule("system.temp", {"~/t"}, rules::Mode::contents);
  r.min_age_days = 2;
  const auto all = collect(Env::sandboxed(Platform::linux, home.path()), {r}, {});
  EXPECT_EQ(names(all[0]), (Names{"at-cutoff", "dangling", "stale"}));
}

// ---- Things in a Trash ---------------------------------------------------

// A rule that reaches a Trash's `files` and `info` folders takes a thrown-away
// thing as one item: its entry, with its record beside it. A record whose
// entry the rule leaves (too new here) is left with it: taken alone, it would
// leave the entry in the Trash with no way back. A record whose entry is gone
// is an item of its own.
TEST(Collect, TrashRecordsGoWithTheirEntries) {
  TempHome home;
  using std::chrono::seconds;
  const seconds old(5 * 86400);
  testing::set_age(home.file("T/files/viejo"), old);
  testing::set_age(home.file("T/info/viejo.trashinfo"), old);
  home.file("T/files/nuevo");
  testing::set_age(home.file("T/info/nuevo.trashinfo"), old);
  testing::set_age(home.file("T/info/huerfano.trashinfo"), old);
  auto r = make_rule("x.trash", {"~/T/files", "~/T/info"});
  r.min_age_days = 2;
  const auto all = collect(Env::sandboxed(Platform::linux, home.path()), {r}, {});
  const Collected& trash = all[0];
  EXPECT_EQ(names(trash), (Names{"huerfano.trashinfo", "viejo"}));
  ASSERT_EQ(trash.companions.size(), trash.items.size());
  for (std::size_t i = 0; i < trash.items.size(); ++i) {
    SCOPED_TRACE(trash.items[i].string());
    if (trash.items[i].filename() == "viejo") {
      ASSERT_TRUE(trash.companions[i]);
      EXPECT_EQ(trash.companions[i]->path, home / "T/info/viejo.trashinfo");
    } else {
      EXPECT_FALSE(trash.companions[i]);
    }
  }
}

// ---- The guard, links above the base, and the home --------------------

TEST(Collect, CachesFolderThatIsTheHomeOrAboveCollectsNothing) {
  TempHome home;
  home.file("h/notes.txt");
  home.file("h/.cache/junk");
  const fs::path h = home / "h";
  for (const std::string& value : {h.string(), h.string() + "/", home.path().string(), std::string("/"),
                                  std::string("/tmp"), h.string() + "/.cache/..", std::string("/usr/share")}) {
    const Env env = Env::make(Platform::linux, h, {{"XDG_CACHE_HOME", value}});
    const auto rules = rules::builtin();
    const auto all = collect(env, rules, {});
    EXPECT_TRUE(find(all, "system.user_caches").items.empty()) << value;
  }
  const Env normal = Env::make(Platform::linux, h, {});
  EXPECT_EQ(names(find(collect(normal, rules::builtin(), {}), "system.user_caches")), (Names{"junk"}));
}

TEST(Collect, LinkAboveTheBaseLeadingBackToTheHomeCollectsNothing) {
  TempHome home;
  // The home is x/google-chrome/P/GPUCache and its .config leads to x, so
  // the Chrome pattern's match is the home itself.
  const fs::path h = home.dir("x/google-chrome/P/GPUCache");
  home.file("x/google-chrome/P/GPUCache/notes.txt");
  home.link("x/google-chrome/P/GPUCache/.config", home / "x");
  for (const Env& env : {Env::sandboxed(Platform::linux, h), Env::make(Platform::linux, h, {})}) {
    const auto rules = rules::builtin();
    const auto all = collect(env, rules, {});
    EXPECT_TRUE(find(all, "browser.chrome").items.empty());
  }
}

TEST(Collect, TestHomeKeepsItemsWhoseRealLocationLeavesIt) {
  TempHome home;
  home.file("outside/google-chrome/P/GPUCache/junk");
  home.link("h/.config", home / "outside");
  const fs::path h = home / "h";
  EXPECT_TRUE(find(collect(Env::sandboxed(Platform::linux, h), rules::builtin(), {}), "browser.chrome").items.empty());
  // On the real machine a linked configuration folder is fine.
  EXPECT_EQ(names(find(collect(Env::make(Platform::linux, h, {}), rules::builtin(), {}), "browser.chrome")),
            (Names{"junk"}));
}

TEST(Collect, HomeThatIsNotAbsoluteCollectsNothing) {
  TempHome home;
  home.file(".cache/junk");
  const auto rules = rules::builtin();
  const int rc = testing::in_child([&] {
    if (::chdir(home.path().c_str()) != 0) return 9;
    for (const Env& env : {Env::make(Platform::linux, ".", {}), Env::sandboxed(Platform::linux, ".")}) {
      for (const Collected& c : collect(env, rules, {})) {
        if (!c.items.empty()) return 1;
      }
    }
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(Collect, HomeNamesAreMatchedAsTheirOwnBytes) {
  TempHome home;
  for (const std::string& name : {std::string("caf\xE9"), std::string("h[1]*?"), std::string("back\\slash")}) {
    home.file(name + "/.cache/mine");
    const Env env = Env::sandboxed(Platform::linux, home / name);
    EXPECT_EQ(names(find(collect(env, rules::builtin(), {}), "system.user_caches")), (Names{"mine"})) << name;
  }
  // A sibling that the unescaped pattern would also have matched is not reached.
  home.file("h1x/.cache/other");
  const Env env = Env::sandboxed(Platform::linux, home / "h[1]*?");
  EXPECT_EQ(names(find(collect(env, rules::builtin(), {}), "system.user_caches")), (Names{"mine"}));
}

// ---- Matching ------------------------------------------------------------

TEST(Glob, MatchesLevelByLevelWithoutDotEntries) {
  TempHome home;
  home.file("a/.hidden/x");
  home.file("a/b/x");
  home.file("a/c");
  home.link("a/l", home / "a/b");
  const std::string root = home.path().string();
  std::vector<fs::path> got = glob(root + "/a/*/x");
  EXPECT_EQ(got, (std::vector<fs::path>{home / "a/.hidden/x", home / "a/b/x", home / "a/l/x"}));
  EXPECT_EQ(glob(root + "/a/*").size(), 4u);
  EXPECT_EQ(glob(root + "/a/[[]x"), std::vector<fs::path>{});
  EXPECT_EQ(glob(root + "/a/[bc"), std::vector<fs::path>{});
  EXPECT_EQ(glob(root + "/a/[b]"), (std::vector<fs::path>{home / "a/b"}));
  EXPECT_EQ(glob(root + "/a/?"), (std::vector<fs::path>{home / "a/b", home / "a/c", home / "a/l"}));
  EXPECT_EQ(glob(root + "/a/c/*"), std::vector<fs::path>{});
  EXPECT_FALSE(valid_pattern("a[b"));
  EXPECT_TRUE(valid_pattern("a[]b]"));
  EXPECT_TRUE(valid_pattern("a\\[b"));
}

// ---- Running applications ------------------------------------------------

TEST(Collect, RunningMatches) {
  struct Case {
    std::vector<std::string> requires_closed;
    std::vector<std::string> running;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"ollama", "Ollama"}, {"ollama"}, {"ollama"}},
      {{"LM Studio", "lm-studio", "LM Studio.exe"}, {"LM Studio", "lm-studio"}, {"LM Studio", "lm-studio", "LM Studio.exe"}},
      {{"Google Chrome", "chrome", "chrome.exe"}, {"bash", "chrome.exe.exe"}, {"chrome"}},
      {{"chrome"}, {"CHROME.EXE"}, {}},
      {{"firefox"}, {"FireFox"}, {"firefox"}},
      {{"cargo"}, {}, {}},
  };
  for (const Case& c : cases) {
    rules::Rule r;
    r.requires_closed = c.requires_closed;
    EXPECT_EQ(running_matches(r, c.running), c.expected);
  }
}

TEST(Procs, NamesFromProcSkipZombiesAndCompleteCutNames) {
  TempHome proc;
  const auto write = [&](const std::string& pid, const std::string& stat, const std::string& cmdline = "") {
    std::ofstream(proc.file(pid + "/stat", 0)) << stat;
    std::ofstream(proc / pid / "cmdline", std::ios::binary) << cmdline;
  };
  write("1", "1 (systemd) S 0 1 1");
  write("20", "20 (a) b) c) R 1 20");
  write("3", "3 (gone) Z 1 3");
  write("4", "4 (dead) X 1 4");
  write("5", "5 (LM Studio Helpe) S 1 5", std::string("/opt/LM Studio Helper\0--x\0", 26));
  write("6", "6 (very-long-name) S 1 6");
  write("7", "7 (my-program-name) S 1 7");
  proc.link("7/exe", "/usr/bin/my-program-name-longer (deleted)");
  write("8", "8 (caf\xE9) S 1 8");
  proc.file("self/stat");
  EXPECT_EQ(procs::names_from_proc(proc.path()),
            (std::vector<std::string>{"systemd", "LM Studio Helper", "very-long-name", "my-program-name-longer",
                                      "caf\xEF\xBF\xBD", "a) b) c"}));
  // This test process is among the machine's running processes.
  const auto mine = procs::running_names();
  EXPECT_NE(std::find(mine.begin(), mine.end(), "core_tests"), mine.end());
}

TEST(Procs, NamesFromPs) {
  EXPECT_EQ(procs::names_from_ps("Ss   /sbin/launchd\nS    /Applications/Google Chrome.app/Contents/MacOS/Google Chrome\n"
                                 "Z    /usr/bin/zombie\n  R+ ollama\n"),
            (std::vector<std::string>{"launchd", "Google Chrome", "ollama"}));
}

}  // namespace
}  // namespace sorvel::collect
