// The automation session against the scripted stand-in engine: loads and
// their failures, applies, the notices of the small actions, the guards, the
// one write queue and overlapping refreshes.
#include "kit/automation/automation_session.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <tuple>

#include "fake_engine.h"
#include "kit/core/engine_client.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"

namespace sorvel::kit {
namespace {

using testing::FakeEngine;
using testing::waitLongUntil;

// ---- Result lines --------------------------------------------------------------------

struct Tw {
  // Each tweak id is used as its own title text in both languages and is what the selection and
  // the apply arguments refer to.
  const char* id;
  // The defaults describe a recommended, not yet applied tweak that fits the machine. The first
  // load test overrides them one field at a time to cover each case.
  bool recommended = true;
  const char* state = "not_applied";
  // Null is written as a JSON null misfit. Any text is sent as the reason the tweak does not fit
  // this machine.
  const char* misfit = nullptr;
};

using testing::jsonLine;

// Builds one "tweaks" event: a fixed machine block plus one entry per Tw, in the order given, all
// marked low impact, no reboot, not undoable and not needing admin.
QByteArray listingLine(std::initializer_list<Tw> tweaks, const char* os = "Debian") {
  Json list = Json::array();
  for (const Tw& t : tweaks) {
    list.push_back({{"id", t.id},
                    {"category", "privacy"},
                    {"title", {{"es", std::string("T ") + t.id}, {"en", std::string("T ") + t.id}}},
                    {"description", {{"es", "D"}, {"en", "D"}}},
                    {"impact", "low"},
                    {"reboot", "none"},
                    {"recommended", t.recommended},
                    {"state", t.state},
                    {"undoable", false},
                    {"needs_admin", false},
                    {"misfit", t.misfit == nullptr ? Json(nullptr) : Json(t.misfit)}});
  }
  // Only os_name varies between calls. The other machine values are fixed and only need to parse.
  const Json machine = {{"os_name", os},        {"build", nullptr},      {"model", nullptr},     {"chassis", "desktop"},
                        {"has_battery", false}, {"cpu_vendor", "amd"},   {"cpu_name", "Ryzen"},  {"cores", 8},
                        {"threads", 16},        {"gpus", Json::array()}, {"memory_bytes", 1024}, {"boot_disk", "ssd"}};
  // The event goes through the shared jsonLine helper, so every builder below yields output the
  // fake engine can print as-is.
  return jsonLine({{"event", "tweaks"}, {"machine", machine}, {"tweaks", list}});
}

// Every entry gets the same timestamp and an empty change list. Order is kept, so journal()[0] is
// the first id passed.
QByteArray journalLine(std::initializer_list<const char*> ids) {
  Json entries = Json::array();
  for (const char* id : ids)
    entries.push_back({{"tweak_id", id}, {"applied_at", 1700000000}, {"changes", Json::array()}});
  return jsonLine({{"event", "journal"}, {"journal", {{"entries", entries}, {"version", 1}}}});
}

// Each id becomes one point in a supported, simulated list, so restorePoints()->points.size()
// equals the number of ids.
QByteArray restorePointsLine(std::initializer_list<const char*> ids) {
  Json points = Json::array();
  for (const char* id : ids) points.push_back({{"id", id}, {"description", "Sorvel"}, {"created", nullptr}});
  return jsonLine(
      {{"event", "restore_points"}, {"list", {{"kind", "simulated"}, {"points", points}, {"supported", true}}}});
}

struct App {
  const char* id;
  // An empty optional is written as a JSON null size. In the removal test this makes app "d" add 0
  // freed bytes when it is removed.
  std::optional<std::uint64_t> bytes;
};
// Every app is listed as installed, recommended and not yet removed. Only the id and the optional
// size vary.
QByteArray preinstalledLine(std::initializer_list<App> apps) {
  Json list = Json::array();
  for (const App& a : apps) {
    list.push_back({{"id", a.id},
                    {"title", {{"es", a.id}, {"en", a.id}}},
                    {"note", {{"es", "N"}, {"en", "N"}}},
                    {"recommended", true},
                    {"installed", true},
                    {"removed_by_sorvel", false},
                    {"bytes", a.bytes ? Json(*a.bytes) : Json(nullptr)},
                    {"reinstall_url", "https://example.invalid"}});
  }
  return jsonLine({{"event", "preinstalled"}, {"report", {{"apps", list}}}});
}

// Each name becomes an enabled, toggleable, removable item whose id is "user_autostart:" plus the
// name. For example, "Sync" gives "user_autostart:Sync".
QByteArray startupLine(std::initializer_list<const char*> names) {
  Json items = Json::array();
  for (const char* name : names) {
    items.push_back({{"id", std::string("user_autostart:") + name},
                     {"name", name},
                     {"location", "user_autostart"},
                     {"removable", true},
                     {"needs_admin", false},
                     {"enabled", true},
                     {"toggleable", true}});
  }
  return jsonLine({{"event", "startup_report"}, {"report", {{"items", items}, {"duration_ms", 1}}}});
}

using Outcomes = std::vector<std::pair<const char*, const char*>>;  // id, status

// Outcomes are written in the order given, and duplicate ids are kept; the login item test sends
// "x" twice. The reboot and a created simulated restore point are fixed.
QByteArray tweakReportLine(const Outcomes& outcomes) {
  Json list = Json::array();
  for (const auto& [id, status] : outcomes) list.push_back({{"id", id}, {"status", status}});
  return jsonLine(
      {{"event", "tweak_report"},
       {"report",
        {{"outcomes", list}, {"reboot", "none"}, {"restore_point", {{"kind", "simulated"}, {"status", "created"}}}}}});
}

// Same outcome list as a tweak report, but without the reboot and restore point fields.
QByteArray debloatLine(const Outcomes& outcomes) {
  Json list = Json::array();
  for (const auto& [id, status] : outcomes) list.push_back({{"id", id}, {"status", status}});
  return jsonLine({{"event", "debloat_report"}, {"report", {{"outcomes", list}}}});
}

// Only the detail varies. The apply test expects each detail to become the session status in turn.
QByteArray progressLine(const char* detail) {
  return jsonLine({{"event", "progress"}, {"task", "tweak-apply"}, {"done", 1}, {"total", 2}, {"detail", detail}});
}

// Converts as Latin-1. Repeated ids collapse, because the result is a set.
QSet<QString> ids(std::initializer_list<const char*> list) {
  QSet<QString> out;
  for (const char* id : list) out.insert(QString::fromLatin1(id));
  return out;
}

// ---- Fixture -------------------------------------------------------------------------

struct Row {
  // Sum of the sizes recorded for one action. In the removal test 100 + 20 + 3 gives 123.
  std::uint64_t freed;
  // Count of items the action changed. For example, applied tweaks or removed apps.
  std::int64_t removed;
  // Tags the row with the area it came from, such as "automation" for applies and "lighten" for
  // removals.
  QStringList ids;
  // The defaulted equality lets EXPECT_EQ compare whole vectors of rows field by field.
  bool operator==(const Row&) const = default;
};

// Passed as the history context to applySelected and removeApps. It keeps every record call in
// order, so an empty vector proves nothing was recorded.
class RowRecorder : public ModelContextProvider {
 public:
  void record(std::uint64_t freed, std::int64_t removed, const QStringList& ids) override {
    // One row per call, with no merging, so two calls for one action would show up as two rows.
    rows.push_back({freed, removed, ids});
  }
  std::vector<Row> rows;
};

// The undo notice for every case that is not a full success: an outcome other than undone, or a
// failed exit.
const QString failedAll = QStringLiteral("No se pudo deshacer todo. Vuelve a intentarlo.");
// The removal notice whenever any selected app was not removed, or the engine failed.
const QString removalFailed =
    QStringLiteral("No se pudieron quitar todas. Cierra las que estén abiertas y vuelve a intentarlo.");

class AutomationSessionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order. dir exists before settings takes a path inside it,
  // sounds before feedback uses it, and fake and queue before session takes them. Reordering the
  // fields would hand over unbuilt objects.
  AutomationSessionTest()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, sounds),
        session(fake.client(), queue, feedback) {
    // Default answers for every query. With two recommended, not yet applied tweaks, a plain load
    // suggests both A and B.
    fake.setStdout(QStringLiteral("tweaks"), listingLine({{"A"}, {"B"}}));
    fake.setStdout(QStringLiteral("journal"), journalLine({"J"}));
    fake.setStdout(QStringLiteral("restore-points"), restorePointsLine({"1"}));
    fake.setStdout(QStringLiteral("preinstalled"), preinstalledLine({{"p1", 100}}));
    fake.setStdout(QStringLiteral("startup"), startupLine({"Sync"}));
  }

  bool phaseIs(AutomationPhaseKind kind) const { return session.phase().is(kind); }
  // A failed ASSERT inside this void helper only leaves the helper. The calling test keeps running
  // with the session not ready.
  void loadToReady() {
    session.load();
    ASSERT_TRUE(waitLongUntil([&] { return phaseIs(AutomationPhaseKind::ready); }));
  }
  // Every engine started so far has ended, and what it answered was handled.
  // Every engine asked for has begun and ended (one asked for begins on a
  // later turn of the event loop, its process later still).
  void settle() {
    // Done only when no engine request object is alive, each "begin" in the fake's run log has its
    // "end", and the write queue holds nothing.
    ASSERT_TRUE(waitLongUntil([&] {
      if (EngineRequest::live() > 0) return false;
      const QStringList runs = fake.runs();
      return runs.filter(QRegularExpression("^begin ")).size() == runs.filter(QRegularExpression("^end ")).size() &&
             !queue.isBusy();
    }));
    // The predicate never holds, so this call only waits out its span (100 here) and its result is
    // ignored. Signals queued after the last end get delivered before the test checks state.
    waitLongUntil([] { return false; }, 100);
  }
  // The arguments of the last run of `sub`.
  QStringList lastArgs(const QString& sub) const {
    // The pattern needs a space or the end right after the subcommand, so "preinstalled" does not
    // match "preinstalled-remove". mid(6) drops "begin ". For example, "begin tweak-undo --all"
    // gives {"tweak-undo", "--all"}.
    const QStringList begun = fake.runs().filter(QRegularExpression("^begin " + sub + "( |$)"));
    return begun.isEmpty() ? QStringList() : begun.last().mid(6).split(QLatin1Char(' '));
  }
  // Counts entries equal to the subcommand in the fake's list of started runs. Arguments are not
  // part of the match.
  qsizetype runsOf(const QString& sub) const { return fake.started().count(sub); }
  // Waits until no small action runs.
  void waitIdle() {
    // working() holds one key per running small action, so an empty set means none is in flight.
    ASSERT_TRUE(waitLongUntil([&] { return session.working().isEmpty(); }));
  }

  // All files the fixture writes live here and go away with the fixture.
  QTemporaryDir dir;
  FakeEngine fake;
  Settings settings;
  // Shared with feedback; tests read played to see which sounds were logged and in what order.
  std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
  Feedback feedback;
  // The one queue that writes and the preinstalled listing wait in. WritesWaitInOneLine checks
  // that they never overlap.
  WriteQueue queue;
  // Built on the fake's client, so every engine call the session makes shows up in the fake's run
  // log and spans.
  AutomationSession session;
  // Declared after session but only handed in by pointer per call, so construction order does not
  // matter for it.
  RowRecorder history;
};

// ---- Load ------------------------------------------------------------------------------

TEST_F(AutomationSessionTest, LoadReadsTheFiveListingsAtOnceAndSelectsTheSuggested) {
  // Seven tweaks cover each case. Only A (not applied), C (partial) and D (unknown) are expected
  // as suggested. B is applied, E not applicable, F has a misfit, and G is not recommended.
  fake.setStdout(QStringLiteral("tweaks"), listingLine({{"A"},
                                                        {"B", true, "applied"},
                                                        {"C", true, "partial"},
                                                        {"D", true, "unknown"},
                                                        {"E", true, "not_applicable"},
                                                        {"F", true, "not_applied", "Solo en portátiles"},
                                                        {"G", false}}));
  // Holding every query half a second makes their spans overlap only if the load starts all five
  // before any ends.
  for (const char* sub : {"tweaks", "journal", "restore-points", "preinstalled", "startup"}) {
    fake.setHold(QString::fromLatin1(sub), 0.5);
  }
  // Set before the load so the test can see the load clear the notice and replace this selection.
  session.setNotice(QStringLiteral("antes"));
  session.setSelection(ids({"G"}));
  // phaseChanged should fire exactly twice: once into loading and once into ready.
  QSignalSpy phases(&session, &AutomationSession::phaseChanged);

  session.load();
  EXPECT_TRUE(phaseIs(AutomationPhaseKind::loading));
  EXPECT_EQ(session.status(), QStringLiteral("Reconociendo tu Mac…"));
  EXPECT_FALSE(session.notice());
  ASSERT_TRUE(waitLongUntil([&] { return phaseIs(AutomationPhaseKind::ready); }));

  EXPECT_EQ(session.selection(), ids({"A", "C", "D"}));
  ASSERT_TRUE(session.listing());
  EXPECT_EQ(session.listing()->tweaks.size(), 7u);
  ASSERT_EQ(session.journal().size(), 1u);
  EXPECT_EQ(session.journal()[0].tweakId, QStringLiteral("J"));
  ASSERT_TRUE(session.restorePoints());
  EXPECT_EQ(session.restorePoints()->points.size(), 1u);
  ASSERT_EQ(session.preinstalled().size(), 1u);
  EXPECT_EQ(session.preinstalled()[0].bytes, 100u);
  ASSERT_EQ(session.startupItems().size(), 1u);
  // A successful load logs exactly one sound.
  EXPECT_EQ(sounds->played, QStringList{QStringLiteral("Glass")});
  EXPECT_EQ(phases.count(), 2);

  // The five ran side by side.
  const auto spans = fake.spans();
  // One span per query. Every pair must overlap, including each span with itself.
  ASSERT_EQ(spans.size(), 5u);
  for (const auto& a : spans) {
    for (const auto& b : spans) EXPECT_TRUE(a.overlaps(b)) << a.sub.toStdString() << " " << b.sub.toStdString();
  }
}

// A failed listing or journal fails the load after the other queries have
// ended, with their answers dropped; the optional ones only empty their field.
TEST_F(AutomationSessionTest, EachFailingQueryOfALoad) {
  // fails says whether that query breaks the whole load. The two replaced flags say whether
  // listing and journal differ from the first load afterwards.
  const struct {
    const char* sub;
    bool fails;
    bool listingReplaced;
    bool journalReplaced;
  } cases[] = {
      {"tweaks", true, false, false},      {"journal", true, true, false}, {"restore-points", false, true, true},
      {"preinstalled", false, true, true}, {"startup", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub);
    // A fresh engine and session per case keep run counts and state separate. The queue and
    // feedback are shared with the fixture.
    FakeEngine engine;
    AutomationSession s(engine.client(), queue, feedback);
    engine.setStdout(QStringLiteral("tweaks"), listingLine({{"A"}}));
    engine.setStdout(QStringLiteral("journal"), journalLine({"J1"}));
    engine.setStdout(QStringLiteral("restore-points"), restorePointsLine({"1"}));
    engine.setStdout(QStringLiteral("preinstalled"), preinstalledLine({{"p1", 1}}));
    engine.setStdout(QStringLiteral("startup"), startupLine({"One"}));
    s.load();
    ASSERT_TRUE(waitLongUntil([&] { return s.phase().is(AutomationPhaseKind::ready); }));
    // Snapshot of the first, clean load, compared field by field after the failing one.
    const auto before =
        std::make_tuple(s.listing(), s.journal(), s.restorePoints(), s.preinstalled(), s.startupItems());
    s.setSelection(ids({"mine"}));

    // Each second answer is one item longer, so a replaced field is always unequal to the
    // snapshot.
    engine.setStdout(QStringLiteral("tweaks"), listingLine({{"A"}, {"B"}}));
    engine.setStdout(QStringLiteral("journal"), journalLine({"J1", "J2"}));
    engine.setStdout(QStringLiteral("restore-points"), restorePointsLine({"1", "2"}));
    engine.setStdout(QStringLiteral("preinstalled"), preinstalledLine({{"p1", 1}, {"p2", 2}}));
    engine.setStdout(QStringLiteral("startup"), startupLine({"One", "Two"}));
    const QString sub = QString::fromLatin1(c.sub);
    // The failure text joins the exit code and the stderr output, as the expected phase below
    // shows.
    engine.setStatus(sub, "3");
    engine.setStderr(sub, "roto");
    // Holding the others makes the failing query end first, so the test shows the load waits for
    // them before failing.
    for (const char* other : {"tweaks", "journal", "restore-points", "preinstalled", "startup"}) {
      if (QLatin1String(other) != sub) engine.setHold(QString::fromLatin1(other), 0.3);
    }
    s.load();
    ASSERT_TRUE(waitLongUntil([&] { return !s.phase().is(AutomationPhaseKind::loading); }));

    if (c.fails) {
      EXPECT_EQ(s.phase(), AutomationPhase::failed(QStringLiteral("El motor terminó con el código 3. roto")));
      // The others were let run to their end before the load failed.
      EXPECT_EQ(engine.runs().filter(QRegularExpression("^end ")).size(), 10);
      // After a failed load the status stays at the loading text and the user's selection is kept.
      EXPECT_EQ(s.status(), QStringLiteral("Reconociendo tu Mac…"));
      EXPECT_EQ(s.selection(), ids({"mine"}));
    } else {
      EXPECT_TRUE(s.phase().is(AutomationPhaseKind::ready));
    }
    EXPECT_EQ(s.listing() != std::get<0>(before), c.listingReplaced);
    EXPECT_EQ(s.journal() != std::get<1>(before), c.journalReplaced);
    const std::string failing = c.sub;
    if (c.fails) {
      EXPECT_EQ(s.restorePoints(), std::get<2>(before));
      EXPECT_EQ(s.preinstalled(), std::get<3>(before));
      EXPECT_EQ(s.startupItems(), std::get<4>(before));
    } else {
      // A failed optional query leaves its field empty rather than stale. The two healthy optional
      // queries show their new two items.
      EXPECT_EQ(s.restorePoints().has_value(), failing != "restore-points");
      EXPECT_EQ(s.preinstalled().size(), failing == "preinstalled" ? 0u : 2u);
      EXPECT_EQ(s.startupItems().size(), failing == "startup" ? 0u : 2u);
    }
  }
}

TEST_F(AutomationSessionTest, LoadOrApplyWhileBusyChangesNothing) {
  loadToReady();
  // Holding the listing keeps this second load in the loading phase for the calls below.
  fake.setHold(QStringLiteral("tweaks"), 0.4);
  session.load();
  // Set while loading. The repeated load and the apply must leave them as they are.
  session.setStatus(QStringLiteral("x"));
  session.setNotice(QStringLiteral("n"));
  session.setSelection(ids({"A"}));
  session.load();
  session.applySelected(&history);
  EXPECT_EQ(session.status(), QStringLiteral("x"));
  EXPECT_EQ(session.notice(), QStringLiteral("n"));
  EXPECT_TRUE(phaseIs(AutomationPhaseKind::loading));
  settle();
  // Two listing runs: the one from loadToReady and the load in progress. The third load call
  // started nothing.
  EXPECT_EQ(runsOf(QStringLiteral("tweaks")), 2);
  EXPECT_EQ(runsOf(QStringLiteral("tweak-apply")), 0);
}

// ---- Apply -------------------------------------------------------------------------------

TEST_F(AutomationSessionTest, ApplySendsTheListedSelectionInListingOrder) {
  loadToReady();
  // Two progress lines and then the report. Only A ends applied, and B reports needs_admin.
  fake.setStdout(QStringLiteral("tweak-apply"), progressLine("Título A") + progressLine("Título B") +
                                                    tweakReportLine({{"A", "applied"}, {"B", "needs_admin"}}));
  // The answer for the refresh after the apply, showing A as applied.
  fake.setStdout(QStringLiteral("tweaks"), listingLine({{"A", true, "applied"}, {"B"}}));
  // Given in reverse order and with Z, which is not listed. The apply must send listed ids in
  // listing order and drop Z.
  session.setSelection(ids({"B", "A", "Z"}));
  QStringList statuses;
  // Records every status change so the whole sequence can be compared.
  QObject::connect(&session, &AutomationSession::statusChanged, [&] { statuses << session.status(); });

  session.applySelected(&history);
  EXPECT_TRUE(phaseIs(AutomationPhaseKind::applying));
  ASSERT_TRUE(waitLongUntil([&] { return phaseIs(AutomationPhaseKind::done); }));

  EXPECT_EQ(lastArgs(QStringLiteral("tweak-apply")),
            (QStringList{"tweak-apply", "--id=A", "--id=B", "--restore-point"}));
  // The snapshot message comes first, then each progress detail as it arrives.
  EXPECT_EQ(statuses, (QStringList{"Creando una instantánea para poder volver atrás…", "Título A", "Título B"}));
  ASSERT_TRUE(session.report());
  EXPECT_EQ(session.report()->outcomes.size(), 2u);
  // One row: 0 bytes, 1 applied tweak (A; B's needs_admin is not counted), tagged "automation".
  EXPECT_EQ(history.rows, (std::vector<Row>{{0, 1, {"automation"}}}));
  // A finished apply clears the selection.
  EXPECT_TRUE(session.selection().isEmpty());
  // Refreshed before it ended.
  EXPECT_EQ(session.listing()->tweaks[0].state, TweakState::applied);
  // The load's sound and then a second one for the finished apply.
  EXPECT_EQ(sounds->played, (QStringList{"Glass", "Hero"}));
}

TEST_F(AutomationSessionTest, ApplyOfNothingListedStartsNothing) {
  loadToReady();
  // An empty selection and one holding only an unlisted id both leave the session ready without
  // starting the engine.
  for (const QSet<QString>& selection : {QSet<QString>(), ids({"Z"})}) {
    session.setSelection(selection);
    session.applySelected(&history);
    EXPECT_TRUE(phaseIs(AutomationPhaseKind::ready));
  }
  settle();
  EXPECT_EQ(runsOf(QStringLiteral("tweak-apply")), 0);
}

TEST_F(AutomationSessionTest, ApplyOfAlreadyAppliedTweaksStillEndsWithARecord) {
  loadToReady();
  fake.setStdout(QStringLiteral("tweak-apply"), tweakReportLine({{"A", "already_applied"}}));
  session.setSelection(ids({"A"}));
  session.applySelected(&history);
  ASSERT_TRUE(waitLongUntil([&] { return phaseIs(AutomationPhaseKind::done); }));
  // already_applied counts as zero changes, but a row is still recorded and the selection is
  // cleared.
  EXPECT_EQ(history.rows, (std::vector<Row>{{0, 0, {"automation"}}}));
  EXPECT_TRUE(session.selection().isEmpty());
}

// A failed apply refreshes (the settings may have changed) and ends failed
// with the selection kept; a report read beside the failure is kept and
// recorded with what it applied.
TEST_F(AutomationSessionTest, FailedApplyWithAndWithoutReport) {
  for (const bool withReport : {false, true}) {
    SCOPED_TRACE(withReport);
    // The loop reuses one fixture, so each pass reloads, clears rows and drops any report left by
    // the previous pass.
    loadToReady();
    history.rows.clear();
    session.setReport(std::nullopt);
    // Without a report the engine prints nothing. Both passes exit with code 4 and stderr "falló".
    fake.setStdout(QStringLiteral("tweak-apply"), withReport ? tweakReportLine({{"A", "applied"}}) : QByteArray());
    fake.setStatus(QStringLiteral("tweak-apply"), "4");
    fake.setStderr(QStringLiteral("tweak-apply"), "falló");
    const auto listingsBefore = runsOf(QStringLiteral("tweaks"));
    session.setSelection(ids({"A", "B"}));
    session.applySelected(&history);
    ASSERT_TRUE(waitLongUntil([&] { return phaseIs(AutomationPhaseKind::failed); }));
    EXPECT_EQ(session.phase().failure, QStringLiteral("El motor terminó con el código 4. falló"));
    // Exactly one extra listing run: the refresh that follows a failed apply.
    EXPECT_EQ(runsOf(QStringLiteral("tweaks")), listingsBefore + 1);
    EXPECT_EQ(session.selection(), ids({"A", "B"}));
    EXPECT_EQ(session.report().has_value(), withReport);
    // With a report beside the failure, its one applied outcome is recorded. Without it, nothing
    // is recorded.
    const std::vector<Row> rows = withReport ? std::vector<Row>{{0, 1, {"automation"}}} : std::vector<Row>{};
    EXPECT_EQ(history.rows, rows);
    // A failed apply adds no success sound.
    EXPECT_FALSE(sounds->played.contains(QStringLiteral("Hero")));
  }
}

// ---- Notices of the small actions --------------------------------------------------------

TEST_F(AutomationSessionTest, UndoNotices) {
  loadToReady();
  // A null id means undo everything. It is sent as --all and tracked under the key "*".
  const struct {
    std::optional<QString> id;
    QByteArray out;
    const char* status;
    QStringList args;
    QString notice;
  } cases[] = {
      {QStringLiteral("A"),
       tweakReportLine({{"A", "undone"}}),
       "0",
       {"tweak-undo", "--id=A"},
       QStringLiteral("Ajuste deshecho: el valor de antes está de vuelta.")},
      {QStringLiteral("A"), tweakReportLine({{"A", "not_in_journal"}}), "0", {"tweak-undo", "--id=A"}, failedAll},
      {QStringLiteral("A"), QByteArray(), "2", {"tweak-undo", "--id=A"}, failedAll},
      {std::nullopt,
       tweakReportLine({}),
       "0",
       {"tweak-undo", "--all"},
       QStringLiteral("Todo está como antes de Sorvel.")},
      {std::nullopt, tweakReportLine({{"A", "undone"}, {"B", "failed"}}), "0", {"tweak-undo", "--all"}, failedAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice.toStdString());
    fake.setStdout(QStringLiteral("tweak-undo"), c.out);
    fake.setStatus(QStringLiteral("tweak-undo"), c.status);
    session.setNotice(std::nullopt);
    const auto listings = runsOf(QStringLiteral("tweaks"));
    session.undo(c.id);
    // The key is in working() as soon as undo returns, before the engine answers.
    EXPECT_TRUE(session.working().contains(c.id.value_or(QStringLiteral("*"))));
    ASSERT_TRUE(waitLongUntil([&] { return session.notice().has_value(); }));
    EXPECT_EQ(*session.notice(), c.notice);
    // Undo notices set noticeSprings; restore point and app notices below do not.
    EXPECT_TRUE(session.noticeSprings());
    EXPECT_TRUE(session.working().isEmpty());
    EXPECT_EQ(lastArgs(QStringLiteral("tweak-undo")), c.args);
    // The listing is reread once per undo, and the test waits for the notice, so the refresh ends
    // before the notice appears.
    EXPECT_EQ(runsOf(QStringLiteral("tweaks")), listings + 1);  // refreshed before the notice
  }
  EXPECT_TRUE(phaseIs(AutomationPhaseKind::ready));
  EXPECT_TRUE(history.rows.empty());
}

TEST_F(AutomationSessionTest, RestorePointNotices) {
  // Appended whenever no restore point was made, telling the user changes can still be undone.
  const QString anyway = QStringLiteral(" Los cambios se pueden deshacer igualmente.");
  const struct {
    const char* status;  // none: the engine fails
    QString notice;
  } cases[] = {
      {"created", QStringLiteral("Instantánea creada.")},
      {"recent_exists", QStringLiteral("Ya había un punto de restauración reciente.")},
      {"disabled", QStringLiteral("La restauración del sistema está apagada.") + anyway},
      {"needs_admin", QStringLiteral("No se creó la instantánea: macOS pidió permisos de administrador.") + anyway},
      {"unsupported", QStringLiteral("Este sistema no tiene puntos de restauración.") + anyway},
      {"failed", QStringLiteral("No se pudo crear la instantánea.") + anyway},
      {nullptr, QStringLiteral("No se pudo crear la instantánea.") + anyway},
  };
  // Reread after each creation; both points must be in the session after every case.
  fake.setStdout(QStringLiteral("restore-points"), restorePointsLine({"1", "2"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice.toStdString());
    fake.setStdout(
        QStringLiteral("restore-point-create"),
        c.status ? jsonLine({{"event", "restore_point_report"}, {"report", {{"kind", "simulated"}, {"status", c.status}}}})
                 : QByteArray());
    // A null status means empty output and exit code 1, giving the same notice as a "failed"
    // report.
    fake.setStatus(QStringLiteral("restore-point-create"), c.status ? "0" : "1");
    session.setNotice(std::nullopt);
    session.createRestorePoint();
    ASSERT_TRUE(waitLongUntil([&] { return session.notice().has_value(); }));
    EXPECT_EQ(*session.notice(), c.notice);
    EXPECT_FALSE(session.noticeSprings());
    EXPECT_EQ(lastArgs(QStringLiteral("restore-point-create")),
              (QStringList{"restore-point-create", "--description=Sorvel"}));
    ASSERT_TRUE(session.restorePoints());
    EXPECT_EQ(session.restorePoints()->points.size(), 2u);
  }
  // Only the restore points are read again; a failed read leaves none.
  EXPECT_EQ(runsOf(QStringLiteral("tweaks")), 0);
  // A failed reread clears the restore points field, and the phase stays idle because nothing was
  // loaded.
  fake.setStatus(QStringLiteral("restore-points"), "1");
  session.setNotice(std::nullopt);
  session.createRestorePoint();
  ASSERT_TRUE(waitLongUntil([&] { return session.notice().has_value(); }));
  EXPECT_FALSE(session.restorePoints());
  EXPECT_TRUE(phaseIs(AutomationPhaseKind::idle));
}

TEST_F(AutomationSessionTest, LoginItemSwitchNotices) {
  // plain has no owner app, so notices use its name. owned copies it and sets an owner app, which
  // the notices use in its place.
  StartupItem plain;
  plain.id = QStringLiteral("user_autostart:sync.desktop");
  plain.name = QStringLiteral("Sync");
  StartupItem owned = plain;
  owned.ownerApp = QStringLiteral("Dropbox");
  const struct {
    StartupItem item;
    bool on;
    QByteArray out;
    const char* status;
    QString notice;
  } cases[] = {
      {plain, true, tweakReportLine({}), "0", QStringLiteral("Sync volverá a abrirse al iniciar sesión.")},
      {plain, false, tweakReportLine({}), "0", QStringLiteral("Sync no se abrirá la próxima vez; sigue instalado.")},
      {owned, true, tweakReportLine({{"x", "applied"}}), "0",
       QStringLiteral("Dropbox volverá a abrirse al iniciar sesión.")},
      {owned, false, tweakReportLine({{"x", "applied"}, {"x", "needs_admin"}}), "0",
       QStringLiteral("No se pudo cambiar Dropbox.")},
      {plain, false, QByteArray(), "1", QStringLiteral("No se pudo cambiar Sync.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice.toStdString());
    fake.setStdout(QStringLiteral("startup-toggle"), c.out);
    fake.setStatus(QStringLiteral("startup-toggle"), c.status);
    session.setNotice(std::nullopt);
    session.toggleStartup(c.item, c.on);
    // The working key for a login item switch is the item's own id.
    EXPECT_EQ(session.working(), QSet<QString>{c.item.id});
    ASSERT_TRUE(waitLongUntil([&] { return session.notice().has_value(); }));
    EXPECT_EQ(*session.notice(), c.notice);
    EXPECT_TRUE(session.noticeSprings());
    EXPECT_TRUE(session.working().isEmpty());
    EXPECT_EQ(lastArgs(QStringLiteral("startup-toggle")),
              (QStringList{"startup-toggle", "--item=" + c.item.id, c.on ? "--on" : "--off"}));
  }
  // The refresh after each switch reads the default startup listing, which has one item.
  EXPECT_EQ(session.startupItems().size(), 1u);  // refreshed
}

// A removal records only the sizes of the apps it removed.
TEST_F(AutomationSessionTest, RemovalNoticesAndRecords) {
  // Four apps sized 100, 20, 3 and none, so each case's freed bytes can be traced from the removed
  // ids.
  fake.setStdout(QStringLiteral("preinstalled"), preinstalledLine({{"a", 100}, {"b", 20}, {"c", 3}, {"d", {}}}));
  loadToReady();
  const struct {
    QSet<QString> selected;
    QByteArray out;
    const char* status;
    QString notice;
    std::vector<Row> rows;
  } cases[] = {
      {ids({"a"}),
       debloatLine({{"a", "removed"}}),
       "0",
       QStringLiteral("1 app en la Papelera. Vuelven desde el App Store cuando quieras."),
       {{100, 1, {"lighten"}}}},
      {ids({"a", "b", "c"}),
       debloatLine({{"a", "removed"}, {"b", "removed"}, {"c", "removed"}}),
       "0",
       QStringLiteral("3 apps en la Papelera. Vuelven desde el App Store cuando quieras."),
       {{123, 3, {"lighten"}}}},
      {ids({"a", "b", "c"}),
       debloatLine({{"a", "removed"}, {"b", "failed"}, {"c", "removed"}}),
       "0",
       removalFailed,
       {{103, 2, {"lighten"}}}},
      {ids({"a", "b"}), QByteArray(), "1", removalFailed, {}},
      // Read beside a failed exit, the report still tells what left.
      {ids({"a", "b"}), debloatLine({{"a", "removed"}, {"b", "failed"}}), "1", removalFailed, {{100, 1, {"lighten"}}}},
      {ids({"d"}),
       debloatLine({{"d", "removed"}}),
       "0",
       QStringLiteral("1 app en la Papelera. Vuelven desde el App Store cuando quieras."),
       {{0, 1, {"lighten"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice.toStdString());
    history.rows.clear();
    fake.setStdout(QStringLiteral("preinstalled-remove"), c.out);
    fake.setStatus(QStringLiteral("preinstalled-remove"), c.status);
    session.setNotice(std::nullopt);
    session.setAppSelection(c.selected);
    session.removeApps(&history);
    // Removal runs under the single key "apps", whatever the selection.
    EXPECT_EQ(session.working(), QSet<QString>{QStringLiteral("apps")});
    ASSERT_TRUE(waitLongUntil([&] { return session.notice().has_value(); }));
    EXPECT_EQ(*session.notice(), c.notice);
    EXPECT_FALSE(session.noticeSprings());
    EXPECT_EQ(history.rows, c.rows);
    // The app selection is cleared after every removal, failed or not.
    EXPECT_TRUE(session.appSelection().isEmpty());
    EXPECT_TRUE(session.working().isEmpty());
  }
  // The last case removed only d, so the final arguments carry a single --id.
  const QStringList args = lastArgs(QStringLiteral("preinstalled-remove"));
  EXPECT_EQ(args, (QStringList{"preinstalled-remove", "--id=d"}));
}

TEST_F(AutomationSessionTest, RestoreAppNotices) {
  // store_opened and restored both count as brought back. failed, not_found and a failed exit all
  // give notBack.
  const QString back = QStringLiteral("Se abrió el App Store para volver a instalarla.");
  const QString notBack = QStringLiteral("No se pudo volver a instalar. Vuelve a intentarlo.");
  const struct {
    QByteArray out;
    const char* status;
    QString notice;
  } cases[] = {
      {debloatLine({{"p1", "store_opened"}}), "0", back},
      {debloatLine({{"p1", "restored"}}), "0", back},
      {debloatLine({{"p1", "failed"}}), "0", notBack},
      {debloatLine({{"p1", "not_found"}}), "0", notBack},
      {QByteArray(), "1", notBack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out.toStdString());
    fake.setStdout(QStringLiteral("preinstalled-restore"), c.out);
    fake.setStatus(QStringLiteral("preinstalled-restore"), c.status);
    session.setNotice(std::nullopt);
    session.restoreApp(QStringLiteral("p1"));
    // Restoring an app marks nothing as working.
    EXPECT_TRUE(session.working().isEmpty());
    ASSERT_TRUE(waitLongUntil([&] { return session.notice().has_value(); }));
    EXPECT_EQ(*session.notice(), c.notice);
    EXPECT_FALSE(session.noticeSprings());
    EXPECT_EQ(lastArgs(QStringLiteral("preinstalled-restore")), (QStringList{"preinstalled-restore", "--id=p1"}));
  }
  // Restoring an app triggers no listing refresh.
  EXPECT_EQ(runsOf(QStringLiteral("tweaks")), 0);  // no refresh

  // A client pointed at a path in the temporary directory where nothing was written; the engine
  // cannot start and the notice still reports failure.
  AutomationSession missing(EngineClient(dir.filePath(QStringLiteral("no-engine"))), queue, feedback);
  missing.restoreApp(QStringLiteral("p1"));
  ASSERT_TRUE(waitLongUntil([&] { return missing.notice().has_value(); }));
  EXPECT_EQ(*missing.notice(), notBack);
}

// ---- Guards and the write queue ------------------------------------------------------------

TEST_F(AutomationSessionTest, OneKeyTwiceStartsOneRun) {
  loadToReady();
  // Holding each run keeps it alive so the second round of calls finds every key still busy.
  for (const char* sub : {"tweak-undo", "restore-point-create", "startup-toggle", "preinstalled-remove"}) {
    fake.setHold(QString::fromLatin1(sub), 0.3);
  }
  fake.setStdout(QStringLiteral("tweak-undo"), tweakReportLine({}));
  StartupItem item = session.startupItems().at(0);
  session.setAppSelection(ids({"p1"}));
  // Each action is asked for twice. The second call with a busy key must start nothing.
  for (int i = 0; i < 2; ++i) {
    session.undo(QStringLiteral("A"));
    session.undo(std::nullopt);
    session.createRestorePoint();
    session.toggleStartup(item, false);
    session.removeApps(&history);
  }
  // Five distinct keys: the undo of A, undo all, the restore point, the login item and the app
  // removal.
  EXPECT_EQ(session.working(), (QSet<QString>{"A", "*", "restore", item.id, "apps"}));
  waitIdle();
  settle();
  // Two undo runs because "A" and "*" are different keys, not a repeat.
  EXPECT_EQ(runsOf(QStringLiteral("tweak-undo")), 2);  // one per key
  EXPECT_EQ(runsOf(QStringLiteral("restore-point-create")), 1);
  EXPECT_EQ(runsOf(QStringLiteral("startup-toggle")), 1);
  EXPECT_EQ(runsOf(QStringLiteral("preinstalled-remove")), 1);
}

// Writes and the preinstalled listing never overlap and start in the order
// asked for; the other queries run beside them.
TEST_F(AutomationSessionTest, WritesWaitInOneLine) {
  // Every run is held, so any two that the queue let run together would overlap.
  for (const char* sub : {"tweak-undo", "restore-point-create", "startup-toggle", "preinstalled-remove", "preinstalled",
                          "tweaks", "journal"}) {
    fake.setHold(QString::fromLatin1(sub), 0.4);
  }
  fake.setStdout(QStringLiteral("tweak-undo"), tweakReportLine({}));
  StartupItem item;
  item.id = QStringLiteral("user_autostart:x");
  item.name = QStringLiteral("X");
  // Gives removeApps something to remove.
  session.setAppSelection(ids({"p1"}));

  session.undo(QStringLiteral("A"));
  session.createRestorePoint();
  session.toggleStartup(item, true);
  session.removeApps(&history);
  // Asked for after the four writes, so the load's preinstalled listing queues behind them.
  session.load();
  // A longer limit, since the queued runs end one after another.
  ASSERT_TRUE(waitLongUntil([&] { return phaseIs(AutomationPhaseKind::ready) && session.working().isEmpty(); }, 30000));
  settle();

  const auto spans = fake.spans();
  // The four writes plus the preinstalled listing, the runs that share the one line.
  const QStringList serial{"tweak-undo", "restore-point-create", "startup-toggle", "preinstalled-remove",
                           "preinstalled"};
  std::vector<FakeEngine::Span> writes;
  std::copy_if(spans.begin(), spans.end(), std::back_inserter(writes),
               [&](const auto& s) { return serial.contains(s.sub); });
  // Eight runs: the four writes, the load's preinstalled listing, and one refresh listing each for
  // undo, switch and removal.
  ASSERT_EQ(writes.size(), 4u + 4u);  // a listing per refresh: the load's and one per action but the restore point
  for (std::size_t i = 0; i < writes.size(); ++i) {
    for (std::size_t j = i + 1; j < writes.size(); ++j) {
      EXPECT_FALSE(writes[i].overlaps(writes[j])) << writes[i].sub.toStdString() << " " << writes[j].sub.toStdString();
    }
  }
  std::sort(writes.begin(), writes.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  QStringList order;
  for (const auto& w : writes) order << w.sub;
  // Sorted by start, the first five are the writes in call order, then the load's listing.
  EXPECT_EQ(order.mid(0, 5), serial);  // the load's listing was asked for after the four writes
  // The load's own listings did not wait for the line.
  const auto firstTweaks = std::find_if(spans.begin(), spans.end(), [](const auto& s) { return s.sub == "tweaks"; });
  ASSERT_NE(firstTweaks, spans.end());
  // The load's tweaks listing ran while the first write was running.
  EXPECT_TRUE(firstTweaks->overlaps(writes[0]));
}

TEST_F(AutomationSessionTest, AnOlderRefreshLandingLateChangesNothing) {
  // The load's listing answers first and then keeps its engine running; an
  // undo's refresh starts after it and ends before it.
  fake.setStdout(QStringLiteral("tweaks"), listingLine({{"OLD"}}));
  fake.setStdout(QStringLiteral("journal"), journalLine({"OLD"}));
  // The long holds keep the load's tweaks and journal engines running after they have printed
  // their answers.
  fake.setHold(QStringLiteral("tweaks"), 4.0);
  fake.setHold(QStringLiteral("journal"), 4.0);
  session.load();
  // The fake logs "ready <sub>" once a query has printed, so both OLD answers are out before the
  // answers change.
  ASSERT_TRUE(waitLongUntil([&] {
    return fake.runs().contains(QStringLiteral("ready tweaks")) &&
           fake.runs().contains(QStringLiteral("ready journal"));
  }));
  // New answers without holds, so the undo's refresh starts later and ends first.
  fake.setStdout(QStringLiteral("tweaks"), listingLine({{"NEW"}}));
  fake.setStdout(QStringLiteral("journal"), journalLine({"NEW"}));
  fake.clearHold(QStringLiteral("tweaks"));
  fake.clearHold(QStringLiteral("journal"));
  fake.setStdout(QStringLiteral("tweak-undo"), tweakReportLine({}));
  // Undo all. Its refresh must land NEW before the notice appears.
  session.undo(std::nullopt);
  ASSERT_TRUE(waitLongUntil([&] { return session.notice().has_value(); }));
  ASSERT_TRUE(session.listing());
  EXPECT_EQ(session.listing()->tweaks.at(0).id, QStringLiteral("NEW"));

  // Spy from here on: once the load ends, its older OLD answers must not replace the listing.
  QSignalSpy listingChanges(&session, &AutomationSession::listingChanged);
  ASSERT_TRUE(waitLongUntil([&] { return phaseIs(AutomationPhaseKind::ready); }));
  EXPECT_EQ(session.listing()->tweaks.at(0).id, QStringLiteral("NEW"));
  EXPECT_EQ(session.journal().at(0).tweakId, QStringLiteral("NEW"));
  // No listing change at all, so the late OLD listing was dropped rather than applied.
  EXPECT_EQ(listingChanges.count(), 0);
  // When the load ends, the suggested selection comes from the NEW listing.
  EXPECT_EQ(session.selection(), ids({"NEW"}));
}

// ---- Selection, preset, tabs ----------------------------------------------------------------

TEST_F(AutomationSessionTest, ToggleAndPreset) {
  // toggle adds a missing id and removes a present one.
  session.toggle(QStringLiteral("x"));
  EXPECT_EQ(session.selection(), ids({"x"}));
  session.toggle(QStringLiteral("x"));
  EXPECT_TRUE(session.selection().isEmpty());

  session.setNotice(QStringLiteral("kept"));
  // show sets a preset state without the engine: a report, three selected tweaks, one selected
  // app, a status and both lists. The notice is left untouched.
  session.show(AutomationPhaseKind::done, AutomationTab::recommended);
  EXPECT_TRUE(phaseIs(AutomationPhaseKind::done));
  EXPECT_TRUE(session.report());
  EXPECT_EQ(session.selection().size(), 3);
  EXPECT_EQ(session.appSelection(), ids({"com.apple.garageband10"}));
  EXPECT_EQ(session.status(), QStringLiteral("Barra de ruta en Finder"));
  EXPECT_EQ(session.notice(), QStringLiteral("kept"));
  EXPECT_FALSE(session.preinstalled().empty());
  EXPECT_FALSE(session.startupItems().empty());

  QSignalSpy changes(&session, &AutomationSession::changed);
  // Going to ready drops the report and switches the tab. Fields already equal to the preset emit
  // nothing.
  session.show(AutomationPhaseKind::ready, AutomationTab::lighten);
  EXPECT_FALSE(session.report());
  EXPECT_EQ(session.tab(), AutomationTab::lighten);
  EXPECT_EQ(changes.count(), 2);  // the report and the tab; the rest is equal
  // Neither show call started the engine.
  EXPECT_FALSE(fake.ran());

  // Every tab survives the round trip through its raw value.
  for (AutomationTab tab : automation_tab::allCases) {
    EXPECT_EQ(automation_tab::fromRawValue(automation_tab::rawValue(tab)), tab);
  }
  EXPECT_EQ(automation_tab::rawValue(AutomationTab::gameMode), QStringLiteral("gameMode"));
  // Raw values are matched by case, so a capitalized name gives no tab.
  EXPECT_FALSE(automation_tab::fromRawValue(QStringLiteral("Lighten")));
}

}  // namespace
}  // namespace sorvel::kit
