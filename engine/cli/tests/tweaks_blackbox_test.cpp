// Black-box runs of the tweak subcommands: on test homes of the three
// platforms (simulated systems), and on the real Linux layer with a stub
// "gsettings" as the only program on PATH and HOME and the XDG folders in a
// temporary folder, so that no real setting is ever read or written.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core/base/file_reader.h"
#include "core/base/json_read.h"
#include "engine_runner.h"

namespace {

namespace fs = std::filesystem;
using sorvel::test::EngineRun;
using sorvel::test::TestHome;
using nlohmann::json;

// The progress lines and the result line of a run that ended well.
struct Lines {
  std::vector<json> progress;
  json result;
};
Lines split_lines(const EngineRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  Lines out;
  auto all = run.lines();
  if (all.empty()) return out;
  out.result = all.back();
  all.pop_back();
  out.progress = std::move(all);
  return out;
}

const json* row_of(const json& rows, const std::string& id) {
  for (const json& r : rows)
    if (r["id"] == id) return &r;
  return nullptr;
}

struct PlatformCase {
  std::string platform;
  std::size_t count;
  std::string first;   // logoff or relaunch
  std::string second;  // restart or none
  std::string reboot;
  std::string sim;     // seeded "sim-system.json"
};

class TweaksOnEachPlatform : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(TweaksOnEachPlatform, ListApplyAndUndoAll) {
  const PlatformCase& c = GetParam();
  const std::set<std::string> row_keys = {"actions", "category", "description", "id",       "impact",
                                          "needs_admin", "platform", "reboot",   "recommended", "relaunch",
                                          "requires", "state",      "title",    "undoable"};
  TestHome home;
  home.write(".sorvel/sim-system.json", c.sim);

  const Lines listed = split_lines(home.run({"tweaks"}, c.platform));
  EXPECT_TRUE(listed.progress.empty());
  EXPECT_EQ(listed.result["event"], "tweaks");
  EXPECT_EQ(listed.result["platform"], c.platform);
  EXPECT_EQ(listed.result["machine"]["platform"], c.platform);
  const json& rows = listed.result["tweaks"];
  ASSERT_EQ(rows.size(), c.count);
  for (const json& r : rows) {
    EXPECT_EQ(r["platform"], c.platform);
    std::set<std::string> keys;
    for (const auto& [k, v] : r.items()) keys.insert(k);
    keys.erase("misfit");
    EXPECT_EQ(keys, row_keys) << r["id"];
  }
  ASSERT_TRUE(row_of(rows, c.second));
  EXPECT_EQ((*row_of(rows, c.second))["state"], "not_applied");

  const Lines applied =
      split_lines(home.run({"tweak-apply", "--id", c.first, "--id", c.second, "--restore-point"}, c.platform));
  ASSERT_EQ(applied.progress.size(), 2u);
  EXPECT_EQ(applied.progress[1], (json{{"event", "progress"}, {"task", "tweak-apply"}, {"done", 1}, {"total", 2},
                                       {"detail", (*row_of(rows, c.second))["title"]["es"]}}));
  EXPECT_EQ(applied.result, (json{{"event", "tweak_report"},
                                  {"report", {{"restore_point", {{"kind", "simulated"}, {"status", "created"}}},
                                              {"outcomes", {{{"id", c.first}, {"status", "applied"}},
                                                            {{"id", c.second}, {"status", "applied"}}}},
                                              {"reboot", c.reboot}}}}));

  const Lines undone = split_lines(home.run({"tweak-undo", "--all"}, c.platform));
  ASSERT_EQ(undone.progress.size(), 2u);
  EXPECT_EQ(undone.progress[0]["task"], "tweak-undo");
  EXPECT_EQ(undone.result["report"], (json{{"outcomes", {{{"id", c.second}, {"status", "undone"}},
                                                         {{"id", c.first}, {"status", "undone"}}}},
                                           {"reboot", c.reboot}}));
}

// Runs the engine with `args`, its standard output a small pipe left with
// only `room` bytes free and never read: the engine stops in the write of
// the first line that no longer fits (a tweak's progress line comes before
// the tweak's work), and is ended there with `signal`. Returns whether the
// signal ended it (false when it finished first). The engine never outlives
// the call.
bool end_at_a_full_pipe(const std::vector<std::string>& args, std::size_t room, int signal) {
  const sorvel::test::EngineArgv engine(args);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const int capacity = ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  if (capacity <= static_cast<int>(room)) return false;
  const std::string filler(static_cast<std::size_t>(capacity) - room, '\n');
  if (::write(fds[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execv(engine.program(), engine.argv());
    ::_exit(127);
  }
  ::close(fds[1]);
  // Waits until the engine sits in a write to the full pipe (or, where the
  // kernel does not name that wait, until the pipe has stopped filling for a
  // second after its first line), or until it ends; then ends it.
  int status = 0;
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  int last = -1, steady = 0;
  for (int i = 0; i < 3000; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ::close(fds[0]);
      return false;
    }
    std::string where;
    std::getline(std::ifstream(wchan), where);
    if (where.ends_with("pipe_write")) break;  // "pipe_write", "anon_pipe_write"
    int queued = 0;
    ::ioctl(fds[0], FIONREAD, &queued);
    steady = queued == last ? steady + 1 : 0;
    last = queued;
    if (queued > static_cast<int>(filler.size()) && steady >= 100) break;
    ::usleep(10000);
  }
  ::kill(pid, signal);
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// A tweak-apply ended part way (the app's Cancel sends SIGTERM; a kill
// cannot be caught at all) leaves every change it made undoable.
TEST(TweaksBlackBox, AnApplyEndedPartWayIsUndoneByUndoAll) {
  std::vector<std::string> apply{"tweak-apply"};
  {
    TestHome probe;
    const Lines listed = split_lines(probe.run({"tweaks"}, "macos"));
    for (const json& row : listed.result["tweaks"]) {
      apply.push_back("--id");
      apply.push_back(row["id"].get<std::string>());
    }
  }
  ASSERT_GT(apply.size(), 20u);
  // Progress lines are about a hundred bytes: room for two, five and nine.
  for (const auto& [room, signal] : {std::pair{250u, SIGKILL}, std::pair{550u, SIGTERM}, std::pair{950u, SIGKILL}}) {
    SCOPED_TRACE("signal " + std::to_string(signal) + " with room for " + std::to_string(room) + " bytes");
    TestHome home;
    std::vector<std::string> args{"--home", home.path().string(), "--platform", "macos"};
    args.insert(args.end(), apply.begin(), apply.end());
    ASSERT_TRUE(end_at_a_full_pipe(args, room, signal));
    // The run got as far as changing settings.
    const auto changed = sorvel::reader::read_file(home.path() / ".sorvel/sim-system.json", sorvel::reader::state_file_limit);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(json::parse(*changed)["values"].empty());

    const Lines undone = split_lines(home.run({"tweak-undo", "--all"}, "macos"));
    EXPECT_FALSE(undone.result["report"]["outcomes"].empty());
    for (const json& o : undone.result["report"]["outcomes"]) EXPECT_EQ(o["status"], "undone") << o;
    // Every setting the run wrote is back to what it was: absent.
    const auto sim = sorvel::reader::read_file(home.path() / ".sorvel/sim-system.json", sorvel::reader::state_file_limit);
    ASSERT_TRUE(sim);
    const json after = json::parse(*sim);
    for (const auto& [key, value] : after["values"].items()) EXPECT_EQ(value["state"], "absent") << key;
    EXPECT_EQ(split_lines(home.run({"journal"}, "macos")).result["journal"]["entries"], json::array());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, TweaksOnEachPlatform,
    ::testing::Values(
        PlatformCase{"windows", 53, "win.gaming.mouse_acceleration_off", "win.services.fax_off", "restart",
                     R"({"values": {"{\"kind\":\"service\",\"name\":\"Fax\"}": {"state": "present", "value": {"start": "manual"}}}})"},
        PlatformCase{"macos", 16, "mac.interface.dock_no_recents", "mac.privacy.no_ds_store", "relaunch", "{}"},
        PlatformCase{"linux", 8, "linux.privacy.usage_stats_off", "linux.privacy.recent_files_off", "none",
                     R"({"values": {
         "{\"kind\":\"gsettings\",\"schema\":\"org.gnome.desktop.privacy\",\"key\":\"remember-recent-files\"}": {"state": "present", "value": "true"},
         "{\"kind\":\"gsettings\",\"schema\":\"org.gnome.desktop.privacy\",\"key\":\"send-software-usage-stats\"}": {"state": "present", "value": "true"}}})"}),
    [](const ::testing::TestParamInfo<PlatformCase>& info) { return info.param.platform; });

TEST(TweaksBlackBox, RestorePointsOfTheSimulatedSystem) {
  TestHome home;
  EXPECT_EQ(split_lines(home.run({"restore-point-create"}, "windows")).result,
            (json{{"event", "restore_point_report"}, {"report", {{"kind", "simulated"}, {"status", "created"}}}}));
  split_lines(home.run({"restore-point-create", "--description", "Antes del juego"}, "windows"));
  EXPECT_EQ(split_lines(home.run({"restore-points"}, "windows")).result,
            (json{{"event", "restore_points"},
                  {"list", {{"kind", "simulated"},
                            {"supported", true},
                            {"points", {{{"id", "1"}, {"description", "Sorvel"}, {"created", nullptr}},
                                        {{"id", "2"}, {"description", "Antes del juego"}, {"created", nullptr}}}}}}}));
  EXPECT_EQ(split_lines(home.run({"restore-point-enable"}, "windows")).result["report"],
            (json{{"kind", "simulated"}, {"status", "created"}}));
}

TEST(TweaksBlackBox, NeedsAdminMisfitsAndUnknownIds) {
  TestHome home;
  home.write(".sorvel/machine.json", R"({"platform":"windows","os_name":"Windows 10","build":19045,
      "chassis":"laptop","has_battery":true,"cpu_vendor":"intel","cpu_name":"i5","cores":4,"threads":8,
      "gpus":[],"memory_bytes":1,"boot_disk":"hdd"})");
  home.write(".sorvel/sim-system.json", R"({
    "values": {"{\"kind\":\"service\",\"name\":\"DiagTrack\"}": {"state": "present", "value": {"start": "automatic"}}},
    "admin_only": ["{\"kind\":\"service\",\"name\":\"DiagTrack\"}"]})");
  const json rows = split_lines(home.run({"tweaks"}, "windows")).result["tweaks"];
  EXPECT_EQ((*row_of(rows, "win.privacy.copilot_off"))["misfit"], "Necesita Windows 11");
  EXPECT_FALSE(row_of(rows, "win.gaming.game_mode")->contains("misfit"));
  EXPECT_EQ((*row_of(rows, "win.privacy.diagtrack_off"))["needs_admin"], true);
  EXPECT_EQ((*row_of(rows, "win.gaming.game_mode"))["needs_admin"], false);
  EXPECT_EQ((*row_of(rows, "win.power.usb_suspend_off"))["state"], "not_applicable");

  const Lines applied = split_lines(home.run(
      {"tweak-apply", "--id", "win.privacy.diagtrack_off", "--id", "win.privacy.copilot_off", "--id", "mac.privacy.no_ds_store"},
      "windows"));
  EXPECT_EQ(applied.progress.size(), 2u);  // none for the unknown id
  EXPECT_EQ(applied.result["report"],
            (json{{"outcomes", {{{"id", "win.privacy.diagtrack_off"}, {"status", "needs_admin"}},
                                {{"id", "win.privacy.copilot_off"}, {"status", "not_applicable"}, {"error", "Necesita Windows 11"}},
                                {{"id", "mac.privacy.no_ds_store"}, {"status", "unknown_tweak"}}}},
                  {"reboot", "none"}}));
}

// ---- The real Linux layer with a stub settings tool -------------------------------------

class RealLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin());
    fs::create_directories(empty_bin());
    fs::create_directories(settings());
    // The stub keeps each setting in a file "<schema> <key>" and logs its
    // arguments; it uses shell built-ins only, as nothing else is on PATH.
    std::ofstream(bin() / "gsettings")
        << "#!/bin/sh\n"
           "printf '%s\\n' \"$*\" >> '" << (root.path() / "gsettings.log").string() << "'\n"
           "f='" << settings().string() << "'/\"$2 $3\"\n"
           "case \"$1\" in\n"
           "  get) if [ -f \"$f\" ]; then read -r v < \"$f\"; printf '%s\\n' \"$v\"; "
           "else printf 'No such key \"%s\"\\n' \"$3\" >&2; exit 1; fi ;;\n"
           "  set) printf '%s\\n' \"$4\" > \"$f\" ;;\n"
           "  *) exit 1 ;;\n"
           "esac\n";
    fs::permissions(bin() / "gsettings", fs::perms::owner_all);
    setting("org.gnome.desktop.interface", "enable-animations", "true");
    setting("org.gnome.desktop.privacy", "remember-recent-files", "false");
  }

  fs::path bin() const { return root.path() / "bin"; }
  fs::path empty_bin() const { return root.path() / "empty-bin"; }
  fs::path settings() const { return root.path() / "settings"; }
  fs::path home() const { return root.path() / "home"; }
  void setting(const std::string& schema, const std::string& key, const std::string& value) const {
    std::ofstream(settings() / (schema + " " + key)) << value << "\n";
  }
  std::string log() const {
    std::ifstream in(root.path() / "gsettings.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The engine on the real system (no --home), confined to the temp folder.
  EngineRun run(const std::vector<std::string>& args, const fs::path& path_dir) const {
    return sorvel::test::run_engine(args, {{"PATH", path_dir.string()},
                                           {"HOME", home().string()},
                                           {"XDG_CONFIG_HOME", (home() / ".config").string()},
                                           {"XDG_DATA_HOME", (home() / ".local/share").string()}});
  }

  TestHome root;
};

TEST_F(RealLinux, GnomeSettingsThroughTheStubTool) {
  const json rows = split_lines(run({"tweaks"}, bin())).result["tweaks"];
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ((*row_of(rows, "linux.performance.animations_off"))["state"], "not_applied");
  EXPECT_EQ((*row_of(rows, "linux.privacy.recent_files_off"))["state"], "applied");
  EXPECT_EQ((*row_of(rows, "linux.power.idle_dim_off"))["state"], "not_applicable");
  EXPECT_NE(log().find("get org.gnome.desktop.interface enable-animations\n"), std::string::npos);

  const Lines applied = split_lines(run({"tweak-apply", "--id", "linux.performance.animations_off"}, bin()));
  EXPECT_EQ(applied.result["report"]["outcomes"][0]["status"], "applied");
  EXPECT_NE(log().find("set org.gnome.desktop.interface enable-animations false\n"), std::string::npos);
  const auto journal =
      sorvel::reader::read_file(home() / ".local/share/Sorvel/tweaks-journal.json", sorvel::reader::state_file_limit);
  ASSERT_TRUE(journal);
  EXPECT_NE(journal->find("\"value\": \"true\""), std::string::npos);

  const Lines undone = split_lines(run({"tweak-undo", "--id", "linux.performance.animations_off"}, bin()));
  EXPECT_EQ(undone.result["report"]["outcomes"][0]["status"], "undone");
  EXPECT_NE(log().find("set org.gnome.desktop.interface enable-animations true\n"), std::string::npos);

  // Linux has no restore points; nothing runs for them.
  const std::string before = log();
  EXPECT_EQ(split_lines(run({"restore-points"}, bin())).result["list"],
            (json{{"kind", "none"}, {"supported", false}, {"points", json::array()}}));
  EXPECT_EQ(split_lines(run({"tweak-apply", "--id", "nope", "--restore-point"}, bin())).result["report"]["restore_point"],
            (json{{"kind", "none"}, {"status", "unsupported"}}));
  EXPECT_EQ(log(), before);
}

TEST_F(RealLinux, WithoutTheSettingsToolNothingApplies) {
  const json rows = split_lines(run({"tweaks"}, empty_bin())).result["tweaks"];
  ASSERT_EQ(rows.size(), 8u);
  for (const json& r : rows) EXPECT_EQ(r["state"], "not_applicable") << r["id"];
  const Lines applied = split_lines(run({"tweak-apply", "--id", "linux.performance.animations_off"}, empty_bin()));
  EXPECT_EQ(applied.result["report"]["outcomes"][0], (json{{"id", "linux.performance.animations_off"},
                                                           {"status", "not_applicable"}}));
  EXPECT_EQ(log(), "");
}

}  // namespace
