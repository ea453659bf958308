#include "kit/apps/apps_session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <future>
#include <map>

#include "fake_engine.h"
#include "fake_proc.h"
#include "record_log.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "test_closer.h"

namespace sorvel::kit {
namespace {

using testing::DesktopCloser;
using testing::FakeProc;
using testing::waitUntil;
using testing::writeFile;
using Kind = AppsPhaseKind;

// A stand-in engine that answers each application's uninstall from its own
// file ("uninstall-<key>", <key> being the last part of the application's id
// without ".desktop"; none: it fails as the engine does on an internal
// failure) and logs every run's arguments, with the start and end of each
// uninstall. An uninstall first tells of the removals in "told-<key>", then,
// when "gate-<key>" is a FIFO, notes "held <key>" and waits there for a line,
// as an engine held at its work; with "dies-<key>" it is then killed
// (SIGKILL), as an engine that dies at its work.
const char* stubEngine = R"(#!/bin/sh
home=${1#--home=}; shift
echo "$*" >> "$home/calls"
case "$1" in
  apps) cat "$home/apps"; [ -f "$home/apps-sleep" ] && exec sleep 30; exit 0 ;;
  uninstall)
    id=${2#--app=}; key=${id##*/}; key=${key%.desktop}
    echo "start $id" >> "$home/order"; sleep 0.05; echo "end $id" >> "$home/order"
    [ -f "$home/told-$key" ] && cat "$home/told-$key"
    if [ -p "$home/gate-$key" ]; then echo "held $key" >> "$home/held"; read -r _ < "$home/gate-$key"; fi
    [ -f "$home/dies-$key" ] && kill -KILL $$
    if [ -f "$home/uninstall-$key" ]; then cat "$home/uninstall-$key"; exit 0; fi
    echo "sorvel-engine: internal failure: std::bad_alloc" >&2; exit 101 ;;
esac
exit 9
)";

QByteArray leftover(const char* path, int bytes, const char* by) {
  return QStringLiteral(R"({"bytes":%1,"kind":"cache","matched_by":"%2","path":"%3"})")
      .arg(bytes)
      .arg(QLatin1String(by), QString::fromUtf8(path))
      .toUtf8();
}
QByteArray app(const char* id, const char* name, int bytes, const char* flags, const QList<QByteArray>& leftovers = {}) {
  const QByteArray f(flags);  // r: running, s: system, x: not removable
  return QStringLiteral(R"({"bundle_id":null,"bytes":%1,"id":"%2","is_running":%3,"is_system":%4,"leftovers":[%5],)"
                        R"("leftovers_bytes":0,"name":"%6","path":"/apps/%2","publisher":null,"removable":%7,)"
                        R"("source":"desktop","uninstall_command":null,"version":null})")
      .arg(bytes)
      .arg(QLatin1String(id))
      .arg(f.contains('r') ? "true" : "false", f.contains('s') ? "true" : "false",
           QString::fromUtf8(leftovers.join(',')), QString::fromUtf8(name), f.contains('x') ? "false" : "true")
      .toUtf8();
}
QByteArray appsLine(const QList<QByteArray>& apps, const QList<QByteArray>& events = {}) {
  QByteArray out;
  for (const QByteArray& e : events) out += e + '\n';
  return out + R"({"event":"apps_report","report":{"apps":[)" + apps.join(',') +
         R"(],"cancelled":false,"duration_ms":2,"total_bytes":0}})" + "\n";
}
QByteArray removedLine(int freed, const QStringList& failures = {}, const char* status = "removed") {
  QStringList failed;
  for (const QString& p : failures) failed << QStringLiteral(R"({"error":"busy","path":"%1"})").arg(p);
  return QStringLiteral(R"({"event":"uninstall_report","report":{"app":null,"command":null,"failures":[%1],)"
                        R"("freed_bytes":%2,"reason":null,"removed":[],"status":"%3"}})")
             .arg(failed.join(','))
             .arg(freed)
             .arg(QLatin1String(status))
             .toUtf8() +
         '\n';
}

using testing::RecordLog;

class AppsSessionTest : public ::testing::Test {
 protected:
  AppsSessionTest()
      : engine(home.filePath(QStringLiteral("engine.sh"))),
        settings(home.filePath(QStringLiteral("settings.json"))),
        feedback(settings, sounds),
        session(EngineClient(engine, home.path()), queue, feedback, processes()) {
    writeFile(engine, stubEngine);
    QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setApps(appsLine({app("one", "Zoom Meetings", 100, "", {leftover("/h/z2", 5, "bundle_id"), leftover("/h/z1", 7, "app_id")}),
                      app("two", "Straße", 200, "", {leftover("/h/s", 11, "name")}),
                      app("three", "Éclair", 300, "", {leftover("/h/\xF0\x9F\x98\x80", 1, "app_id"),
                                                       leftover("/h/\xEF\xBF\xBD", 2, "app_id")})}));
  }

  void setApps(const QByteArray& line) { writeFile(home.filePath(QStringLiteral("apps")), line); }
  void answer(const char* id, const QByteArray& line) { writeFile(home.filePath(QStringLiteral("uninstall-") + id), line); }
  QStringList lines(const char* name) const {
    QFile f(home.filePath(QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool phaseIs(Kind kind) const { return session.phase().is(kind); }
  void scanToReady() {
    session.scan();
    ASSERT_TRUE(waitUntil([&] { return phaseIs(Kind::ready); }));
  }
  const AppInfo& get(const char* id) const { return *session.app(QLatin1String(id)); }
  // The processes of a hand-made /proc, none of them this test's.
  AppProcesses::Options processes() const {
    AppProcesses::Options o;
    o.procRoot = proc.proc();
    o.uid = FakeProc::me;
    o.ownPid = 1;
    o.searchPath = QString();
    return o;
  }

  FakeProc proc;
  QTemporaryDir home;
  QString engine;
  Settings settings;
  std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
  Feedback feedback;
  WriteQueue queue;
  AppsSession session;
};

TEST_F(AppsSessionTest, AScanChoosesTheCertainLeftoversAndFocusesThePickableApp) {
  setApps(appsLine({app("r", "Open", 1, "r", {leftover("/h/r", 1, "bundle_id")}), app("s", "System", 1, "s"),
                    app("x", "Fixed", 1, "x"), app("ok", "Free", 1, "", {leftover("/h/n", 1, "name")})}));
  session.setSelected({QStringLiteral("stale")});
  session.scan();
  EXPECT_TRUE(phaseIs(Kind::scanning));
  EXPECT_EQ(session.status(), QStringLiteral("Buscando aplicaciones…"));
  ASSERT_TRUE(waitUntil([&] { return phaseIs(Kind::ready); }));
  EXPECT_EQ(session.focusedId(), QStringLiteral("ok"));
  EXPECT_TRUE(session.selected().isEmpty());
  // Certain leftovers are chosen for every app, running ones too; one entry per app.
  const QHash<QString, QSet<QString>> chosen{{"r", {"/h/r"}}, {"s", {}}, {"x", {}}, {"ok", {}}};
  EXPECT_EQ(session.leftovers(), chosen);
  EXPECT_EQ(sounds->played, QStringList{"Glass"});

  // No pickable app: the first; no app: no focus.
  setApps(appsLine({app("r", "Open", 1, "r"), app("s", "System", 1, "s")}));
  scanToReady();
  EXPECT_EQ(session.focusedId(), QStringLiteral("r"));
  setApps(appsLine({}));
  scanToReady();
  EXPECT_EQ(session.focusedId(), std::nullopt);
  EXPECT_TRUE(session.leftovers().isEmpty());
}

TEST(AppsProgress, InventoryWords) {
  using P = EngineEvent::Progress;
  EXPECT_EQ(AppsSession::progressText(P{"apps", 3, std::nullopt, QStringLiteral("Safari")}), QStringLiteral("Midiendo Safari"));
  EXPECT_EQ(AppsSession::progressText(P{"apps", 7, std::nullopt, std::nullopt}), QStringLiteral("Midiendo 7 de 7"));
  EXPECT_EQ(AppsSession::progressText(P{"apps", 12345, 20000, std::nullopt}), QStringLiteral("Midiendo 12345 de 20000"));
  // What a Linux inventory sends: nothing to tell.
  EXPECT_EQ(AppsSession::progressText(P{"apps", 0, std::nullopt, std::nullopt}), std::nullopt);
}

TEST_F(AppsSessionTest, ProgressOfAnEndedInventoryNeverOverwritesTheStatus) {
  const QByteArray event = R"({"detail":"Zoom","done":1,"event":"progress","task":"apps","total":3})";
  const QByteArray empty = R"({"detail":null,"done":0,"event":"progress","task":"apps","total":null})";
  setApps(appsLine({app("one", "Zoom", 1, "")}, {event, empty}));
  scanToReady();
  EXPECT_EQ(session.status(), QStringLiteral("Midiendo Zoom"));  // the empty event left it

  writeFile(home.filePath(QStringLiteral("apps-sleep")), "");
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return session.status() == QStringLiteral("Midiendo Zoom") && lines("calls").size() == 2; }));
  session.cancel();
  ASSERT_TRUE(waitUntil([&] { return phaseIs(Kind::idle); }));
  session.setStatus(QStringLiteral("later"));
  waitUntil([] { return false; }, 200);
  EXPECT_EQ(session.status(), QStringLiteral("later"));
  EXPECT_TRUE(session.report().has_value());  // a stop keeps the last report
}

TEST_F(AppsSessionTest, PicksLeftoversAndSearch) {
  setApps(appsLine({app("one", "Zoom Meetings", 100, "", {leftover("/h/z", 5, "bundle_id"), leftover("/h/n", 7, "name")}),
                    app("run", "Straße", 200, "r"), app("sys", "Éclair", 300, "s"), app("x", "Eclair", 400, "x")}));
  scanToReady();
  EXPECT_EQ(session.bytesOf(get("one")), 105u);
  for (const char* id : {"run", "sys", "x"}) {
    session.toggle(get(id));
    EXPECT_TRUE(session.selected().isEmpty()) << id;
  }
  session.toggle(get("one"));
  session.setSelected(session.selected() + QSet<QString>{QStringLiteral("gone")});  // not in the report: counts nothing
  EXPECT_EQ(session.selectedBytes(), 105u);
  session.toggleLeftover(get("one").leftovers[1], get("one"));
  EXPECT_EQ(session.selectedBytes(), 112u);
  session.toggleLeftover(get("one").leftovers[0], get("one"));
  EXPECT_EQ(session.bytesOf(get("one")), 107u);
  // Any app may choose leftovers, and gets an entry when it had none.
  QHash<QString, QSet<QString>> chosen = session.leftovers();
  chosen.remove(QStringLiteral("run"));
  session.setLeftovers(chosen);
  session.toggleLeftover(Leftover{QStringLiteral("/h/r"), {}, 3, QStringLiteral("name")}, get("run"));
  EXPECT_EQ(session.leftovers().value(QStringLiteral("run")), QSet<QString>{"/h/r"});

  struct Case {
    const char* query;
    QStringList names;
  } cases[] = {
      {"", {"Zoom Meetings", "Straße", "Éclair", "Eclair"}},
      {" ", {"Zoom Meetings"}},
      {"ZOOM", {"Zoom Meetings"}},
      {"STRASSE", {"Straße"}},  // full case folding
      {"écl", {"Éclair"}},      // accents count
      {"ecl", {"Eclair"}},
      {"zoom ", {"Zoom Meetings"}},  // used as typed
      {"zoom  ", {}},
  };
  for (const Case& c : cases) {
    session.setQuery(QString::fromUtf8(c.query));
    QStringList names;
    for (const AppInfo& a : session.visibleApps()) names << a.name;
    EXPECT_EQ(names, c.names) << c.query;
  }
}

TEST_F(AppsSessionTest, UninstallRunsEachAppInTurnAndRecordsOnce) {
  RecordLog log;
  scanToReady();
  session.uninstallSelected(log);  // nothing picked: nothing happens
  EXPECT_TRUE(phaseIs(Kind::ready));
  EXPECT_TRUE(log.entries.empty());

  answer("one", removedLine(105, {"/h/z9"}));
  answer("three", removedLine(303));  // "two" fails
  for (const char* id : {"three", "one", "two"}) session.toggle(get(id));
  session.uninstallSelected(log);
  EXPECT_TRUE(phaseIs(Kind::removing));
  EXPECT_EQ(session.status(), QStringLiteral("Desinstalando Zoom Meetings…"));
  session.scan();  // refused while removing
  session.reset();
  EXPECT_TRUE(phaseIs(Kind::removing));
  ASSERT_TRUE(waitUntil([&] { return phaseIs(Kind::done); }));

  ASSERT_EQ(session.outcomes().size(), 3u);
  EXPECT_EQ(session.outcomes()[0].app.id, QStringLiteral("one"));
  EXPECT_EQ(session.outcomes()[1].app.id, QStringLiteral("two"));
  EXPECT_FALSE(session.outcomes()[1].report.has_value());
  EXPECT_EQ(session.outcomes()[2].report->freedBytes, 303u);
  EXPECT_EQ(log.entries, (std::vector<RecordLog::Entry>{{408, 2, {"apps"}}}));
  EXPECT_TRUE(session.selected().isEmpty());
  EXPECT_EQ(session.status(), QStringLiteral("Desinstalando Éclair…"));
  EXPECT_EQ(sounds->played, (QStringList{"Glass", "Hero"}));

  // One at a time, in report order, each with its chosen leftovers sorted by UTF-8 bytes.
  EXPECT_EQ(lines("order"), (QStringList{"start one", "end one", "start two", "end two", "start three", "end three"}));
  const QStringList calls = lines("calls");
  ASSERT_EQ(calls.size(), 4);
  EXPECT_EQ(calls[1], QStringLiteral("uninstall --app=one --leftover=/h/z1 --leftover=/h/z2"));
  EXPECT_EQ(calls[2], QStringLiteral("uninstall --app=two"));
  EXPECT_EQ(calls[3], QString::fromUtf8("uninstall --app=three --leftover=/h/\xEF\xBF\xBD --leftover=/h/\xF0\x9F\x98\x80"));

  // After the run: report kept until "Hecho", which keeps the query.
  EXPECT_TRUE(session.report().has_value());
  session.setQuery(QStringLiteral("zo"));
  session.reset();
  EXPECT_TRUE(phaseIs(Kind::idle));
  EXPECT_FALSE(session.report().has_value());
  EXPECT_TRUE(session.outcomes().empty());
  EXPECT_EQ(session.query(), QStringLiteral("zo"));
}

TEST_F(AppsSessionTest, ARunWhereEveryCallFailsStillEndsAndRecords) {
  RecordLog log;
  scanToReady();
  session.toggle(get("one"));
  session.toggle(get("two"));
  session.uninstallSelected(log);
  ASSERT_TRUE(waitUntil([&] { return phaseIs(Kind::done); }));
  EXPECT_EQ(log.entries, (std::vector<RecordLog::Entry>{{0, 0, {"apps"}}}));
  for (const auto& o : session.outcomes()) EXPECT_EQ(uninstallWords(o.app, o.report).text, QStringLiteral("No se pudo desinstalar"));
}

QByteArray removal(const char* path, int bytes) {
  return QStringLiteral(R"({"event":"item_removed","rule_id":"apps","path":"%1","bytes":%2})")
             .arg(QLatin1String(path))
             .arg(bytes)
             .toUtf8() +
         '\n';
}

// What the engine printed (sorvel-engine --home /tmp/uninst-h-Notas
// --platform linux) for an AppImage with its desktop entry and two
// leftovers: the application as its listing gave it, its whole uninstall
// with both leftovers, and the same uninstall killed (SIGKILL) as it came to
// its first leftover, the AppImage and the entry already in the Trash.
const QByteArray notasApp =
    R"({"bundle_id":"notas","bytes":303104,"id":"/tmp/uninst-h-Notas/.local/share/applications/notas.desktop",)"
    R"("is_running":false,"is_system":false,"leftovers":[{"bytes":24576,"kind":"config","matched_by":"name",)"
    R"("path":"/tmp/uninst-h-Notas/.config/Notas"},{"bytes":57344,"kind":"caches","matched_by":"app_id",)"
    R"("path":"/tmp/uninst-h-Notas/.cache/notas"}],"leftovers_bytes":81920,"name":"Notas",)"
    R"("path":"/tmp/uninst-h-Notas/Apps/Notas.AppImage","publisher":null,"removable":true,"source":"desktop",)"
    R"("uninstall_command":null,"version":null})";
const QByteArray notasOwnFiles =
    R"({"event":"item_removed","rule_id":"apps","path":"/tmp/uninst-h-Notas/Apps/Notas.AppImage","bytes":303104})"
    "\n"
    R"({"event":"item_removed","rule_id":"apps","path":"/tmp/uninst-h-Notas/.local/share/applications/notas.desktop","bytes":0})"
    "\n";
const QByteArray notasLeftovers =
    R"({"event":"item_removed","rule_id":"apps","path":"/tmp/uninst-h-Notas/.config/Notas","bytes":24576})"
    "\n"
    R"({"event":"item_removed","rule_id":"apps","path":"/tmp/uninst-h-Notas/.cache/notas","bytes":57344})"
    "\n";
const QByteArray notasReport =
    R"({"event":"uninstall_report","report":{"app":"/tmp/uninst-h-Notas/.local/share/applications/notas.desktop",)"
    R"("command":null,"failures":[],"freed_bytes":385024,"reason":null,"removed":["/tmp/uninst-h-Notas/Apps/Notas.AppImage",)"
    R"("/tmp/uninst-h-Notas/.local/share/applications/notas.desktop","/tmp/uninst-h-Notas/.config/Notas",)"
    R"("/tmp/uninst-h-Notas/.cache/notas"],"status":"removed"}})"
    "\n";

// The record of an uninstall run of two applications, as another reader of
// the store finds it (the next start) while each application's engine is
// held at its work, and once the run has ended or the application died:
// from the first removal told of on, what the engines told of, each
// application done counted by its report when it has one, else by what its
// engine told of before it failed (an application counts once its own path
// has gone); at the end one record in its place, also when nothing was
// removed, never less than what had left the disk. A failed engine's
// application still reads as one that could not be uninstalled.
TEST_F(AppsSessionTest, AnUninstallsRecordHoldsWhatLeftTheDiskWhateverEndedIt) {
  using Entry = RecordLog::Entry;
  const QStringList apps{QStringLiteral("apps")};
  const QString cannot = QStringLiteral("No se pudo desinstalar");
  const QString removed = QStringLiteral("Desinstalada");
  const QByteArray two = removal("/apps/two", 200);
  struct Uninstall {
    const char* key;
    QByteArray told;
    std::optional<QByteArray> report;  // none: its engine fails after telling
    bool dies = false;                 // killed (SIGKILL) rather than ending with an error
  };
  struct Case {
    const char* what;
    Uninstall first, second;
    std::vector<Entry> heldAtFirst, heldAtSecond;
    // Where the application is killed: at the first's hold, the second's, or never (0).
    int killedAt;
    std::vector<Entry> ended;
    QStringList words;
  };
  const Case cases[] = {
      {"both removed",
       {"notas", notasOwnFiles + notasLeftovers, notasReport},
       {"two", two, removedLine(200)},
       {{385024, 1, apps}},
       {{385224, 2, apps}},
       0,
       {{385224, 2, apps}},
       {removed, removed}},
      {"the first's engine killed after moving the application and its entry",
       {"notas", notasOwnFiles, std::nullopt, true},
       {"two", two, removedLine(200)},
       {{303104, 1, apps}},
       {{303304, 2, apps}},
       0,
       {{303304, 2, apps}},
       {cannot, removed}},
      {"the first's engine failing after moving a leftover",
       {"one", removal("/h/z2", 5), std::nullopt},
       {"two", two, removedLine(200)},
       {{5, 0, apps}},
       {{205, 1, apps}},
       0,
       {{205, 1, apps}},
       {cannot, removed}},
      {"the first's engine killed before moving anything",
       {"notas", {}, std::nullopt, true},
       {"two", two, removedLine(200)},
       {},
       {{200, 1, apps}},
       0,
       {{200, 1, apps}},
       {cannot, removed}},
      {"the first application staying, a leftover of it gone",
       {"one", removal("/h/z2", 5), removedLine(5, {"/apps/one"})},
       {"two", two, removedLine(200)},
       {{5, 0, apps}},
       {{205, 1, apps}},
       0,
       {{205, 1, apps}},
       {cannot, removed}},
      {"nothing removed",
       {"one", {}, removedLine(0, {}, "refused")},
       {"two", {}, std::nullopt},
       {},
       {},
       0,
       {{0, 0, apps}},
       {QStringLiteral("No permitido"), cannot}},
      {"the application killed while the first's engine works",
       {"notas", notasOwnFiles, notasReport},
       {"two", two, removedLine(200)},
       {{303104, 1, apps}},
       {},
       1,
       {{303104, 1, apps}},
       {}},
      {"the application killed while the second's engine works, the first's having been killed",
       {"notas", notasOwnFiles, std::nullopt, true},
       {"two", two, removedLine(200)},
       {{303104, 1, apps}},
       {{303304, 2, apps}},
       2,
       {{303304, 2, apps}},
       {}},
  };
  setApps(appsLine({notasApp, app("one", "Zoom Meetings", 100, "", {leftover("/h/z2", 5, "bundle_id")}),
                    app("two", "Straße", 200, "")}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString store = home.filePath(QStringLiteral("Sorvel.store"));
    QFile::remove(store);
    QFile::remove(home.filePath(QStringLiteral("held")));
    std::optional<testing::StoreRecorder> history(std::in_place, store);
    ASSERT_TRUE(history->isOpen());
    for (const Uninstall* u : {&c.first, &c.second}) {
      const QString key = QLatin1String(u->key);
      writeFile(home.filePath(QStringLiteral("told-") + key), u->told);
      if (u->report) {
        answer(u->key, *u->report);
      } else {
        QFile::remove(home.filePath(QStringLiteral("uninstall-") + key));
      }
      if (u->dies) {
        writeFile(home.filePath(QStringLiteral("dies-") + key), {});
      } else {
        QFile::remove(home.filePath(QStringLiteral("dies-") + key));
      }
      const QString gate = home.filePath(QStringLiteral("gate-") + key);
      QFile::remove(gate);
      ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    }
    // No engine stays held when a check fails.
    const auto letGo = qScopeGuard([&] {
      for (const Uninstall* u : {&c.first, &c.second})
        testing::openFifoGate(home.filePath(QStringLiteral("gate-") + QLatin1String(u->key)), 0);
    });
    // A session of this case's own, so that it can die with its engine at work.
    auto run = std::make_unique<AppsSession>(EngineClient(engine, home.path()), queue, feedback, processes());
    run->scan();
    ASSERT_TRUE(waitUntil([&] { return run->phase().is(Kind::ready); }));
    // Each application with every leftover it has, as the engine's run above.
    for (const Uninstall* u : {&c.first, &c.second}) {
      for (const AppInfo& a : run->report()->apps) {
        if (QFileInfo(a.id).completeBaseName() != QLatin1String(u->key)) continue;
        run->toggle(a);
        for (const Leftover& l : a.leftovers)
          if (!run->leftovers().value(a.id).contains(l.path)) run->toggleLeftover(l, a);
      }
    }
    ASSERT_EQ(run->selected().size(), 2);
    run->uninstallSelected(*history);

    int at = 0;
    for (const auto& [u, held] : {std::pair{&c.first, &c.heldAtFirst}, std::pair{&c.second, &c.heldAtSecond}}) {
      ++at;
      SCOPED_TRACE(std::string("held at ") + u->key);
      ASSERT_TRUE(waitUntil([&] { return lines("held").contains(QStringLiteral("held ") + QLatin1String(u->key)); }));
      waitUntil([&] { return history->stored() == *held; });
      EXPECT_EQ(history->stored(), *held);
      if (at == c.killedAt) {
        // Nothing of the application runs on: no finish, no further write.
        run.reset();
        history.reset();
      }
      ASSERT_TRUE(testing::openFifoGate(home.filePath(QStringLiteral("gate-") + QLatin1String(u->key))));
      if (at == c.killedAt) break;
    }
    if (c.killedAt != 0) {
      ASSERT_TRUE(waitUntil([&] { return !queue.isBusy(); }));
      EXPECT_EQ(testing::StoreRecorder(store).stored(), c.ended);
      continue;
    }
    ASSERT_TRUE(waitUntil([&] { return run->phase().is(Kind::done); }));
    EXPECT_EQ(history->stored(), c.ended);
    QStringList words;
    for (const auto& o : run->outcomes()) words << uninstallWords(o.app, o.report).text;
    EXPECT_EQ(words, c.words);
    // The done page's "Liberaste" says what the record keeps.
    std::uint64_t told = 0;
    for (const auto& o : run->outcomes()) told += o.freedBytes();
    EXPECT_EQ(told, c.ended.empty() ? 0 : c.ended.front().freed);
  }
}

TEST(UninstallWords, EachReportReadsAsWhatHappened) {
  AppInfo app;
  app.id = QStringLiteral("/h/.local/share/applications/tool.desktop");
  app.path = QStringLiteral("/h/Apps/tool.AppImage");
  auto report = [](const char* status, std::optional<QString> reason, QStringList failures = {}) {
    UninstallReport r;
    r.status = QLatin1String(status);
    r.reason = std::move(reason);
    for (const QString& p : failures) r.failures.push_back({p, QStringLiteral("busy")});
    r.freedBytes = 10;
    return std::optional<UninstallReport>(r);
  };
  struct Case {
    std::optional<UninstallReport> report;
    UninstallWords words;
  } cases[] = {
      {std::nullopt, {"No se pudo desinstalar", false}},
      {report("removed", std::nullopt), {"Desinstalada", true}},
      {report("removed", QStringLiteral("x"), {"/h/a"}), {"Desinstalada, 1 restos quedaron", true}},
      {report("removed", std::nullopt, {"/h/a", "/h/b"}), {"Desinstalada, 2 restos quedaron", true}},
      // The application itself stayed (its AppImage or its entry).
      {report("removed", std::nullopt, {"/h/a", app.path}), {"No se pudo desinstalar", false}},
      {report("removed", std::nullopt, {app.id}), {"No se pudo desinstalar", false}},
      {report("refused", QStringLiteral("running")), {"Estaba abierta", false}},
      {report("refused", QStringLiteral("system_app")), {"Viene con macOS", false}},
      {report("refused", QStringLiteral("not_removable")), {"No permitido", false}},
      {report("refused", QStringLiteral("self")), {"No permitido", false}},
      {report("refused", QStringLiteral("leftover_not_allowed")), {"No permitido", false}},
      {report("refused", std::nullopt), {"No permitido", false}},
      {report("use_package_manager", std::nullopt), {"Usa su desinstalador", false}},
      {report("use_system_uninstaller", std::nullopt), {"Usa su desinstalador", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(uninstallWords(app, c.report), c.words) << c.words.text.toStdString();
}

TEST_F(AppsSessionTest, AnAppThatStayedIsNotCountedRemovedButItsBytesAre) {
  RecordLog log;
  scanToReady();
  answer("one", removedLine(5, {"/apps/one"}));
  answer("two", removedLine(200));
  session.toggle(get("one"));
  session.toggle(get("two"));
  session.uninstallSelected(log);
  ASSERT_TRUE(waitUntil([&] { return phaseIs(Kind::done); }));
  EXPECT_EQ(log.entries, (std::vector<RecordLog::Entry>{{205, 1, {"apps"}}}));
}

// A running application is one to close where the closer's request reaches
// one of its processes (found by its name, or started from its program
// under another name); one with no process of this user's never is; where
// the closer cannot tell, every one with a process is. One look after each
// inventory that names running applications, none after one that does not.
TEST_F(AppsSessionTest, RunningAppsAreClosableWhereTheClosersRequestReachesThem) {
  const QString program = home.filePath(QStringLiteral("Visor.AppImage"));
  writeFile(program, "#!/bin/sh\n");
  proc.process(13, 1, FakeProc::me, "/user.slice", program);
  setApps(appsLine({app("notas", "Notas", 1, "r"), app("reloj", "Reloj", 1, "r"),
                    app("visor", "Visor de fotos", 1, "r").replace("/apps/visor", program.toUtf8()),
                    app("ajena", "Ajena", 1, "r"), app("libre", "Libre", 1, "")}));
  DesktopCloser closer;
  closer.processes = {{QStringLiteral("Notas"), {11}}, {QStringLiteral("Reloj"), {12}}};
  const testing::ClosingWith closing(closer);
  struct Case {
    const char* name;
    std::optional<std::set<std::int32_t>> windows;
    QSet<QString> unreachable;
  } cases[] = {
      {"windows of Notas and of Visor's program", std::set<std::int32_t>{11, 13}, {"reloj", "ajena"}},
      {"no window", std::set<std::int32_t>{}, {"notas", "reloj", "visor", "ajena"}},
      {"the closer cannot tell", std::nullopt, {"ajena"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closer.windows = c.windows;
    scanToReady();
    EXPECT_EQ(session.unreachable(), c.unreachable);
    for (const AppInfo& app : session.report()->apps)
      EXPECT_EQ(session.closable(app), app.isRunning && !c.unreachable.contains(app.id)) << app.name.toStdString();
  }
  EXPECT_EQ(closer.looks, 3);

  setApps(appsLine({app("libre", "Libre", 1, "")}));
  scanToReady();
  EXPECT_EQ(closer.looks, 3);
  EXPECT_TRUE(session.unreachable().isEmpty());
}

// An inventory stopped while the closer looks ends idle, and its report is
// never shown, whenever the look ends.
TEST_F(AppsSessionTest, AnInventoryStoppedWhileTheCloserLooksEndsIdle) {
  setApps(appsLine({app("notas", "Notas", 1, "r")}));
  DesktopCloser closer;
  closer.processes = {{QStringLiteral("Notas"), {11}}};
  closer.windows = std::set<std::int32_t>{};
  std::promise<void> open;
  closer.gate = open.get_future().share();
  const testing::ClosingWith closing(closer);
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return closer.looks == 1; }));
  EXPECT_TRUE(phaseIs(Kind::scanning));
  session.cancel();
  EXPECT_TRUE(phaseIs(Kind::idle));
  open.set_value();
  testing::spin(100);
  EXPECT_TRUE(phaseIs(Kind::idle));
  EXPECT_FALSE(session.report().has_value());
  scanToReady();
  EXPECT_EQ(session.unreachable(), QSet<QString>{QStringLiteral("notas")});
}

TEST_F(AppsSessionTest, ThePresetsShowTheSampleApps) {
  session.setUnreachable({QStringLiteral("/Applications/Microsoft Excel.app")});
  session.show(Kind::done);
  EXPECT_TRUE(phaseIs(Kind::done));
  // The sample's closer reaches its running applications.
  EXPECT_TRUE(session.unreachable().isEmpty());
  EXPECT_EQ(session.focusedId(), QStringLiteral("/Applications/Spotify.app"));
  ASSERT_EQ(session.outcomes().size(), 2u);
  for (const auto& o : session.outcomes()) {
    EXPECT_TRUE(session.selected().contains(o.app.id));
    EXPECT_EQ(o.report->freedBytes, o.app.bytes + o.app.leftoversBytes);
    EXPECT_EQ(uninstallWords(o.app, o.report).text, QStringLiteral("Desinstalada"));
  }
  EXPECT_TRUE(lines("calls").isEmpty());
}

}  // namespace
}  // namespace sorvel::kit
