// The kit's one reader of /proc/<pid>/stat: names that hold anything, the
// fields it uses, texts that are no stat file, and the one rule of a process
// that has ended; and a real child seen running, then gone once it ended.
#include "kit/core/linux/proc_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QString>

#include "kit/core/linux/terminating_app_closer.h"

namespace sorvel::kit {
namespace {

using ProcFiles::ProcStat;

// "pid (name) STATE" and the fields after it, as the kernel writes them.
std::string statText(const std::string& name, const std::string& state, const std::string& nice = "0") {
  return "4242 (" + name + ") " + state + " 17 4242 4242 0 -1 4194304 120 0 0 0 30 12 0 0 20 " + nice +
         " 1 0 987654 1000 200 18446744073709551615\n";
}

TEST(ProcFiles, AStatTextGivesItsStateParentTimesAndStart) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<char> state;  // none: not a stat file
    std::string name;
  };
  const Case cases[] = {
      {"a plain name", statText("bash", "S"), 'S', "bash"},
      {"a name with blanks, parentheses and digits", statText("a) 1 (b c", "R"), 'R', "a) 1 (b c"},
      {"a raised priority (negative nice)", statText("pulseaudio", "S", "-11"), 'S', "pulseaudio"},
      {"an empty name", statText("", "D"), 'D', ""},
      {"no name", "4242 S 17 4242", std::nullopt, ""},
      {"cut short", "4242 (bash) S 17 4242 4242 0 -1", std::nullopt, ""},
      {"a word where the start is", "4242 (bash) S 17 4242 4242 0 -1 4194304 120 0 0 0 30 12 0 0 20 0 1 0 soon 1",
       std::nullopt, ""},
      {"empty", "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string_view name;
    const std::optional<ProcStat> stat = ProcFiles::parseStat(c.text, &name);
    ASSERT_EQ(stat.has_value(), c.state.has_value());
    if (!stat) continue;
    EXPECT_EQ(stat->state, *c.state);
    EXPECT_EQ(stat->parent, 17);
    EXPECT_EQ(stat->cpuTicks, 42u);
    EXPECT_EQ(stat->startTime, 987654u);
    EXPECT_EQ(name, c.name);
  }
}

// Every reader of a process's state asks the same: a zombie and a dead
// process have ended, any other state runs.
TEST(ProcFiles, AZombieAndADeadProcessHaveEndedAndNothingElse) {
  for (const char* state : {"R", "S", "D", "T", "t", "I", "W", "P"}) {
    const auto stat = ProcFiles::parseStat(statText("x", state));
    ASSERT_TRUE(stat) << state;
    EXPECT_FALSE(stat->ended()) << state;
  }
  for (const char* state : {"Z", "X", "x"}) {
    const auto stat = ProcFiles::parseStat(statText("x", state));
    ASSERT_TRUE(stat) << state;
    EXPECT_TRUE(stat->ended()) << state;
  }
}

TEST(ProcFiles, AChildRunsUntilItHasEndedThoughItsEntryStays) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  const QString dir = QStringLiteral("/proc/%1").arg(child);
  const auto running = ProcFiles::stat(dir);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->parent, ::getpid());
  EXPECT_FALSE(running->ended());
  EXPECT_TRUE(TerminatingAppCloser::running(child));

  ::kill(child, SIGKILL);
  // Not waited for yet: a zombie, whose entry is still there.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  const auto zombie = ProcFiles::stat(dir);
  ASSERT_TRUE(zombie);
  EXPECT_TRUE(zombie->ended());
  EXPECT_FALSE(TerminatingAppCloser::running(child));
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(ProcFiles::stat(dir));
}

}  // namespace
}  // namespace sorvel::kit
