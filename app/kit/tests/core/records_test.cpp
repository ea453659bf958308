// Strict decoding of every result record, through the calls that read them
// (the stand-in engine prints the canned lines of data/results/).
#include <gtest/gtest.h>

#include <functional>

#include "fake_engine.h"
#include "kit/core/engine_client.h"

namespace sorvel::kit {
namespace {

using testing::FakeEngine;
using testing::finish;
using testing::resultLine;

// Runs `call` against the stand-in engine printing `line`.
template <class F>
auto runOn(const QByteArray& line, F call) {
  FakeEngine fake;
  fake.setStdout(line);
  auto got = finish(call(fake.client()));
  // The error's description is streamed only when one exists, so a failed decoding shows why
  // instead of crashing the test.
  EXPECT_TRUE(got.ok()) << (got.error ? got.error->description().toStdString() : "");
  // On failure this returns a default-constructed value of the call's result type, so the later
  // checks fail against defaults rather than reading an empty optional; the failure itself is
  // already reported above.
  return got.value.value_or(typename decltype(got.value)::value_type{});
}

TEST(Records, CleanupAndSystem) {
  const auto scan = runOn(resultLine("scan_report"), [](const EngineClient& c) { return c.scan(200); });
  // This is 2^64 − 1, so the total must decode into the full unsigned 64-bit range without being
  // clipped or rejected.
  EXPECT_EQ(scan.totalBytes, 18446744073709551615ull);
  ASSERT_EQ(scan.rules.size(), 2u);
  const RuleReport& thumbs = scan.rules[0];
  EXPECT_EQ(thumbs.category, RuleCategory::systemJunk);
  EXPECT_EQ(thumbs.disposal, Disposal::deleteItems);
  EXPECT_EQ(thumbs.title, (Localized{"Miniaturas", "Thumbnails"}));
  EXPECT_FALSE(thumbs.blocked);  // null
  EXPECT_EQ(thumbs.items[0].modified, 1700000000u);
  EXPECT_FALSE(thumbs.items[1].modified);  // null
  // A blocked rule keeps both the kind of block and the path where it happened.
  EXPECT_EQ(scan.rules[1].blocked, (Blocked{Blocked::Kind::permissionDenied, "/h/.config/google-chrome"}));
  EXPECT_EQ(scan.rules[1].runningApps, std::vector<QString>{"Google Chrome"});

  const auto clean = runOn(resultLine("clean_report"), [](const EngineClient& c) { return c.clean({"x"}, {}, false); });
  EXPECT_EQ(clean.freedBytes, 3000u);
  EXPECT_FALSE(clean.rules[0].skipped);
  // A skipped rule keeps its reason as the record gives it, the running application's name
  // included after the colon.
  EXPECT_EQ(clean.rules[1].skipped, QString("app_running:Google Chrome"));
  EXPECT_EQ(clean.failures, (std::vector<CleanFailure>{{"/h/x", "permission denied"}}));

  // The system call's result unpacks into the machine's figures and its health verdict.
  const auto [system, health] = runOn(resultLine("system"), [](const EngineClient& c) { return c.system(); });
  EXPECT_EQ(system.memoryTotal, 17179869184u);
  EXPECT_EQ(health.status, HealthStatus::attention);
  EXPECT_EQ(health.reasons, (std::vector<QString>{"junk", "disk_low"}));

  const auto rules = runOn(resultLine("rules"), [](const EngineClient& c) { return c.rules(); });
  EXPECT_EQ(rules[1].category, RuleCategory::trash);
}

TEST(Records, DiskFindings) {
  const auto lens = runOn(resultLine("lens_report"), [](const EngineClient& c) { return c.lens({}, 2, 5); });
  EXPECT_FALSE(lens.root.isOther());  // null
  ASSERT_EQ(lens.root.children.size(), 2u);
  EXPECT_FALSE(lens.root.children[0].isOther());  // null
  EXPECT_TRUE(lens.root.children[1].isOther());   // present 0
  // As the expected strings show, an id joins a path and a label with '#'.
  EXPECT_EQ(lens.root.children[1].id(), "/h#Otros");
  EXPECT_EQ(lens.root.id(), "/h#h");

  const auto large = runOn(resultLine("large_files_report"), [](const EngineClient& c) { return c.largeFiles(1, 0); });
  EXPECT_EQ(large.files[0].kind, LargeFile::Kind::diskImage);
  EXPECT_FALSE(large.files[0].accessed);

  const auto dupes = runOn(resultLine("duplicates_report"), [](const EngineClient& c) { return c.duplicates(1); });
  EXPECT_EQ(dupes.groups[0].files[1].inDownloads, true);
  EXPECT_FALSE(dupes.groups[0].files[1].modified);

  const auto trash = runOn(resultLine("trash_report"), [](const EngineClient& c) { return c.trashFiles({"/h/a"}); });
  EXPECT_EQ(trash.failures, (std::vector<CleanFailure>{{"/etc/passwd", "not_allowed"}}));
}

TEST(Records, ApplicationsAndStartup) {
  const auto apps = runOn(resultLine("apps_report"), [](const EngineClient& c) { return c.apps(); });
  const AppInfo& app = apps.apps.at(0);
  EXPECT_FALSE(app.bundleId);   // null
  EXPECT_FALSE(app.publisher);  // null
  EXPECT_EQ(app.version, QString("1.0"));
  EXPECT_TRUE(app.leftovers.at(0).isCertain());

  const auto un = runOn(resultLine("uninstall_report"), [](const EngineClient& c) { return c.uninstall("x", {}); });
  // The whole report is compared at once: a refusal with its reason, both lists empty and zero
  // bytes.
  EXPECT_EQ(un, (UninstallReport{"refused", QString("running"), {}, {}, 0}));

  const auto startup = runOn(resultLine("startup_report"), [](const EngineClient& c) { return c.startup(); });
  const StartupItem& item = startup.items.at(0);
  EXPECT_FALSE(item.label);
  EXPECT_FALSE(item.keepAlive);  // null: unknown
  EXPECT_EQ(item.enabled, false);

  const auto removed = runOn(resultLine("startup_remove_report"), [](const EngineClient& c) { return c.removeStartup("y"); });
  EXPECT_EQ(removed, (StartupRemoveReport{"y", "failed", std::nullopt, QString("busy")}));
}

TEST(Records, TweaksAndPreinstalled) {
  const auto listing = runOn(resultLine("tweaks"), [](const EngineClient& c) { return c.tweakListing(); });
  EXPECT_FALSE(listing.machine.build);
  EXPECT_FALSE(listing.machine.model);
  EXPECT_TRUE(listing.machine.gpus.empty());
  EXPECT_EQ(listing.machine.chassis, Machine::Chassis::desktop);
  EXPECT_EQ(listing.tweaks.at(0).state, TweakState::partial);
  // tweaks() reads the same record as tweakListing() and yields only its tweak list, so the two
  // must match.
  EXPECT_EQ(runOn(resultLine("tweaks"), [](const EngineClient& c) { return c.tweaks(); }), listing.tweaks);

  const auto report = runOn(resultLine("tweak_report"), [](const EngineClient& c) { return c.applyTweaks({"t1"}, true); });
  ASSERT_TRUE(report.restorePoint);
  EXPECT_EQ(report.restorePoint->status, RestorePointReport::Status::created);
  EXPECT_EQ(report.outcomes.at(1).status, TweakOutcome::Status::needsAdmin);
  EXPECT_EQ(report.reboot, TweakReboot::restart);
  // Toggling a startup item is answered with the same tweak_report record as applying tweaks, and
  // decodes to an equal report.
  EXPECT_EQ(runOn(resultLine("tweak_report"), [](const EngineClient& c) { return c.toggleStartup("i", true); }),
            report);

  const auto journal = runOn(resultLine("journal"), [](const EngineClient& c) { return c.tweakJournal(); });
  EXPECT_EQ(journal, (std::vector<TweakJournalEntry>{{"t1", 1700000000}}));

  const auto points = runOn(resultLine("restore_points"), [](const EngineClient& c) { return c.restorePoints(); });
  EXPECT_TRUE(points.supported);
  EXPECT_FALSE(points.points.at(0).created);

  const auto made = runOn(resultLine("restore_point_report"), [](const EngineClient& c) { return c.createRestorePoint("Sorvel"); });
  EXPECT_EQ(made.status, RestorePointReport::Status::recentExists);

  const auto pre = runOn(resultLine("preinstalled"), [](const EngineClient& c) { return c.preinstalled(); });
  EXPECT_FALSE(pre.at(0).bytes);
  EXPECT_FALSE(pre.at(0).path);

  const auto outcomes = runOn(resultLine("debloat_report"), [](const EngineClient& c) { return c.restorePreinstalled({"p1"}); });
  EXPECT_EQ(outcomes.at(0).status, DebloatOutcome::Status::storeOpened);
}

TEST(Records, Games) {
  const auto games = runOn(resultLine("games"), [](const EngineClient& c) { return c.games(); });
  EXPECT_FALSE(games.running.at(0).exe);
  EXPECT_EQ(games.running.at(0).source, RunningGame::Source::library);
  ASSERT_TRUE(games.session);
  // The session's start becomes a UTC date and time; here it is expected at the Unix epoch.
  EXPECT_EQ(games.session->started(), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));

  const auto mode = runOn(resultLine("game_mode_report"), [](const EngineClient& c) { return c.stopGameMode(); });
  EXPECT_FALSE(mode.session);
  EXPECT_EQ(mode.steps.at(0).status, GameModeStep::Status::needsAdmin);
  EXPECT_FALSE(mode.steps.at(1).detail);

  // A record with empty arrays and a null session must equal a default GamesReport, so every
  // default matches an empty report.
  const auto empty = runOn(R"({"event":"games","report":{"running":[],"libraries":[],"network_priority":[],"session":null}})",
                           [](const EngineClient& c) { return c.games(); });
  EXPECT_EQ(empty, GamesReport{});
}

// A canned good line with one change at a JSON pointer: a new value, or the
// key removed when `value` is discarded.
QByteArray changed(const char* event, const char* pointer, const Json& value) {
  // Each call re-parses the canned line, so one case's change never carries into the next.
  Json line = Json::parse(resultLine(event).toStdString());
  const Json::json_pointer at(pointer);
  if (value.is_discarded()) {
    // at.back() is the last token of the pointer, used as a key; every removal case names an
    // object member, and "/report" has the root as its parent.
    line.at(at.parent_pointer()).erase(at.back());
  } else {
    // operator[] with a pointer replaces the value there or creates it, so a key the record lacks,
    // such as "extra", is added.
    line[at] = value;
  }
  return QByteArray::fromStdString(line.dump()) + "\n";
}

// Unlike runOn, this expects nothing: it hands back only the error, empty when decoding succeeded.
template <class F>
std::optional<EngineError> errorOn(const QByteArray& line, F call) {
  FakeEngine fake;
  fake.setStdout(line);
  return finish(call(fake.client())).error;
}

TEST(Records, OneBadValueFailsTheWholeCall) {
  // A discarded value marks a key to remove; nullptr, by contrast, sets the key to JSON null.
  const Json removed(Json::value_t::discarded);
  using Call = std::function<std::optional<EngineError>(const QByteArray&)>;
  // Each Call wraps one client method, so one table row can pair any changed line with the call
  // that reads it.
  const Call scan = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.scan(1); }); };
  const Call system = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.system(); }); };
  const Call large = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.largeFiles(1, 0); }); };
  const Call trash = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.trashFiles({"a"}); }); };
  const Call apps = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.apps(); }); };
  const Call tweaks = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.tweakListing(); }); };
  const Call journal = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.tweakJournal(); }); };
  const Call pre = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.preinstalled(); }); };
  const Call debloat = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.removePreinstalled({"a"}); }); };
  const Call games = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.games(); }); };
  const Call mode = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.stopGameMode(); }); };
  const Call toggle = [](const QByteArray& l) { return errorOn(l, [](const EngineClient& c) { return c.toggleStartup("i", true); }); };

  // Each row changes one value and states whether the whole call must fail. Integers are strict:
  // -1, 1.5 and even 1.0 for bytes fail, while a negative item_count passes because that count is
  // signed. 4294967296 is 2^32, too big for a 32-bit build, and 2147483648 is 2^31, one past the
  // largest int32 pid. Enum strings must match exactly, so "SYSTEM_JUNK", "needsadmin" and
  // "NEEDS_ADMIN" fail. An unknown key is ignored. Some fields may be missing or null (blocked,
  // restore_point), while others may not (safety, leftovers, failures).
  const struct {
    const char* event;
    const char* pointer;
    Json value;
    Call call;
    bool fails;
  } cases[] = {
      {"scan_report", "/report/rules/1/category", "storage", scan, true},
      {"scan_report", "/report/rules/1/category", "SYSTEM_JUNK", scan, true},
      {"scan_report", "/report/rules/0/items/0/bytes", -1, scan, true},
      {"scan_report", "/report/rules/0/items/0/bytes", 1.5, scan, true},
      {"scan_report", "/report/rules/0/items/0/bytes", 1.0, scan, true},
      {"scan_report", "/report/rules/0/items/0/is_dir", 1, scan, true},
      {"scan_report", "/report/rules/0/item_count", -4, scan, false},  // a signed count
      {"scan_report", "/report/rules/0/blocked", removed, scan, false},
      {"scan_report", "/report/rules/0/safety", nullptr, scan, true},
      {"scan_report", "/report/rules/0/extra", "ignored", scan, false},
      {"scan_report", "/report/rules/1/blocked/kind", "denied", scan, true},
      {"scan_report", "/report", removed, scan, true},
      {"system", "/health", removed, system, true},
      {"system", "/health/status", "Critical", system, true},
      {"large_files_report", "/report/files/0/kind", "diskImage", large, true},
      {"large_files_report", "/report/files/0/is_package", removed, large, true},
      {"large_files_report", "/report/files/0/modified", nullptr, large, false},
      {"trash_report", "/report/failures", Json::array(), trash, false},
      {"trash_report", "/report/failures", removed, trash, true},
      {"apps_report", "/report/apps/0/leftovers", removed, apps, true},
      {"apps_report", "/report/apps/0/leftovers", "none", apps, true},
      {"tweaks", "/tweaks/0/category", "storage", tweaks, true},
      {"tweaks", "/tweaks/0/state", "disabled", tweaks, true},
      {"tweaks", "/machine/boot_disk", removed, tweaks, true},
      {"tweaks", "/machine/chassis", "tablet", tweaks, true},
      {"tweaks", "/machine/build", 4294967296, tweaks, true},  // beyond 32 bits
      {"tweak_report", "/report/restore_point", nullptr, toggle, false},
      {"tweak_report", "/report/restore_point", removed, toggle, false},
      {"tweak_report", "/report/outcomes/0/status", "skipped", toggle, true},
      {"tweak_report", "/report/restore_point/status", "made", toggle, true},
      {"journal", "/journal/entries/0/applied_at", removed, journal, true},
      {"journal", "/journal", nullptr, journal, true},
      {"preinstalled", "/report/apps/0/reinstall_url", removed, pre, true},
      {"preinstalled", "/report/apps/0/removed_by_sorvel", removed, pre, true},
      {"debloat_report", "/report/outcomes/0/status", "skipped", debloat, true},
      {"games", "/report/running/0/source", "store", games, true},
      {"games", "/report/running/0/pid", 2147483648, games, true},
      {"game_mode_report", "/report/steps/0/status", "needsadmin", mode, true},
      {"game_mode_report", "/report/steps/0/status", "NEEDS_ADMIN", mode, true},
  };
  for (const auto& c : cases) {
    // The change is rebuilt from the canned line for every row, so rows stay independent.
    const auto error = c.call(changed(c.event, c.pointer, c.value));
    if (c.fails) {
      ASSERT_TRUE(error) << c.event << c.pointer;
      // A value that decodes wrongly must surface as badResult, not as some other kind of error.
      EXPECT_EQ(error->kind, EngineError::Kind::badResult) << c.event << c.pointer;
    } else {
      // gtest evaluates the streamed message only when the expectation fails, which is exactly
      // when error is set, so the dereference is reached only with a value.
      EXPECT_FALSE(error) << c.event << c.pointer << " " << error->description().toStdString();
    }
  }
}

// ---- Derived views --------------------------------------------------------------

RuleReport rule(const char* id, std::uint64_t bytes, std::vector<QString> runningApps = {},
                std::optional<Blocked> blocked = std::nullopt) {
  // Only the id, size, running applications and block are set; every other field of the rule keeps
  // its default.
  RuleReport r;
  r.ruleId = id;
  r.bytes = bytes;
  r.runningApps = std::move(runningApps);
  r.blocked = std::move(blocked);
  return r;
}

TEST(Records, ReadinessVisibilityAndLookup) {
  ScanReport report;
  // The duplicate "busy" id is deliberate; it checks that lookup returns the first rule with that
  // id.
  report.rules = {rule("busy", 5000, {"Safari"}), rule("empty", 0),
                  rule("denied", 0, {}, Blocked{Blocked::Kind::permissionDenied, "/x"}),
                  rule("link", 0, {}, Blocked{Blocked::Kind::symlink, "/y"}), rule("busy", 7)};
  // Going by these cases, a rule with a running application is not ready, and neither is one that
  // frees zero bytes; "busy" with 7 bytes and nothing running is.
  EXPECT_FALSE(report.rules[0].isReady());
  EXPECT_FALSE(report.rules[1].isReady());
  EXPECT_TRUE(report.rules[4].isReady());
  std::vector<QString> visible;
  for (const auto& r : report.visibleRules()) visible.push_back(r.ruleId);
  // As the expected list shows, the empty rule and the symlink-blocked one are hidden, while a
  // permission-denied rule stays visible despite its zero bytes.
  EXPECT_EQ(visible, (std::vector<QString>{"busy", "denied", "busy"}));
  ASSERT_NE(report.rule("busy"), nullptr);
  EXPECT_EQ(report.rule("busy")->bytes, 5000u);  // the first of two
  EXPECT_EQ(report.rule("nope"), nullptr);
}

TEST(Records, LanguageTitlesAndOtherDerivedValues) {
  const Localized text{"Hola", "Hello"};
  // The first preferred language with a text wins, so list order decides between English and
  // Spanish.
  EXPECT_EQ(text.textFor({"en-US", "es-ES"}), "Hello");
  EXPECT_EQ(text.textFor({"es-ES", "en-US"}), "Hola");
  EXPECT_EQ(text.textFor({}), "Hola");
  // Neither an empty list nor an upper-case "EN" selects English; both give the Spanish text.
  EXPECT_EQ(text.textFor({"EN"}), "Hola");
  // Titles for statuses and categories are the Spanish strings shown.
  EXPECT_EQ(title(HealthStatus::attention), "Requiere atención");
  EXPECT_EQ(title(HealthStatus::critical), "Crítica");
  EXPECT_EQ(title(RuleCategory::ai), "Inteligencia artificial");

  LargeFile f;
  // With neither time set there is no last use.
  EXPECT_FALSE(f.lastUsed());
  f.accessed = 0;
  // Zero counts as a real time, the epoch, not as a missing one.
  EXPECT_EQ(f.lastUsed(), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
  f.modified = 500;
  // With accessed at 0 and modified at 500, the result is 500.
  EXPECT_EQ(f.lastUsed()->toSecsSinceEpoch(), 500);

  Leftover l;
  for (const char* by : {"name", "", "Bundle_ID", "App_ID"}) {
    l.matchedBy = by;
    // Only an exact lower-case match makes a leftover certain; "name", an empty string and
    // mixed-case ids do not.
    EXPECT_FALSE(l.isCertain()) << by;
  }
  // Linux leftovers carry the application id instead of a bundle id.
  for (const char* by : {"bundle_id", "app_id"}) {
    l.matchedBy = by;
    EXPECT_TRUE(l.isCertain()) << by;
  }

  TweakStatus t;
  t.recommended = true;
  t.state = TweakState::partial;
  // A recommended tweak only partly applied is suggested.
  EXPECT_TRUE(t.suggested());
  for (auto state : {TweakState::applied, TweakState::notApplicable}) {
    t.state = state;
    // A tweak already applied, or one that does not apply, is never suggested.
    EXPECT_FALSE(t.suggested());
  }
  t.state = TweakState::unknown;
  t.misfit = QString("No hay batería");
  // A misfit reason blocks the suggestion even though the tweak is recommended and its state is
  // unknown.
  EXPECT_FALSE(t.suggested());

  // The reboot levels are ordered from lightest to heaviest: none, relaunch, logoff, restart.
  EXPECT_LT(TweakReboot::none, TweakReboot::relaunch);
  EXPECT_LT(TweakReboot::relaunch, TweakReboot::logoff);
  EXPECT_GT(TweakReboot::restart, TweakReboot::logoff);
  // The order is strict: a level is not less than itself.
  EXPECT_FALSE(TweakReboot::logoff < TweakReboot::logoff);
}

}  // namespace
}  // namespace sorvel::kit
