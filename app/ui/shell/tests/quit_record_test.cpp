// A clean the user confirmed, still running when the user quits: what it
// removed by then is in the history when the quit is done, and Actividad
// shows it at the next start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>

#include <algorithm>

#include "kit/core/byte_format.h"
#include "kit/core/history.h"
#include "ui/shell/confirmations.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sorvel_app.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using kit::CleanupPhase;

// Two removals as the engine's clean tells them (a run of
// `sorvel-engine --home H clean --rules system.user_caches` on a throwaway
// home); the stand-in engine prints them, then goes on for 30 s, as a clean
// of a large cache does.
const QByteArray twoRemovals =
    R"({"event":"item_removed","rule_id":"system.user_caches","path":"/tmp/quit-h-m42B/.cache/fontconfig","bytes":12288})"
    "\n"
    R"({"event":"item_removed","rule_id":"system.user_caches","path":"/tmp/quit-h-m42B/.cache/thumbnails","bytes":24576})"
    "\n";

// Limpieza → Analizar → Limpiar → the confirmation's "Limpiar", as a user
// clicks them; gives the rules the clean was asked for.
QStringList confirmClean(ShellRig& rig) {
  shell::MainWindow& window = *rig.mainWindow();
  kit::CleanupSession& session = rig.model().session();
  rig.model().setModule(kit::Module::cleanup);
  settle();
  EXPECT_TRUE(clickText(window, QStringLiteral("Analizar")));
  EXPECT_TRUE(waitFor([&] { return session.phase().is(CleanupPhase::Kind::results); }, 30000));
  settle();
  if (!session.report()) return {};
  const QStringList sent = session.selection().ruleIds(*session.report());
  EXPECT_TRUE(clickText(window, QStringLiteral("Limpiar")));
  QMessageBox* box = window.confirmations()->shown();
  EXPECT_TRUE(box);
  QAbstractButton* confirm = nullptr;
  if (box)
    for (QAbstractButton* button : box->buttons())
      if (button->text() == QLatin1String("Limpiar")) confirm = button;
  EXPECT_TRUE(confirm);
  if (confirm) confirm->click();
  return sent;
}

TEST(QuitRecord, ACleanTheQuitStopsIsInTheHistory) {
  GrabSetup setup;
  setup.answer(QStringLiteral("clean"), twoRemovals);
  setup.stall(QStringLiteral("clean"), 30);
  const auto cleanReady = [&setup] {
    QFile runs(setup.engineHome() + QStringLiteral("/runs"));
    return runs.open(QIODevice::ReadOnly) && runs.readAll().contains("ready clean\n");
  };
  QStringList sent;
  {
    ShellRig rig(setup);
    shell::MainWindow& window = *rig.mainWindow();
    kit::CleanupSession& session = rig.model().session();
    grab(window, QStringLiteral("quit-record-start"));
    sent = confirmClean(rig);
    ASSERT_FALSE(sent.isEmpty());
    ASSERT_TRUE(waitFor([&] { return session.phase().is(CleanupPhase::Kind::cleaning) && cleanReady(); }));

    pressKey(window, Qt::Key_Q, Qt::ControlModifier);
    // What the application does once its event loop has ended.
    rig.app().closeDown();
    EXPECT_FALSE(window.isVisible());
    // On disk, as another reader of the file finds it.
    const auto store = kit::HistoryStore::open(setup.store());
    ASSERT_TRUE(store);
    const std::vector<kit::CleanupRecord> records = store->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].freedBytes, 36864);
    EXPECT_EQ(records[0].removed, 2);
    EXPECT_EQ(records[0].ruleIDs, sent);
  }

  // The next start.
  ShellRig rig(setup);
  rig.model().setModule(kit::Module::activity);
  grab(*rig.mainWindow(), QStringLiteral("quit-record-activity"));
  const QStringList texts = textsOf(*rig.mainWindow());
  EXPECT_FALSE(texts.contains(QStringLiteral("Aún no has limpiado con Sorvel")));
  // The total, and the clean among the last ones.
  const QString freed = kit::ByteFormat::string(36864);
  EXPECT_TRUE(texts.contains(freed + QStringLiteral(", liberados en total")))
      << texts.join(QStringLiteral(" | ")).toStdString();
  const qsizetype row = texts.indexOf(QStringLiteral("Últimas limpiezas"));
  EXPECT_EQ(texts.mid(row + 1, 3), (QStringList{QStringLiteral("Ahora"), QStringLiteral("2 elementos"), freed}));
}

// A clean whose engine is ended by a signal half-way (as the out-of-memory
// killer ends it): the page tells the engine's end, and Actividad shows what
// the engine told it removed before then.
TEST(QuitRecord, ACleanWhoseEngineIsKilledIsInTheHistory) {
  GrabSetup setup;
  setup.answer(QStringLiteral("clean"), twoRemovals);
  QFile status(setup.engineHome() + QStringLiteral("/clean/status"));
  ASSERT_TRUE(status.open(QIODevice::WriteOnly));
  status.write("kill");
  status.close();
  ShellRig rig(setup);
  shell::MainWindow& window = *rig.mainWindow();
  kit::CleanupSession& session = rig.model().session();
  grab(window, QStringLiteral("killed-clean-start"));
  ASSERT_FALSE(confirmClean(rig).isEmpty());
  ASSERT_TRUE(waitFor([&] { return session.phase().is(CleanupPhase::Kind::failed); }));
  settle();
  const QStringList shown = textsOf(window);
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& text) {
    return text.trimmed() == QStringLiteral("El motor terminó con el código 9.");
  })) << shown.join(QStringLiteral(" | ")).toStdString();

  rig.model().setModule(kit::Module::activity);
  grab(window, QStringLiteral("killed-clean-activity"));
  const QStringList texts = textsOf(window);
  const QString freed = kit::ByteFormat::string(36864);
  EXPECT_TRUE(texts.contains(freed + QStringLiteral(", liberados en total")))
      << texts.join(QStringLiteral(" | ")).toStdString();
  const qsizetype row = texts.indexOf(QStringLiteral("Últimas limpiezas"));
  EXPECT_EQ(texts.mid(row + 1, 3), (QStringList{QStringLiteral("Ahora"), QStringLiteral("2 elementos"), freed}));
}

}  // namespace
}  // namespace sorvel::grab
