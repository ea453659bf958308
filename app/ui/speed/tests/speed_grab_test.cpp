// The speed page in the main window, with logging stand-ins for pkexec and
// the system tools first on PATH: Ctrl+4, an analysis from the orb, jobs
// ticked and run (one failing on a path wider than its card), a dismissed
// password dialog, and login items removed or refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include "kit/core/linux/proc_files.h"
#include "kit/speed/maintenance_session.h"
#include "test_env.h"
#include "ui/design/tests/whole_text.h"
#include "ui/design/window_size.h"
#include "ui/devtools/layout_check.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sorvel_app.h"
#include "ui/speed/speed_results.h"
#include "ui/tests/grab/grab.h"
#include "menu_reader.h"

namespace sorvel::grab {
namespace {

using M = kit::MaintenanceTask;
using P = kit::MaintenancePhaseKind;

const QByteArray threeItemStartupAnswer =
    R"({"event":"startup_report","report":{"items":[)"
    R"({"id":"/h/a.desktop","name":"a","location":"user_autostart","removable":true,"needs_admin":false},)"
    R"({"id":"/etc/zeta.desktop","name":"Zeta","location":"system_autostart","removable":false,"needs_admin":true},)"
    R"({"id":"/h/b.desktop","name":"B","location":"user_autostart","removable":true,"needs_admin":false,)"
    R"("program":"/opt/b/run"}]}})"
    "\n";

QByteArray removeAnswer(const char* status) {
  return QByteArray(R"({"event":"startup_remove_report","report":{"id":"/h/b.desktop","status":")") + status +
         "\"}}\n";
}

class SpeedGrab : public ::testing::Test {
 protected:
  SpeedGrab() : path("PATH", (bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8()) {
    setup.answer(QStringLiteral("startup"), threeItemStartupAnswer);
    // The folders the plain batch may touch must exist to pass its check.
    QDir().mkpath(setup.root() + QStringLiteral("/data/applications"));  // a menu to rebuild
    QDir().mkpath(setup.root() + QStringLiteral("/cache/thumbnails"));
    // One snapshot besides the current state; the desktop search is off.
    tool("snapper", "echo ' # | Type   | Description'\necho '0 | single | current'\necho '1 | single | a'\n");
    tool("tracker3", "exit 1\n");
    stub("resolvectl", 0);
    stub("update-desktop-database", 0);
    stub("fc-cache", 1);
    tool("pkexec", "echo pkexec >> \"" + log().toUtf8() + "\"\n[ -f \"" + dismissed().toUtf8() +
                       "\" ] && exit 126\nexec \"$@\"\n");
    grab(window(), QStringLiteral("speed-start"));
    rig.model().setModule(kit::Module::speed);
    settle();
  }

  QString log() const { return bin.filePath(QStringLiteral("log")); }
  QString dismissed() const { return bin.filePath(QStringLiteral("dismissed")); }
  QStringList logged() const {
    QFile f(log());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  void tool(const char* name, const QByteArray& body) const {
    const QString file = bin.filePath(QString::fromLatin1(name));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void stub(const char* name, int status) const {
    tool(name, QByteArray("echo \"") + name + " $*\" >> \"" + log().toUtf8() + "\"\nexit " +
                   QByteArray::number(status) + "\n");
  }

  shell::MainWindow& window() { return *rig.mainWindow(); }
  kit::MaintenanceSession& session() { return rig.model().maintenance(); }
  bool pageShown() { return window().findChild<speed::SpeedResults*>() != nullptr; }
  void analyzeFromTheOrb() {
    ASSERT_TRUE(clickText(window(), QStringLiteral("Analizar")));
    ASSERT_TRUE(waitFor([&] { return session().phase().is(P::ready); }, 30000));
    ASSERT_TRUE(waitFor([&] { return pageShown(); }));
    settle();
  }
  // The row's "Quitar" (the rows may lie below the fold of their scroll view).
  void remove(const QString& id) {
    QWidget* row = window().findChild<QWidget*>(id);
    ASSERT_TRUE(row);
    auto* button = row->findChild<QAbstractButton*>();
    ASSERT_TRUE(button && button->text() == QLatin1String("Quitar"));
    button->click();
  }
  void tick(M task) {
    auto* card = window().findChild<speed::TaskCard*>(kit::maintenance_task::id(task));
    ASSERT_TRUE(card && card->checkbox());
    card->checkbox()->click();
  }

  QTemporaryDir bin;
  kit::testing::EnvVar path;
  GrabSetup setup;
  ShellRig rig{setup};
};

TEST_F(SpeedGrab, AnalyzeTickRunAndFinish) {
  rig.model().setModule(kit::Module::tuneup);
  settle();
  pressKey(window(), Qt::Key_4, Qt::ControlModifier);
  settle();
  ASSERT_EQ(rig.model().module(), kit::Module::speed);
  ASSERT_TRUE(clickText(window(), QStringLiteral("Analizar")));
  settle(1);
  EXPECT_TRUE(session().phase().is(P::probing));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Espera")));
  ASSERT_TRUE(waitFor([&] { return session().phase().is(P::ready); }, 30000));
  ASSERT_TRUE(waitFor([&] { return pageShown(); }));
  grab(window(), QStringLiteral("speed-ready"));

  QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("Tareas recomendadas")));
  // The snapshots can run but are left for the user to tick.
  EXPECT_TRUE(texts.contains(QStringLiteral("2 seleccionadas · macOS te pedirá tu contraseña una vez")));
  EXPECT_TRUE(texts.contains(kit::maintenance_task::detail(M::snapshots)));
  EXPECT_TRUE(texts.contains(QStringLiteral("Spotlight está desactivado en este disco.")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Se abre al iniciar sesión")));
  EXPECT_TRUE(texts.contains(QStringLiteral("3 elementos · 2 los puedes quitar")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Del sistema")));
  EXPECT_TRUE(texts.contains(QStringLiteral("/opt/b/run")));
  const auto b = rectOf(window(), QStringLiteral("B"));
  const auto a = rectOf(window(), QStringLiteral("a"));
  const auto zeta = rectOf(window(), QStringLiteral("Zeta"));
  ASSERT_TRUE(b && a && zeta);
  EXPECT_LT(b->top(), a->top());
  EXPECT_LT(a->top(), zeta->top());
  // The column stands right of the artwork.
  const auto title = rectOf(window(), QStringLiteral("Tareas recomendadas"));
  ASSERT_TRUE(title);
  EXPECT_GT(title->left(), 232 + 420 + 48);

  tick(M::launchServices);
  tick(M::fonts);
  settle();
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("4 seleccionadas · macOS te pedirá tu contraseña una vez")));
  ASSERT_TRUE(clickText(window(), QStringLiteral("Ejecutar")));
  ASSERT_TRUE(waitFor([&] { return session().phase().is(P::done); }, 30000));
  ASSERT_TRUE(waitFor([&] { return textsOf(window()).contains(QStringLiteral("Tareas completadas")); }));
  grab(window(), QStringLiteral("speed-done"));
  texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("3 de 4 hechas")));
  // The failed job's row says why.
  auto* fonts = window().findChild<speed::TaskCard*>(kit::maintenance_task::id(M::fonts));
  ASSERT_TRUE(fonts);
  EXPECT_EQ(fonts->detail(), QStringLiteral("Su programa terminó con un error (código 1)."));
  EXPECT_FALSE(texts.contains(QStringLiteral("Se abre al iniciar sesión")));
  // One dialog for the administrator job, then the others in one batch.
  EXPECT_EQ(logged(), (QStringList{"pkexec", "resolvectl flush-caches", "update-desktop-database -q " +
                                                                             setup.root() + "/data/applications",
                                   "fc-cache -r"}));

  ASSERT_TRUE(clickText(window(), QStringLiteral("Hecho")));
  settle();
  EXPECT_TRUE(session().phase().is(P::idle));
  ASSERT_TRUE(waitFor([&] { return !pageShown(); }));
}

// A job whose program is not on PATH is greyed out like the snapshots
// without a snapshot, says what is missing, and is not ticked.
TEST_F(SpeedGrab, AJobWithoutItsProgramIsGreyedOutAndNotTicked) {
  QFile::remove(bin.filePath(QStringLiteral("resolvectl")));
  const kit::testing::EnvVar only("PATH", bin.path().toUtf8());
  analyzeFromTheOrb();
  const QImage shot = grab(window(), QStringLiteral("speed-missing"));
  auto* dns = window().findChild<speed::TaskCard*>(kit::maintenance_task::id(M::dns));
  auto* fonts = window().findChild<speed::TaskCard*>(kit::maintenance_task::id(M::fonts));
  ASSERT_TRUE(dns && fonts && dns->checkbox());
  EXPECT_TRUE(dns->dimmed());
  EXPECT_FALSE(dns->checkbox()->isEnabled());
  EXPECT_FALSE(dns->checkbox()->isChecked());
  EXPECT_EQ(dns->detail(), QStringLiteral("Falta resolvectl en este equipo."));
  EXPECT_FALSE(session().selected().contains(M::dns));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("1 seleccionada")));
  // Drawn faded: its tile stands out much less from the card around it.
  const auto contrast = [&](speed::TaskCard* card) {
    const QPoint tile = card->mapTo(&window(), QPoint(12 + 20 + 12, (card->height() - 32) / 2));
    return distance(averageIn(shot, QRect(tile + QPoint(2, 12), QSize(6, 8))),
                    averageIn(shot, QRect(tile + QPoint(-6, 12), QSize(4, 8))));
  };
  EXPECT_GT(contrast(fonts), 40);
  EXPECT_LT(contrast(dns), contrast(fonts) * 3 / 4) << contrast(dns) << " against " << contrast(fonts);
  dns->checkbox()->click();
  EXPECT_FALSE(session().selected().contains(M::dns));
}

TEST_F(SpeedGrab, ADismissedDialogRunsNothingAndSaysSo) {
  analyzeFromTheOrb();
  tick(M::fonts);
  QFile(dismissed()).open(QIODevice::WriteOnly);
  ASSERT_TRUE(clickText(window(), QStringLiteral("Ejecutar")));
  ASSERT_TRUE(waitFor([&] { return session().notice().has_value(); }, 30000));
  ASSERT_TRUE(waitFor([&] { return pageShown() && session().phase().is(P::ready); }));
  settle();
  grab(window(), QStringLiteral("speed-dismissed"));
  EXPECT_TRUE(textsOf(window()).contains(
      QStringLiteral("Cancelaste la contraseña: no se ejecutó ninguna tarea de administrador.")));
  EXPECT_EQ(logged(), QStringList{"pkexec"});
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Ejecutar")));  // ready to run again
}

TEST_F(SpeedGrab, QuitarRemovesARowOrSaysWhyNot) {
  analyzeFromTheOrb();
  setup.answer(QStringLiteral("startup-remove"), removeAnswer("refused"));
  // The engine's run lasts long enough for the row to be seen while it runs,
  // however slowly the page draws.
  setup.hold(QStringLiteral("startup-remove"), 1);
  remove(QStringLiteral("/h/b.desktop"));
  settle(1);
  EXPECT_TRUE(session().removingStartup().contains(QStringLiteral("/h/b.desktop")));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Quitar B: en curso")));
  ASSERT_TRUE(waitFor([&] { return session().startupNotice().has_value(); }));
  settle();
  QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("No se pudo quitar B.")));
  EXPECT_TRUE(texts.contains(QStringLiteral("B")));
  EXPECT_EQ(texts.count(QStringLiteral("Quitar")), 2);

  setup.answer(QStringLiteral("startup-remove"), removeAnswer("removed"));
  remove(QStringLiteral("/h/b.desktop"));
  ASSERT_TRUE(waitFor([&] { return session().startup().size() == 2; }));
  // The row slides out where it stood before it gives up its place.
  QPointer<QWidget> leaving = window().findChild<QWidget*>(QStringLiteral("/h/b.desktop"));
  ASSERT_TRUE(leaving);
  EXPECT_NE(leaving->graphicsEffect(), nullptr);
  settle();
  EXPECT_FALSE(leaving);
  grab(window(), QStringLiteral("speed-removed"));
  texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("B ya no se abrirá al iniciar sesión.")));
  EXPECT_FALSE(texts.contains(QStringLiteral("B")));
  EXPECT_TRUE(texts.contains(QStringLiteral("2 elementos · 1 los puedes quitar")));
  EXPECT_TRUE(setup.started().contains(QStringLiteral("startup-remove")));
}

// The processes this test's process started, at any depth, each with its
// start so that an id given again later is not taken for it.
std::set<std::pair<std::int32_t, std::uint64_t>> processesStartedHere() {
  std::set<std::pair<std::int32_t, std::uint64_t>> marks;
  for (const std::int32_t pid : kit::ProcFiles::descendants(static_cast<std::int32_t>(::getpid())))
    if (const auto stat = kit::ProcFiles::stat(QStringLiteral("/proc/%1").arg(pid)); stat && !stat->ended())
      marks.emplace(pid, stat->startTime);
  return marks;
}

bool stillRuns(const std::pair<std::int32_t, std::uint64_t>& mark) {
  const auto stat = kit::ProcFiles::stat(QStringLiteral("/proc/%1").arg(mark.first));
  return stat && !stat->ended() && stat->startTime == mark.second;
}

// A job held by a FIFO names it, and a FIFO's path may be one word far
// wider than the list (here a name of 200 letters). At the window's least
// size the job's card breaks it across its lines: the cards keep to the
// list's width, none overlaps another, and the lines hold the whole text.
TEST_F(SpeedGrab, AFailureNamingALongPathWrapsInsideItsCard) {
  const QString pipe = setup.root() + QStringLiteral("/data/applications/") + QStringLiteral("registro").repeated(25) +
                       QStringLiteral(".desktop");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  tool("update-desktop-database", kit::testing::menuReaderScript);
  window().resize(design::minimumWindowSize);
  settle();
  analyzeFromTheOrb();
  for (const M task : {M::dns, M::quickLook, M::launchServices}) tick(task);
  ASSERT_EQ(session().selected(), QSet<M>{M::launchServices});
  ASSERT_TRUE(clickText(window(), QStringLiteral("Ejecutar")));
  ASSERT_TRUE(waitFor([&] { return session().phase().is(P::done); }, 30000));
  ASSERT_TRUE(waitFor([&] { return textsOf(window()).contains(QStringLiteral("Tareas completadas")); }));
  settle();
  grab(window(), QStringLiteral("speed-held-by-fifo"));
  ASSERT_EQ(window().size(), design::minimumWindowSize);
  const QString why = kit::MaintenanceWhy::heldByFifo(pipe);
  auto* held = window().findChild<speed::TaskCard*>(kit::maintenance_task::id(M::launchServices));
  ASSERT_TRUE(held);
  ASSERT_EQ(held->detail(), why);

  for (const devtools::LayoutFault& fault : devtools::layoutFaults(window()))
    ADD_FAILURE() << devtools::describe(fault).toStdString();
  std::vector<const QWidget*> cards;
  for (const speed::TaskCard* c : window().findChildren<speed::TaskCard*>()) {
    if (!c->isVisibleTo(&window())) continue;
    ASSERT_EQ(c->parentWidget(), held->parentWidget());
    cards.push_back(c);
  }
  EXPECT_EQ(cards.size(), 1u);  // the job that ran
  // Within the page's width, which the window holds.
  const QWidget* page = window().findChild<speed::SpeedResults*>();
  ASSERT_TRUE(page);
  EXPECT_LE(page->mapTo(&window(), QPoint(page->width(), 0)).x(), window().width());
  design::testing::expectApartWithin(cards, QRect(held->parentWidget()->mapFrom(page, QPoint()), page->size()));
  design::testing::expectLabelWhole(*held, why);
}

// A FIFO among the desktop entries holds "Reconstruir el menú «Abrir con»"
// (its program opens every entry) while the user quits with Ctrl+Q: once the
// application has closed down, no program it started is left.
TEST_F(SpeedGrab, QuittingWhileAJobWaitsOnAFifoLeavesNoProgramBehind) {
  const QString apps = setup.root() + QStringLiteral("/data/applications");
  ASSERT_EQ(::mkfifo(QFile::encodeName(apps + QStringLiteral("/pipe.desktop")).constData(), 0600), 0);
  tool("update-desktop-database", kit::testing::menuReaderScript);
  analyzeFromTheOrb();
  for (const M task : {M::dns, M::quickLook, M::launchServices}) tick(task);
  ASSERT_EQ(session().selected(), QSet<M>{M::launchServices});
  // What the analysis started has ended.
  ASSERT_TRUE(waitFor([] { return kit::EngineRequest::live() == 0; }));
  ASSERT_TRUE(clickText(window(), QStringLiteral("Ejecutar")));
  const auto waiting = [] {
    const auto ours = kit::ProcFiles::descendants(static_cast<std::int32_t>(::getpid()));
    return std::any_of(ours.begin(), ours.end(), &kit::ProcFiles::waitsForFifoPartner);
  };
  ASSERT_TRUE(waitFor(waiting));
  const auto started = processesStartedHere();
  const auto leftBehind = [&] {
    std::set<std::pair<std::int32_t, std::uint64_t>> left;
    std::copy_if(started.begin(), started.end(), std::inserter(left, left.end()), &stillRuns);
    return left;
  };
  // Whatever happens, nothing of it outlives the test.
  const auto cleanUp = qScopeGuard([&] {
    for (const auto& [pid, start] : leftBehind()) ::kill(pid, SIGKILL);
  });

  pressKey(window(), Qt::Key_Q, Qt::ControlModifier);
  // What the application does once its event loop has ended.
  rig.app().closeDown();
  EXPECT_FALSE(window().isVisible());
  EXPECT_TRUE(leftBehind().empty()) << leftBehind().size() << " of " << started.size() << " left";
}

}  // namespace
}  // namespace sorvel::grab
