/*
 * Tests Env: expansion of ~, $NAME, ${NAME} and %NAME% with optional escaping of substituted text
 * for glob matching, the literal prefix of a pattern before its first metacharacter,
 * case-insensitive Windows variable names, the variables a sandboxed test home gets per platform,
 * platform-name parsing and reading the process environment. Table cases stream the pattern into
 * each failure message so the failing row is named.
 */
#include "core/base/env.h"

#include <fnmatch.h>
#include <glob.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "core/tests/scoped_env.h"

namespace {

using sorvel::Env;
using sorvel::Platform;
namespace fs = std::filesystem;

// Written as the expected result of a case whose expansion must fail.
const std::optional<std::string> none;

// One expansion check: the pattern, whether substituted text is escaped, and the expected text, or
// none for failure.
struct ExpandCase {
  std::string pattern;
  bool escape;
  std::optional<std::string> want;
};

TEST(Env, ExpandsTildeAndTheThreeVariableForms) {
  const Env env = Env::make(Platform::macos, "/Users/a[1]",
                            {{"X", "x"}, {"A B", "spaced"}, {"A", "a"}, {"Y", "$X%X%~"}, {"9", "nine"}, {"G", "*?[]\\"}});
  // Per the cases, ~ expands only alone or before a slash; a $ with no name after it stays
  // literal; a name stops at a space unless braced; an unclosed or empty brace fails. For "$9a"
  // the name is "9a", unset, so it fails, while "$9/" stops at the slash. With escaping, each
  // metacharacter becomes a one-character bracket set and a backslash is doubled, so "*?[]\\" in G
  // comes out as [*][?][[][]] followed by two backslashes. For "%%X%" the first % stays literal
  // and %X% expands, giving "%x".
  const ExpandCase cases[] = {
      {"~", false, "/Users/a[1]"},
      {"~/x", false, "/Users/a[1]/x"},
      {"~x", false, "~x"},
      {"a/~", false, "a/~"},
      {"~/*", true, "/Users/a[[]1[]]/*"},
      {"~/*", false, "/Users/a[1]/*"},
      // The pattern's own metacharacters are never escaped.
      {"[x]$G*", true, "[x][*][?][[][]]\\\\*"},
      {"$U/y", false, none},
      {"${X", false, none},
      {"${}", false, none},
      {"${X}${X}", false, "xx"},
      {"end$", false, "end$"},
      {"$/x", false, "$/x"},
      {"a$-b", false, "a$-b"},
      {"${A B}", false, "spaced"},
      {"$A B", false, "a B"},
      {"$9a", false, none},
      {"$9/", false, "nine/"},
      {"%U%", false, none},
      {"%%", false, "%%"},
      {"100%", false, "100%"},
      {"%A B%", false, "%A B%"},
      {"%%X%", false, "%x"},
      {"%X%%", false, "x%"},
      // Substituted text is never expanded again.
      {"$Y", false, "$X%X%~"},
      {"%Y%/${Y}", false, "$X%X%~/$X%X%~"},
      // ~ and unset variables fail the whole pattern wherever they stand.
      {"~/$X/$NOPE", false, none},
      {"$home", false, none},
  };
  for (const auto& c : cases) EXPECT_EQ(env.expand(c.pattern, c.escape), c.want) << c.pattern;
}

// The escaped form of each metacharacter must match exactly itself in the
// matchers the collection uses (glob(3) and fnmatch(3)).
TEST(Env, EscapedSubstitutionMatchesOnlyItself) {
  // Each name below is made a real file, so glob(3) must find exactly that file from the escaped
  // pattern.
  const fs::path dir = fs::path(testing::TempDir()) / "sorvel-env-escape";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The decoys matter: "axb" would be matched by an unescaped a?b or a*b, and "a\\\\b" (two
  // backslashes) would collide with a wrongly escaped "a\\b".
  const std::string names[] = {"a*b", "a?b", "a[b", "a]b", "a\\b", "axb", "a\\\\b"};
  for (const auto& n : names) std::ofstream(dir / n).put('.');
  for (const auto& n : names) {
    const Env env = Env::make(Platform::linux, dir, {{"N", n}});
    // Dereferencing the result is sound here because N is always set and ~ stands at the start.
    const std::string pattern = *env.expand("~/$N", true);
    glob_t g{};
    ASSERT_EQ(glob(pattern.c_str(), 0, nullptr, &g), 0) << pattern;
    ASSERT_EQ(g.gl_pathc, 1u) << pattern;
    EXPECT_EQ(fs::path(g.gl_pathv[0]).filename(), n);
    globfree(&g);
    for (const auto& other : names) {
      // Every pattern is tried against every name with fnmatch(3): it must match its own name and
      // no other.
      EXPECT_EQ(fnmatch(pattern.c_str(), (dir / other).c_str(), 0) == 0, other == n) << pattern << " vs " << other;
    }
  }
  fs::remove_all(dir);
}

TEST(Env, LiteralBaseStopsAtTheFirstPieceWithAMetacharacter) {
  const Env mac = Env::make(Platform::macos, "/Users/a", {{"X", "x*"}});
  const Env win = Env::sandboxed(Platform::windows, "C:/Users/a");
  // By these cases, ] alone is not a metacharacter ("a]b" survives) while ?, * and [ are; a
  // pattern starting with one gives the empty string; doubled and trailing slashes are kept; an
  // unset variable fails the whole base.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/tmp/*", "/tmp"},
      {"*", ""},
      {"~/Library/Caches", "/Users/a/Library/Caches"},
      {"~/Library/Application Support/Google/Chrome/*/Code Cache",
       "/Users/a/Library/Application Support/Google/Chrome"},
      {"a]b/c?/d", "a]b"},
      {"a/[ab]/c", "a"},
      {"a//b/", "a//b/"},
      // Substituted text is not searched for metacharacters, nor escaped.
      {"$X/y/*", "x*/y"},
      {"$NOPE/y/*", none},
  };
  for (const auto& [pattern, want] : cases) EXPECT_EQ(mac.literal_base(pattern), want) << pattern;
  // The sandboxed Windows home supplies LOCALAPPDATA as "<home>/AppData/Local", so the base runs
  // up to the folder before the first *.
  EXPECT_EQ(win.literal_base("%LOCALAPPDATA%/Microsoft/Windows/Explorer/thumbcache_*.db"),
            "C:/Users/a/AppData/Local/Microsoft/Windows/Explorer");
}

TEST(Env, WindowsNamesAreUpperCasedByFullUnicodeRules) {
  // The literal is split so \x9F does not swallow the hex digit e; the name is "straße", and full
  // Unicode upper-casing turns ß into SS, so both spellings meet at the stored key STRASSE.
  const Env win = Env::make(Platform::windows, "C:/Users/a", {{"stra\xC3\x9F" "e", "v"}, {"Path", "p"}});
  EXPECT_EQ(win.vars().count("STRASSE"), 1u);
  EXPECT_EQ(win.vars().count("PATH"), 1u);
  EXPECT_EQ(win.var("Stra\xC3\x9F" "e"), "v");
  EXPECT_EQ(win.var("strasse"), "v");
  // USERPROFILE is not among the given variables yet expands to the home, and all three forms find
  // their names case-insensitively.
  EXPECT_EQ(win.expand("%userprofile%|$UserProfile|${path}", false), "C:/Users/a|C:/Users/a|p");

  // Elsewhere lookups are exact.
  const Env mac = Env::make(Platform::macos, "/Users/a", {{"HOME", "/Users/a"}});
  EXPECT_EQ(mac.var("home"), std::nullopt);
  EXPECT_EQ(mac.var("HOME"), "/Users/a");
}

TEST(Env, TestHomeVariablesPerPlatform) {
  const fs::path home = "/t/h";
  using Vars = Env::VarMap;
  // A sandboxed macOS home gets no variables at all, which is why "$HOME/x" fails below.
  const std::pair<Platform, Vars> cases[] = {
      {Platform::linux,
       {{"XDG_CACHE_HOME", "/t/h/.cache"},
        {"XDG_CONFIG_HOME", "/t/h/.config"},
        {"XDG_DATA_HOME", "/t/h/.local/share"},
        {"XDG_STATE_HOME", "/t/h/.local/state"}}},
      {Platform::windows,
       {{"APPDATA", "/t/h/AppData/Roaming"},
        {"LOCALAPPDATA", "/t/h/AppData/Local"},
        {"TEMP", "/t/h/AppData/Local/Temp"},
        {"USERPROFILE", "/t/h"}}},
      {Platform::macos, {}},
  };
  for (const auto& [platform, vars] : cases) {
    const Env env = Env::sandboxed(platform, home);
    EXPECT_TRUE(env.sandboxed());
    EXPECT_EQ(env.platform(), platform);
    EXPECT_EQ(env.home(), home);
    EXPECT_EQ(env.vars(), vars) << sorvel::platform_name(platform);
  }
  EXPECT_EQ(Env::sandboxed(Platform::linux, home).expand("${XDG_CACHE_HOME}/huggingface/hub", true),
            "/t/h/.cache/huggingface/hub");
  EXPECT_EQ(Env::sandboxed(Platform::macos, home).expand("$HOME/x", false), std::nullopt);

  // A variable that is present, even empty, keeps its value; not sandboxed.
  const Env real = Env::make(Platform::linux, "rel/home", {{"XDG_CACHE_HOME", ""}});
  EXPECT_FALSE(real.sandboxed());
  EXPECT_EQ(real.var("XDG_CACHE_HOME"), "");
  EXPECT_EQ(real.var("XDG_DATA_HOME"), "rel/home/.local/share");
  EXPECT_EQ(real.home(), "rel/home");
}

TEST(Env, HomeBytesThatAreNotUtf8ReachExpansionUnchanged) {
  // home_text shows the invalid byte as U+FFFD for display, but expansion must pass the raw bytes
  // through, including into derived variables.
  const std::string home = "/h/caf\xE9";  // Latin-1, not UTF-8
  for (const auto platform : {Platform::linux, Platform::windows}) {
    const Env env = Env::sandboxed(platform, home);
    EXPECT_EQ(env.home_text(), "/h/caf\xEF\xBF\xBD");
    EXPECT_EQ(env.expand("~/x", true), home + "/x");
    const auto var = platform == Platform::linux ? "$XDG_CACHE_HOME" : "%LOCALAPPDATA%";
    const auto suffix = platform == Platform::linux ? "/.cache" : "/AppData/Local";
    EXPECT_EQ(env.expand(var, true), home + suffix);
  }
}

TEST(Env, PlatformNames) {
  // Parsing ignores case and accepts the short forms "mac" and "win", but does not trim spaces or
  // know other aliases.
  const std::pair<std::string, std::optional<Platform>> cases[] = {
      {"MacOS", Platform::macos}, {"MAC", Platform::macos},   {"Win", Platform::windows},
      {"windows", Platform::windows}, {"LINUX", Platform::linux}, {" linux", std::nullopt},
      {"osx", std::nullopt},      {"", std::nullopt},         {"macos ", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(sorvel::PlatformParse::parse(text), want) << text;
  for (const auto p : {Platform::macos, Platform::windows, Platform::linux}) {
    EXPECT_EQ(sorvel::PlatformParse::parse(sorvel::platform_name(p)), p);
  }
  // This assertion holds only in a Linux build.
  EXPECT_EQ(sorvel::built_for(), Platform::linux);
}

// Changes this test process's own environment only.
TEST(Env, FromSystemTakesHomeAndTextVariables) {
  sorvel::testing_support::ScopedEnv scoped;
  scoped.set("HOME", "/t/sys-home");
  scoped.set("SORVEL_ENV_TEST_OK", "fine");
  // A value that is not UTF-8 is dropped: var returns nullopt for it below.
  scoped.set("SORVEL_ENV_TEST_BAD", "caf\xE9");
  scoped.unset("XDG_CACHE_HOME");
  const Env env = Env::from_system();
  EXPECT_EQ(env.home(), "/t/sys-home");
  EXPECT_FALSE(env.sandboxed());
  EXPECT_EQ(env.platform(), sorvel::built_for());
  EXPECT_EQ(env.var("SORVEL_ENV_TEST_OK"), "fine");
  EXPECT_EQ(env.var("SORVEL_ENV_TEST_BAD"), std::nullopt);
  EXPECT_EQ(env.var("HOME"), "/t/sys-home");
  // XDG_CACHE_HOME was unset, so it is derived from HOME, as in a sandboxed Linux home.
  EXPECT_EQ(env.var("XDG_CACHE_HOME"), "/t/sys-home/.cache");

  // An empty HOME is no home: the password database answers instead.
  scoped.set("HOME", "");
  EXPECT_FALSE(Env::from_system().home().empty());
}

}  // namespace
