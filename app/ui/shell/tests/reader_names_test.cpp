// What a screen reader gets from the actions of list rows, on the real
// pages of the main window over the built engine in a throwaway home:
// twenty login items on the speed page (the home's autostart entries), and
// four tweaks applied by the engine on the automation page's settings list
// and journal. Each action that shows only its verb ("Quitar", "Deshacer")
// is named after its item, and after Space on one the keyboard focus rests
// on something with a name: the work under way while it runs, then the
// next row's action, else the one before it, else the list's heading.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>
#include <ostream>

#include "kit/automation/automation_session.h"
#include "kit/automation/automation_words.h"
#include "kit/speed/maintenance_session.h"
#include "test_env.h"
#include "ui/automation/automation_parts.h"
#include "ui/automation/backups_view.h"
#include "ui/automation/tweak_lists.h"
#include "ui/design/controls.h"
#include "ui/design/tests/frames.h"
#include "ui/shell/main_window.h"
#include "ui/speed/speed_results.h"
#include "ui/speed/startup_section.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

// What the reader says where the keyboard focus is.
Heard atFocus() { return heard(QApplication::focusWidget()); }

Heard button(const QString& name) { return {QAccessible::Button, name}; }
Heard inFlight(const QString& action) { return {QAccessible::ProgressBar, action + QStringLiteral(": en curso")}; }

// Presses Space on `action` as a keyboard user does.
void press(QAbstractButton* action) {
  action->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), action);
  QTest::keyClick(action, Qt::Key_Space);
}

class ReaderNames : public ::testing::Test {
 protected:
  ReaderNames() : path("PATH", (bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8()) {
    // The speed page's probe finds no snapshots and no desktop search.
    for (const char* tool : {"snapper", "tracker3"})
      EXPECT_TRUE(kit::testing::writeScript(bin.filePath(QLatin1String(tool)), "#!/bin/sh\nexit 1\n"));
    const QString autostart = setup.home() + QStringLiteral("/.config/autostart");
    EXPECT_TRUE(QDir().mkpath(autostart));
    for (int i = 1; i <= 20; ++i) {
      QFile entry(autostart + QStringLiteral("/app-%1.desktop").arg(i, 2, 10, QLatin1Char('0')));
      EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
      entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=/opt/app-%2/run\n")
                      .arg(itemName(i))
                      .arg(i)
                      .toUtf8());
    }
    applyTweaks();
  }

  static QString itemName(int i) { return QStringLiteral("App %1").arg(i, 2, 10, QLatin1Char('0')); }

  // Four GNOME settings on the simulated system, applied by the engine.
  void applyTweaks() {
    const QString data = setup.home() + QStringLiteral("/.sorvel");
    ASSERT_TRUE(QDir().mkpath(data));
    QFile sim(data + QStringLiteral("/sim-system.json"));
    ASSERT_TRUE(sim.open(QIODevice::WriteOnly));
    QByteArray values;
    for (const auto& [schema, key] : {std::pair{"org.gnome.desktop.interface", "enable-animations"},
                                      {"org.gnome.desktop.privacy", "remember-recent-files"},
                                      {"org.gnome.desktop.privacy", "send-software-usage-stats"},
                                      {"org.gnome.desktop.privacy", "report-technical-problems"}})
      values += QByteArray(values.isEmpty() ? "" : ",") + R"("{\"kind\":\"gsettings\",\"schema\":\")" + schema +
                R"(\",\"key\":\")" + key + R"(\"}": {"state": "present", "value": "true"})";
    sim.write("{\"values\": {" + values + "}}");
    sim.close();
    QProcess engine;
    engine.start(QStringLiteral(SORVEL_ENGINE_PATH),
                 {QStringLiteral("--home"), setup.home(), QStringLiteral("tweak-apply"), QStringLiteral("--id"),
                  QStringLiteral("linux.performance.animations_off"), QStringLiteral("--id"),
                  QStringLiteral("linux.privacy.recent_files_off"), QStringLiteral("--id"),
                  QStringLiteral("linux.privacy.usage_stats_off"), QStringLiteral("--id"),
                  QStringLiteral("linux.privacy.problem_reports_off")});
    ASSERT_TRUE(engine.waitForFinished(30000));
    ASSERT_EQ(engine.exitCode(), 0) << engine.readAllStandardError().toStdString();
    ASSERT_EQ(QString::fromUtf8(engine.readAllStandardOutput()).count(QStringLiteral("\"applied\"")), 4);
  }

  shell::MainWindow& window() { return *rig.mainWindow(); }
  void showActive() {
    grab(window(), QStringLiteral("reader-names-start"));
    QApplication::setActiveWindow(&window());
    settle();
  }

  QTemporaryDir bin;
  kit::testing::EnvVar path;
  GrabSetup setup{GrabSetup::Engine::built};
  ShellRig rig{setup};
};

TEST_F(ReaderNames, EachQuitarNamesItsLoginItemAndTheFocusGoesToANamedNeighbour) {
  showActive();
  rig.model().setModule(kit::Module::speed);
  kit::MaintenanceSession& session = rig.model().maintenance();
  session.analyze();
  ASSERT_TRUE(waitFor([&] { return session.phase().is(kit::MaintenancePhaseKind::ready); }, 30000));
  speed::StartupSection* section = nullptr;
  ASSERT_TRUE(waitFor([&] { return (section = window().findChild<speed::StartupSection*>()) != nullptr; }));
  settle();
  QList<QWidget*> rows = section->rows();
  ASSERT_EQ(rows.size(), 20);
  for (int i = 0; i < 20; ++i) {
    QAbstractButton* quitar = design::testing::quitarOf(rows[i]);
    ASSERT_TRUE(quitar) << i;
    EXPECT_EQ(quitar->text(), QStringLiteral("Quitar"));  // what it shows stays as it was
    EXPECT_EQ(heard(quitar), button(QStringLiteral("Quitar ") + itemName(i + 1)));
  }

  // Space on a row, the row at the list's end, then the one row left.
  const auto removeWithSpace = [&](int item) {
    // A row is named after its item's id, the entry's path.
    QWidget* row = nullptr;
    for (QWidget* each : section->rows())
      if (each->objectName().endsWith(QStringLiteral("/app-%1.desktop").arg(item, 2, 10, QLatin1Char('0')))) row = each;
    ASSERT_TRUE(row && design::testing::quitarOf(row)) << item;
    press(design::testing::quitarOf(row));
    ASSERT_FALSE(session.removingStartup().isEmpty());
    EXPECT_EQ(atFocus(), inFlight(QStringLiteral("Quitar ") + itemName(item)));
    ASSERT_TRUE(waitFor([&] { return session.removingStartup().isEmpty(); }, 30000));
    settle();
  };
  removeWithSpace(5);
  EXPECT_EQ(atFocus(), button(QStringLiteral("Quitar ") + itemName(6)));
  removeWithSpace(20);
  EXPECT_EQ(atFocus(), button(QStringLiteral("Quitar ") + itemName(19)));
  // Every item but the first taken away, then the first with Space: the
  // section leaves with it, and the page's title has the focus.
  for (const kit::StartupItem& item : std::vector<kit::StartupItem>(session.startup()))
    if (item.name != itemName(1)) session.removeStartup(item);
  ASSERT_TRUE(waitFor([&] { return session.removingStartup().isEmpty(); }, 30000));
  settle();
  ASSERT_EQ(session.startup().size(), 1u);
  removeWithSpace(1);
  EXPECT_TRUE(session.startup().empty());
  EXPECT_EQ(atFocus(), (Heard{QAccessible::Heading, QStringLiteral("Tareas recomendadas")}));
}

TEST_F(ReaderNames, EachDeshacerNamesItsTweakAndTheFocusGoesToANamedNeighbour) {
  showActive();
  rig.model().setModule(kit::Module::automation);
  kit::AutomationSession& session = rig.model().automation();
  if (!session.phase().is(kit::AutomationPhaseKind::loading)) session.load();
  ASSERT_TRUE(waitFor([&] { return session.phase().is(kit::AutomationPhaseKind::ready); }, 30000))
      << session.phase().failure.toStdString();
  ASSERT_EQ(session.journal().size(), 4u);
  const auto titleOf = [&](const QString& id) { return kit::AutomationWords::journalTitle(id, session.listing()); };
  const auto settled = [&] { return waitFor([&] { return session.working().isEmpty(); }, 30000); };

  // The settings list: every applied tweak's "Deshacer" says which.
  session.setTab(kit::AutomationTab::settings);
  std::vector<automation::TweakRow*> undoable;
  ASSERT_TRUE(waitFor([&] {
    settle(1);
    undoable.clear();
    for (auto* row : window().findChildren<automation::TweakRow*>())
      if (row->undoLink()->isVisible()) undoable.push_back(row);
    return undoable.size() == 4;
  })) << window().findChildren<automation::TweakRow*>().size() << " rows, " << undoable.size() << " to undo";
  for (automation::TweakRow* row : undoable) {
    EXPECT_EQ(row->undoLink()->text(), QStringLiteral("Deshacer"));
    EXPECT_EQ(heard(row->undoLink()), button(QStringLiteral("Deshacer ") + row->tweak().title.text()));
  }
  // Space on one: its work has the focus, then the same tweak's new box.
  const QString first = undoable.front()->tweak().title.text();
  press(undoable.front()->undoLink());
  EXPECT_EQ(atFocus(), inFlight(QStringLiteral("Deshacer ") + first));
  ASSERT_TRUE(settled());
  settle();
  EXPECT_EQ(atFocus().name, first);
  EXPECT_EQ(atFocus().role, QAccessible::CheckBox);

  // The journal: three entries left, each "Deshacer" named after its tweak.
  session.setTab(kit::AutomationTab::backups);
  settle();
  auto* backups = window().findChild<automation::BackupsView*>();
  ASSERT_TRUE(backups);
  const auto journalLinks = [&] {
    std::vector<QAbstractButton*> links;
    for (auto* link : backups->journalCard()->findChildren<design::LinkButton*>())
      if (link->isVisible() && link->text() == QLatin1String("Deshacer")) links.push_back(link);
    std::sort(links.begin(), links.end(), [&](auto* a, auto* b) {
      return a->mapTo(backups, QPoint()).y() < b->mapTo(backups, QPoint()).y();
    });
    return links;
  };
  std::vector<QString> titles;
  for (const kit::TweakJournalEntry& entry : session.journal()) titles.push_back(titleOf(entry.tweakId));
  ASSERT_EQ(titles.size(), 3u);
  std::vector<QAbstractButton*> links = journalLinks();
  ASSERT_EQ(links.size(), 3u);
  for (std::size_t i = 0; i < links.size(); ++i)
    EXPECT_EQ(heard(links[i]), button(QStringLiteral("Deshacer ") + titles[i]));
  // Space on the middle entry: the next one's "Deshacer"; on the last: the
  // one before it; on the only one left: the card's title.
  const struct {
    std::size_t at;
    std::optional<std::size_t> then;  // the entry whose "Deshacer" has the focus after, else the title
  } steps[] = {{1, 2}, {1, 0}, {0, std::nullopt}};
  for (const auto& step : steps) {
    links = journalLinks();
    ASSERT_GT(links.size(), step.at);
    const QString undone = titles[step.at];
    press(links[step.at]);
    EXPECT_EQ(atFocus(), inFlight(QStringLiteral("Deshacer ") + undone));
    ASSERT_TRUE(settled());
    settle();
    EXPECT_EQ(atFocus(), step.then ? button(QStringLiteral("Deshacer ") + titles[*step.then])
                                   : (Heard{QAccessible::Heading, QStringLiteral("Cambios de Sorvel")}))
        << undone.toStdString();
    titles.erase(titles.begin() + static_cast<std::ptrdiff_t>(step.at));
  }
  EXPECT_TRUE(session.journal().empty());
}

}  // namespace
}  // namespace sorvel::grab
