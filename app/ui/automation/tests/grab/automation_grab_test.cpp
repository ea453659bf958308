// The automation module in the main window, grabbed offscreen: a load
// through the keyboard, each tab of the sample records, the words after an
// apply, the removal confirmation, and what a tab change asks of the engine.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include "kit/automation/automation_session.h"
#include "ui/automation/automation_parts.h"
#include "ui/automation/automation_results.h"
#include "ui/automation/game_mode_tab.h"
#include "ui/automation/lighten_tab.h"
#include "ui/automation/machine_card.h"
#include "ui/design/segmented_pills.h"
#include "ui/design/virtual_column.h"
#include "ui/devtools/layout_check.h"
#include "ui/shell/main_window.h"
#include "ui/shell/module_orb.h"
#include "ui/shell/module_page.h"
#include "ui/tests/grab/grab.h"
#include "test_closer.h"

namespace sorvel::grab {
namespace {

using kit::AutomationPhaseKind;
using kit::AutomationTab;

class AutomationGrab : public ::testing::Test {
 protected:
  AutomationGrab() {
    setup.stall(QStringLiteral("system"), 5);
    // The five listings of a load: one suggested tweak, one journal entry,
    // a restore point, an optional app and a login item.
    for (const char* sub : {"tweaks", "journal", "restore_points", "preinstalled", "startup_report"}) {
      QFile canned(QStringLiteral(SORVEL_RESULTS "/") + QLatin1String(sub) + QStringLiteral(".json"));
      EXPECT_TRUE(canned.open(QIODevice::ReadOnly));
      const QString subcommand = QString::fromLatin1(sub).replace(QStringLiteral("_report"), QString()).replace('_', '-');
      setup.answer(subcommand, canned.readAll());
    }
    grab(window(), QStringLiteral("automation-start"));
  }
  shell::MainWindow& window() { return *rig.mainWindow(); }
  kit::AutomationSession& session() { return rig.model().automation(); }

  // The sample records on `tab`, the module shown.
  void showSample(AutomationTab tab, AutomationPhaseKind phase = AutomationPhaseKind::ready) {
    rig.model().setModule(kit::Module::automation);
    session().show(phase, tab);
    settle();
  }
  automation::AutomationResults* results() {
    return qobject_cast<automation::AutomationResults*>(window().page()->content());
  }
  // What the engine was asked so far, once the window's own start-up
  // requests (health and games) have started: they are asked at start but
  // their processes may start later than a click, under load.
  QStringList startedAfterStartup() {
    EXPECT_TRUE(waitFor([&] {
      const QStringList started = setup.started();
      return started.contains(QStringLiteral("system")) && started.contains(QStringLiteral("games"));
    }));
    return setup.started();
  }
  // Waits until the window says `text` (the page may hold its busy words a moment).
  bool shows(const QString& text) {
    return waitFor([&] {
      settle(1);
      return textsOf(window()).contains(text);
    });
  }

  GrabSetup setup;
  ShellRig rig{setup};
};

TEST_F(AutomationGrab, KeysLoadThePageWithItsCardPillsAndList) {
  pressKey(window(), Qt::Key_5, Qt::ControlModifier);
  settle();
  pressKey(window(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return session().phase().is(AutomationPhaseKind::ready); }))
      << static_cast<int>(session().phase().kind) << " " << session().phase().failure.toStdString() << " "
      << setup.started().join(' ').toStdString();
  // The canned listing: one partly applied tweak on a desktop without a model.
  ASSERT_TRUE(shows(QStringLiteral("Ordenador · Ryzen")));
  grab(window(), QStringLiteral("automation-loaded"));
  const QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("Debian · 16 GB · SSD · reconocido en este Mac, nada sale de él")));
  // The canned games answer holds a game-mode session: its pill carries the dot.
  for (const char* pill : {"Recomendados (1)", "Ajustes (1)", "Modo juego ●", "Vivuraro", "Copias"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(pill))) << pill;
  EXPECT_TRUE(texts.contains(QStringLiteral("T")));
  EXPECT_TRUE(window().orb()->isVisible());
}

TEST_F(AutomationGrab, EachTabOfTheSamplesAndTheOrbOnlyWhereItApplies) {
  const struct {
    AutomationTab tab;
    const char* name;
    std::vector<const char*> texts;
    bool orb;
    std::vector<const char*> atTheEnd;  // shown once the tab's list has moved to its end
  } rows[] = {
      {AutomationTab::recommended,
       "automation-recommended",
       {"Ver las extensiones de archivo", "Sin anuncios personalizados de Apple", "Reabre Finder o Dock"},
       true,
       {}},
      {AutomationTab::settings, "automation-settings", {"Rendimiento", "0 de 3 aplicados"}, true, {"Ya está así"}},
      {AutomationTab::gameMode, "automation-gamemode", {}, false, {}},
      {AutomationTab::lighten,
       "automation-lighten",
       {"3 se abren ahora", "Del sistema", "2 instaladas", "Quitar 3,1 GB", "Volver a instalar"},
       false,
       {}},
      {AutomationTab::backups,
       "automation-backups",
       {"Barra de ruta en Finder", "Deshacer todo", "Crear ahora", "Instantáneas locales"},
       false,
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    showSample(row.tab);
    grab(window(), QString::fromLatin1(row.name));
    const QStringList texts = textsOf(window());
    EXPECT_TRUE(texts.contains(QStringLiteral("MacBook Pro · Apple M3 Pro")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Recomendados (3)")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ajustes (12)")));
    for (const char* text : row.texts) EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(window().orb()->isVisible(), row.orb);
    ASSERT_TRUE(results());
    EXPECT_EQ(results()->shownTab(), row.tab);
    // The page's content reaches down to the orb's room only where there is an orb.
    const int bottom = row.orb ? shell::ModulePage::orbPadding : shell::ModulePage::bottomPadding;
    EXPECT_EQ(window().page()->content()->geometry().bottom(), window().page()->height() - bottom - 1);
    if (row.atTheEnd.empty()) continue;
    auto* list = results()->findChild<design::VirtualColumn*>();
    ASSERT_TRUE(list);
    list->setFocus(Qt::OtherFocusReason);
    pressKey(window(), Qt::Key_End);
    settle();
    const QStringList atTheEnd = textsOf(window());
    for (const char* text : row.atTheEnd) EXPECT_TRUE(atTheEnd.contains(QString::fromUtf8(text))) << text;
  }
}

// The machine card stands beside the pills at every size, for the sample's
// machine, a Linux box as this kind of machine reports itself and a long
// one, on every tab: at a wide window its words show whole; at the least
// size it has what the pills leave it and cuts its lines at their ends.
// Nothing in the first row overlaps or is cut otherwise.
TEST_F(AutomationGrab, TheMachineCardStandsBesideThePillsAndIsWholeWhereItsWordsFit) {
  QFile canned(QStringLiteral(SORVEL_RESULTS "/tweaks.json"));
  ASSERT_TRUE(canned.open(QIODevice::ReadOnly));
  const QJsonObject listing = QJsonDocument::fromJson(canned.readAll()).object();
  const auto machine = [&](const char* model, const char* cpu, const char* os, double memoryGb, const char* disk) {
    QJsonObject line = listing;
    QJsonObject m = line.value(QStringLiteral("machine")).toObject();
    m[QStringLiteral("model")] = model ? QJsonValue(QString::fromUtf8(model)) : QJsonValue();
    m[QStringLiteral("cpu_name")] = QString::fromUtf8(cpu);
    m[QStringLiteral("os_name")] = QString::fromUtf8(os);
    m[QStringLiteral("memory_bytes")] = qint64(memoryGb * 1024 * 1024 * 1024);
    m[QStringLiteral("boot_disk")] = QString::fromUtf8(disk);
    line[QStringLiteral("machine")] = m;
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
  };
  const struct {
    const char* name;
    QByteArray line;
  } machines[] = {
      {"sample", {}},
      {"this kind of box",
       machine(nullptr, "Intel(R) Xeon(R) Processor", "Debian GNU/Linux 12 (bookworm)", 23.6, "hdd")},
      {"long", machine("ThinkPad X1 Carbon Gen 11", "13th Gen Intel(R) Core(TM) i7-1365U vPro",
                       "openSUSE Tumbleweed 20251130", 62.5, "nvme")},
  };
  const auto firstRowFaults = [&](QWidget* row) {
    const QRect area(row->mapTo(&window(), QPoint()), row->size());
    QStringList faults;
    for (const auto& fault : devtools::layoutFaults(window()))
      if (fault.rect.intersects(area)) faults << devtools::describe(fault);
    return faults;
  };
  for (const auto& each : machines) {
    SCOPED_TRACE(each.name);
    if (each.line.isEmpty()) {
      showSample(AutomationTab::recommended);
    } else {
      setup.answer(QStringLiteral("tweaks"), each.line);
      rig.model().setModule(kit::Module::automation);
      session().load();
      ASSERT_TRUE(waitFor([&] {
        const auto& l = session().listing();
        settle(1);
        return session().phase().is(AutomationPhaseKind::ready) && results() && l &&
               QJsonDocument::fromJson(each.line).object()[QStringLiteral("machine")].toObject()[QStringLiteral(
                   "cpu_name")] == l->machine.cpuName;
      })) << session().phase().failure.toStdString();
    }
    for (const QSize size : {QSize(980, 640), QSize(1600, 760)}) {
      window().resize(size);
      for (const auto tab : {AutomationTab::recommended, AutomationTab::settings, AutomationTab::gameMode,
                             AutomationTab::lighten, AutomationTab::backups}) {
        SCOPED_TRACE(size.width());
        SCOPED_TRACE(static_cast<int>(tab));
        session().setTab(tab);
        settle();
        automation::MachineCard* card = results()->machineCard();
        if (size.width() == 1600) {
          for (automation::ElidedLine* line : {card->title(), card->detail()})
            EXPECT_EQ(line->shownText(), line->text());
        }
        EXPECT_EQ(firstRowFaults(card->parentWidget()), QStringList());
        const QRect cardBox(card->mapTo(&window(), QPoint()), card->size());
        const QRect pillsBox(results()->pills()->mapTo(&window(), QPoint()), results()->pills()->size());
        EXPECT_GE(pillsBox.left(), cardBox.right() + 1 + 16);
        EXPECT_EQ(pillsBox.center().y(), cardBox.center().y());
      }
    }
  }
}

// From a tab with the orb to one without: the page's content grows into
// the orb's room at once, and the tab arriving fills it; the tab leaving
// keeps its place and size, frame by frame, until it is gone, so it never
// reaches over the fading orb.
TEST_F(AutomationGrab, ALeavingTabKeepsItsSize) {
  design::testing::ActiveWindow active(true);
  for (const auto tab : {AutomationTab::gameMode, AutomationTab::lighten, AutomationTab::backups}) {
    SCOPED_TRACE(static_cast<int>(tab));
    showSample(AutomationTab::settings);
    ASSERT_TRUE(results());
    QPointer<QWidget> leaving = results()->tabView();
    const QRect before(leaving->mapTo(&window(), QPoint()), leaving->size());

    session().setTab(tab);
    QWidget* arriving = results()->tabView();
    ASSERT_NE(arriving, leaving.data());
    int frames = 0;
    for (; leaving && frames < 120; ++frames) {
      design::testing::advance(1.0 / 60);
      for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
      if (!leaving) break;
      ASSERT_EQ(QRect(leaving->mapTo(&window(), QPoint()), leaving->size()), before) << "frame " << frames;
      EXPECT_GT(arriving->height(), before.height());
    }
    EXPECT_GT(frames, 4);  // it was seen leaving
    settle();
    EXPECT_FALSE(leaving);
  }
}

TEST_F(AutomationGrab, ATabChangeAsksTheEngineForNothing) {
  showSample(AutomationTab::recommended);
  const QStringList before = startedAfterStartup();
  ASSERT_TRUE(clickText(window(), QStringLiteral("Copias")));
  settle();
  EXPECT_EQ(session().tab(), AutomationTab::backups);
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Cambios de Sorvel")));
  ASSERT_TRUE(clickText(window(), QStringLiteral("Vivuraro")));
  settle();
  EXPECT_EQ(session().tab(), AutomationTab::lighten);
  waitFor([] { return false; }, 200);
  EXPECT_EQ(setup.started(), before);
}

TEST_F(AutomationGrab, TheDoneStageTellsTheApplyAndItsNotes) {
  showSample(AutomationTab::recommended, AutomationPhaseKind::done);
  ASSERT_TRUE(shows(QStringLiteral("3 ajustes aplicados")));
  grab(window(), QStringLiteral("automation-done"));
  const QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("Antes se creó una instantánea local de Time Machine.")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Finder o el Dock se reabrieron para mostrar los cambios.")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Puedes deshacer cualquiera desde Ajustes o Copias.")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Hecho")) && texts.contains(QStringLiteral("ajustes revisados.")));
  // "Hecho" leaves the done stage for the settings tab.
  ASSERT_TRUE(clickText(window(), QStringLiteral("Hecho")));
  ASSERT_TRUE(shows(QStringLiteral("Ajustes (12)")));
  EXPECT_EQ(session().tab(), AutomationTab::settings);
}

TEST_F(AutomationGrab, TheRemovalConfirmationOpensFromTheFooterAndEscapeCancelsIt) {
  showSample(AutomationTab::lighten);
  ASSERT_TRUE(clickText(window(), QStringLiteral("Quitar 3,1 GB")));
  settle();
  EXPECT_TRUE(session().confirmingRemoval());
  auto* tab = results()->findChild<automation::LightenTab*>();
  ASSERT_TRUE(tab);
  QMessageBox* box = tab->confirmation();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), QStringLiteral("¿Mover 1 app a la Papelera?"));
  EXPECT_EQ(box->informativeText(), QStringLiteral("Puedes volver a instalarlas gratis desde el App Store."));
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  QStringList buttons;
  for (QAbstractButton* b : box->buttons()) buttons << b->text();
  EXPECT_TRUE(buttons.contains(QStringLiteral("Mover a la Papelera")));
  EXPECT_TRUE(buttons.contains(QStringLiteral("Cancelar")));
  const QStringList before = startedAfterStartup();
  pressKey(*box, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(session().confirmingRemoval());
  EXPECT_FALSE(tab->confirmation());
  EXPECT_EQ(setup.started(), before);
}

// A user's first click on each tab after an analysis: the orb pressed, the
// listings shown, then one press and release of the mouse at the centre of
// the tab's pill, as the window shows it, switches to that tab.
TEST_F(AutomationGrab, TheFirstClickOnATabAfterAnAnalysisSwitchesToIt) {
  // A machine where no game runs.
  setup.answer(QStringLiteral("games"),
               R"({"event":"games","report":{"libraries":[],"network_priority":[],"running":[],"session":null}})"
               "\n");
  for (const auto& [title, tab] : std::vector<std::pair<QString, AutomationTab>>{
           {QStringLiteral("Modo juego"), AutomationTab::gameMode},
           {QStringLiteral("Ajustes (1)"), AutomationTab::settings},
           {QStringLiteral("Copias"), AutomationTab::backups}}) {
    SCOPED_TRACE(title.toStdString());
    ShellRig fresh(setup);
    shell::MainWindow& shown = *fresh.mainWindow();
    kit::AutomationSession& automation = fresh.model().automation();
    grab(shown, QStringLiteral("automation-first-click"));
    fresh.model().setModule(kit::Module::automation);
    settle();
    ASSERT_TRUE(clickText(shown, QStringLiteral("Analizar")));
    ASSERT_TRUE(waitFor([&] { return automation.phase().is(AutomationPhaseKind::ready); }));
    ASSERT_TRUE(waitFor([&] {
      settle(1);
      return textsOf(shown).contains(title);
    }));
    settle();
    const std::optional<QRect> pill = rectOf(shown, title);
    ASSERT_TRUE(pill);
    QTest::mousePress(shown.windowHandle(), Qt::LeftButton, {}, pill->center());
    QTest::mouseRelease(shown.windowHandle(), Qt::LeftButton, {}, pill->center());
    settle();
    EXPECT_EQ(automation.tab(), tab);
    auto* page = qobject_cast<automation::AutomationResults*>(shown.page()->content());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->shownTab(), tab);
  }
}

// The closer's first look at what its requests reach waits for its first
// readings of the desktop, seconds where an application on the bus is slow
// to answer. The first click on "Modo juego" switches to it all the same, at
// once; the applications it may close come when that look does.
TEST_F(AutomationGrab, TheFirstClickOnGameModeSwitchesWhileTheClosersFirstLookWaits) {
  // One application of the user's runs, known to the desktop once its
  // entry has been read.
  kit::testing::OwnMachine& machine = rig.machine();
  machine.entry(QStringLiteral("org.example.Notas.desktop"),
                "[Desktop Entry]\nType=Application\nName=Notas de prueba\nExec=notas\n");
  machine.process(4100, 1, kit::testing::FakeProc::me, "/user.slice/session-2.scope",
                  machine.program(QStringLiteral("notas")));
  {
    kit::LinuxAppWorkspace desktop(machine.options());
    ASSERT_TRUE(waitFor([&] { return desktop.runningApps().size() == 1; }));
  }
  // The closer answers its first look when the test lets it.
  kit::testing::DesktopCloser slow;
  kit::testing::HeldAnswer answer;
  slow.gate = answer.gate();
  const kit::testing::ClosingWith closing(slow);

  showSample(AutomationTab::recommended);
  // The tab's pill, with its dot while the canned game-mode session runs.
  std::optional<QRect> pill;
  ASSERT_TRUE(waitFor([&] {
    settle(1);
    pill = rectOf(window(), QStringLiteral("Modo juego"));
    if (!pill) pill = rectOf(window(), QStringLiteral("Modo juego ●"));
    return pill.has_value();
  }));
  QTest::mousePress(window().windowHandle(), Qt::LeftButton, {}, pill->center());
  QTest::mouseRelease(window().windowHandle(), Qt::LeftButton, {}, pill->center());
  // In the same turn of the event loop, while the closer has not answered.
  EXPECT_FALSE(answer.late()) << "the window waited for the closer's first look";
  EXPECT_EQ(session().tab(), AutomationTab::gameMode);
  ASSERT_TRUE(results());
  EXPECT_EQ(results()->shownTab(), AutomationTab::gameMode);
  auto* tab = window().findChild<automation::GameModeTab*>();
  ASSERT_TRUE(tab);
  EXPECT_GE(slow.looks, 1);
  EXPECT_TRUE(tab->listedApps().empty());

  answer.open();
  ASSERT_TRUE(waitFor([&] {
    settle(1);
    return tab->listedApps() == std::vector<std::int32_t>{4100};
  }));
  EXPECT_TRUE(shows(QStringLiteral("Notas de prueba")));
  EXPECT_TRUE(shows(QStringLiteral("Cerrar al empezar a jugar")));
}

}  // namespace
}  // namespace sorvel::grab
