// A screen reader's client on the lists of the main window, walked to their
// ends by Tab: Aplicaciones with 150 apps, Desorden's large files and its
// copies, Nube's files, and the Trash in Limpieza's items. The lists made as
// they scroll give the same row widgets other items as they go; a reader
// keeps each object's name (and description and checked state) until it is
// told that it changed, so each stop must tell its changes: every stop is
// heard as it shows itself, and the stops are the list's items in order,
// each once. And the figures that count up or roll: each heard at the
// number it ends on, from its first step to its last.
//
// Accessibility comes on only on a real X server with the desktop's
// accessibility services: each walk runs in this program run again on an X
// server and a bus of its own (reader.h). Skipped where Xvfb or
// dbus-daemon is missing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <sstream>

#include "kit/automation/automation_session.h"
#include "kit/cleanup/cleanup_session.h"
#include "kit/core/byte_format.h"
#include "kit/core/file_reveal.h"
#include "ui/apps/apps_results.h"
#include "ui/automation/automation_done_words.h"
#include "ui/cleanup/cleanup_results.h"
#include "ui/cleanup/result_parts.h"
#include "ui/cleanup/rule_details.h"
#include "ui/cloud/cloud_results.h"
#include "ui/clutter/clutter_results.h"
#include "ui/design/accessibility.h"
#include "ui/design/figures.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/shell/main_window.h"
#include "ui/tests/grab/grab.h"
#include "ui/tests/grab/reader.h"

namespace sorvel::grab {
namespace {

using Stop = KeepingReader::Stop;

class ReaderWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(ReaderWalk, WhatTheReaderKeepsIsWhatThePageShows) {
  const ReaderDesktop::Run run = ReaderDesktop::run(QStringLiteral("ReaderWalkRun.DISABLED_") + QLatin1String(GetParam()));
  if (!run.started) GTEST_SKIP() << run.why.toStdString();
  EXPECT_TRUE(run.passed()) << run.said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, ReaderWalk,
                         ::testing::Values("Aplicaciones", "DesordenGrandes", "DesordenCopias", "Nube", "Papelera",
                                           "Cifras"),
                         [](const auto& info) { return std::string(info.param); });

// Files can be shown in a file manager: every file row offers its magnifier.
struct ShownFiles : kit::FileRevealer {
  ShownFiles() { install(this); }
  ~ShownFiles() override { install(nullptr); }
  void reveal(const QString&) override {}
};

// The run that walks: the main window, active, with a reader listening.
class ReaderWalkRun : public ::testing::Test {
 protected:
  ReaderWalkRun() {
    grab(window(), QStringLiteral("reader-walk-start"));
    window().activateWindow();
    EXPECT_TRUE(waitFor([&] { return window().isActiveWindow(); }));
  }

  shell::MainWindow& window() { return *rig.mainWindow(); }

  template <class Page>
  Page* show(kit::Module module) {
    rig.model().setModule(module);
    Page* page = nullptr;
    EXPECT_TRUE(waitFor([&] { return (page = window().findChild<Page*>()) != nullptr; }));
    settle();
    return page;
  }

  // Puts the focus on `first` and presses Tab while the focus stays inside
  // `list`: the stops inside it, in order.
  std::vector<Stop> walk(QWidget* first, const QWidget& list) {
    reader.takeStops();
    first->setFocus(Qt::TabFocusReason);
    settle(1);
    for (int press = 0; press < 2000; ++press) {
      QWidget* at = QApplication::focusWidget();
      if (!at || !list.isAncestorOf(at)) break;
      QTest::keyClick(at, Qt::Key_Tab);
      settle(1);
    }
    std::vector<Stop> inside;
    for (const Stop& stop : reader.takeStops()) {
      auto* widget = qobject_cast<QWidget*>(stop.object.data());
      if (widget && list.isAncestorOf(widget)) inside.push_back(stop);
    }
    return inside;
  }

  // Each stop heard as it showed itself, and the stops' names `expected`.
  static void expectHeard(const std::vector<Stop>& stops, const QStringList& expected) {
    QStringList heard;
    QSet<QString> names;
    std::vector<std::string> wrong;
    for (std::size_t i = 0; i < stops.size(); ++i) {
      heard << stops[i].heard.name;
      names << stops[i].heard.name;
      if (stops[i].heard == stops[i].shown) continue;
      std::ostringstream line;
      line << "stop " << i << " heard " << stops[i].heard << " where it showed " << stops[i].shown;
      wrong.push_back(line.str());
    }
    std::string examples;
    for (std::size_t i = 0; i < std::min<std::size_t>(wrong.size(), 6); ++i) examples += "\n  " + wrong[i];
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << stops.size() << " stops heard otherwise than shown, "
                               << stops.size() << " stops under " << names.size() << " names:" << examples;
    EXPECT_EQ(heard.size(), expected.size());
    for (qsizetype i = 0; i < std::min(heard.size(), expected.size()); ++i)
      if (heard[i] != expected[i]) {
        ADD_FAILURE() << "stop " << i << " heard \"" << heard[i].toStdString() << "\", the item there is \""
                      << expected[i].toStdString() << '"';
        break;
      }
  }

  GrabSetup setup;
  ShellRig rig{setup};
  ShownFiles shown;
  KeepingReader reader;
};

// 150 apps, every fourth with the system (its box cannot be picked, no
// stop), every fifth picked: each row's box says the app, its button the
// app with its line and size.
TEST_F(ReaderWalkRun, DISABLED_Aplicaciones) {
  ASSERT_TRUE(reader.listening());
  kit::AppsSession& session = rig.model().apps();
  session.show(kit::AppsPhaseKind::ready);
  kit::AppsReport report;
  for (int i = 0; i < 150; ++i) {
    kit::AppInfo app;
    app.id = QStringLiteral("/usr/share/applications/programa%1.desktop").arg(i);
    app.name = QStringLiteral("Programa %1").arg(i, 3, 10, QLatin1Char('0'));
    app.bytes = 1'000'000 + std::uint64_t(i) * 1000;
    app.removable = true;
    app.isSystem = i % 4 == 3;
    report.apps.push_back(app);
    report.totalBytes += app.bytes;
  }
  session.setReport(report);
  for (const kit::AppInfo& app : report.apps)
    if (kit::AppsSession::pickable(app) && app.name.endsWith(QLatin1Char('5'))) session.toggle(app);
  auto* page = show<apps::AppsResults>(kit::Module::apps);
  ASSERT_TRUE(page);
  QStringList expected;
  for (const kit::AppInfo& app : report.apps) {
    if (kit::AppsSession::pickable(app)) expected << app.name;
    expected << app.name + QStringLiteral(", ") + apps::AppRow::badge(app) + QStringLiteral(", ") +
                    kit::ByteFormat::string(app.bytes + app.leftoversBytes);
  }
  expectHeard(walk(design::focusPlace(page->column()->bringRow(0)), *page->column()), expected);
}

// 60 large files, every third ticked: each row's box, then its magnifier;
// then one more ticked by Space.
TEST_F(ReaderWalkRun, DISABLED_DesordenGrandes) {
  ASSERT_TRUE(reader.listening());
  kit::ClutterSession& session = rig.model().clutter();
  session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  kit::LargeFilesReport report;
  for (int i = 0; i < 60; ++i) {
    const QString name = QStringLiteral("grande%1.iso").arg(i, 2, 10, QLatin1Char('0'));
    report.files.push_back({QStringLiteral("/home/ana/Descargas/") + name, name, 4'000'000'000ULL - std::uint64_t(i),
                            std::nullopt, std::nullopt, kit::LargeFile::Kind::diskImage, false});
  }
  report.totalCount = static_cast<std::int64_t>(report.files.size());
  session.setLarge(report);
  for (int i = 0; i < 60; i += 3) session.toggle(report.files[std::size_t(i)].path);
  auto* page = show<clutter::ClutterResults>(kit::Module::clutter);
  ASSERT_TRUE(page);
  auto* list = qobject_cast<clutter::LargeList*>(page->list());
  ASSERT_TRUE(list);
  QStringList expected;
  for (const kit::LargeFile& file : report.files)
    expected << file.name << design::itemActionName(QStringLiteral("Mostrar en Finder"), file.name);
  expectHeard(walk(design::focusPlace(list->column()->bringRow(0)), *list->column()), expected);

  // Space on a box ticks its file: the rows shown again for the same files
  // tell no name again.
  const int before = reader.samesTold();
  QWidget* box = design::focusPlace(list->column()->bringRow(31));
  box->setFocus(Qt::TabFocusReason);
  QTest::keyClick(box, Qt::Key_Space);
  settle();
  EXPECT_TRUE(session.selection().contains(report.files[31].path));
  EXPECT_EQ(reader.samesTold() - before, 0);
}

// 40 groups of one to four copies: each copy's box says its path.
TEST_F(ReaderWalkRun, DISABLED_DesordenCopias) {
  ASSERT_TRUE(reader.listening());
  kit::ClutterSession& session = rig.model().clutter();
  session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::duplicates);
  kit::DuplicatesReport report;
  QStringList expected;
  for (int g = 0; g < 40; ++g) {
    kit::DupGroup group;
    group.hash = QStringLiteral("h%1").arg(g);
    group.bytes = 2'000'000;
    for (int c = 0; c <= g % 4; ++c) {
      const QString path = QStringLiteral("/home/ana/Copias/%1/foto %2.jpg").arg(c).arg(g);
      group.files.push_back({path, QStringLiteral("foto %1.jpg").arg(g), std::nullopt, false, c == 0});
      expected << path;
    }
    group.wasted = group.bytes * (group.files.size() - 1);
    report.groups.push_back(group);
  }
  report.groupCount = static_cast<std::int64_t>(report.groups.size());
  session.setDuplicates(report);
  auto* page = show<clutter::ClutterResults>(kit::Module::clutter);
  ASSERT_TRUE(page);
  auto* list = qobject_cast<clutter::DuplicateList*>(page->list());
  ASSERT_TRUE(list);
  expectHeard(walk(design::focusPlace(list->column()->bringRow(0)), *list->column()), expected);
}

// 40 downloaded files of two clouds, every fourth ticked: each row's box,
// then its magnifier.
TEST_F(ReaderWalkRun, DISABLED_Nube) {
  ASSERT_TRUE(reader.listening());
  kit::CloudSession& session = rig.model().cloud();
  kit::CloudReport report;
  const QString storage = setup.home() + QStringLiteral("/CloudStorage");
  for (int p = 0; p < 2; ++p) {
    const QString root = storage + QStringLiteral("/Nube%1").arg(p + 1);
    kit::CloudSummary summary{{root, QStringLiteral("Nube %1").arg(p + 1)}, 0, 0, 0};
    for (int f = 0; f < 20; ++f) {
      const std::uint64_t bytes = 90'000'000 - std::uint64_t(p * 20 + f) * 1'000'000;
      report.files.push_back({root + QStringLiteral("/archivo%1-%2.pdf").arg(p + 1).arg(f, 2, 10, QLatin1Char('0')),
                              bytes, root, std::nullopt});
      summary.localBytes += bytes;
      summary.localFiles += 1;
    }
    report.summaries.push_back(summary);
  }
  session.setReport(report);
  session.setPhase(kit::CloudPhaseKind::ready);
  QSet<QString> ticked;
  for (std::size_t i = 0; i < report.files.size(); i += 4) ticked << report.files[i].path;
  session.setSelection(ticked);
  auto* page = show<cloud::CloudResults>(kit::Module::cloud);
  ASSERT_TRUE(page);
  QStringList expected;
  for (const kit::CloudFile& file : session.visibleFiles())
    expected << file.name() << design::itemActionName(QStringLiteral("Mostrar en Finder"), file.name());
  ASSERT_EQ(expected.size(), 80);
  expectHeard(walk(design::focusPlace(page->list()->column()->bringRow(0)), *page->list()->column()), expected);
}

// The Trash's 50 things in Limpieza's items, every other one kept: each
// row's box says its thing.
TEST_F(ReaderWalkRun, DISABLED_Papelera) {
  ASSERT_TRUE(reader.listening());
  kit::CleanupSession& session = rig.model().session();
  kit::ScanReport scan;
  kit::RuleReport trash;
  trash.ruleId = QStringLiteral("trash");
  trash.category = kit::RuleCategory::trash;
  trash.title = {QStringLiteral("Papelera"), QStringLiteral("Papelera")};
  trash.disposal = kit::Disposal::trash;
  trash.defaultSelected = true;
  QStringList expected;
  for (int i = 0; i < 50; ++i) {
    kit::ScanItem item;
    item.name = QStringLiteral("documento-%1.pdf").arg(i, 2, 10, QLatin1Char('0'));
    item.path = setup.home() + QStringLiteral("/.local/share/Trash/files/") + item.name;
    item.bytes = 100'000 + std::uint64_t(i) * 1000;
    trash.items.push_back(item);
    trash.bytes += item.bytes;
    expected << item.name;
  }
  trash.itemCount = 50;
  scan.rules = {trash};
  scan.totalBytes = trash.bytes;
  session.setReport(scan);
  kit::CleanupSelection selection(scan);
  session.setSelection(selection);
  session.setFocusedRuleID(trash.ruleId);
  session.setPhase(kit::CleanupPhase::results());
  auto* page = show<cleanup::CleanupResults>(kit::Module::cleanup);
  ASSERT_TRUE(page && page->panel());
  ASSERT_EQ(page->panel()->rows().size(), 50u);
  for (std::size_t i = 0; i < 50; i += 2) page->panel()->rows()[i]->checkbox()->click();
  settle();
  expectHeard(walk(page->panel()->rows().front()->checkbox(), *page->panel()), expected);
}

// What an uninstall freed counting up as its words come in, the tweaks an
// apply applied counting up, and Desorden's ticked bytes rolling to a new
// tick: a reader that met each figure as it came hears the number it ends
// on at every step of the way.
TEST_F(ReaderWalkRun, DISABLED_Cifras) {
  ASSERT_TRUE(reader.listening());
  kit::AppsSession& apps = rig.model().apps();
  apps.show(kit::AppsPhaseKind::ready);
  const kit::UninstallReport removed{QStringLiteral("removed"), std::nullopt, {}, {}, 86000};
  apps.setOutcomes({{apps.report()->apps.front(), removed}});
  kit::AutomationSession& automation = rig.model().automation();
  kit::TweakReport tweaks;
  for (const char* id : {"a", "b", "c", "d"})
    tweaks.outcomes.push_back({QString::fromLatin1(id), kit::TweakOutcome::Status::applied, std::nullopt, std::nullopt});
  automation.setReport(tweaks);
  kit::ClutterSession& clutter = rig.model().clutter();
  clutter.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  clutter.setSelection({});

  QWidget words;
  words.resize(900, 700);
  auto* freed = new apps::AppsDone(apps, &words);
  freed->setGeometry(0, 0, 900, 400);
  auto* applied = new automation::AutomationDoneWords(automation, &words);
  applied->setGeometry(0, 400, 900, 300);
  auto* ticked = show<clutter::ClutterResults>(kit::Module::clutter)->figure();
  ASSERT_EQ(ticked->bytes(), 0u);
  const auto meet = [&] {
    return std::vector<QString>{reader.said(freed->figure()).name, reader.said(applied->headline()).name,
                                reader.said(ticked).name};
  };
  words.show();
  QCoreApplication::processEvents();
  const std::vector<QString> met = meet();
  clutter.toggle(clutter.visibleLarge().front().path);
  const QString tickedBytes = kit::ByteFormat::string(clutter.selectedBytes());
  const std::vector<QString> ends{
      QStringLiteral("Liberaste 86,0 KB, Las apps y sus restos están en la Papelera."),
      QStringLiteral("4 ajustes aplicados"), tickedBytes + QStringLiteral(", seleccionados para la Papelera")};
  ASSERT_TRUE(freed->figure()->counting());
  ASSERT_TRUE(ticked->counting());
  for (const double step : {0.0, 0.2, 0.4, 0.6, 5.0}) {
    design::testing::advance(step);
    EXPECT_EQ(meet(), ends) << step << " s on (met as " << met[0].toStdString() << ", " << met[1].toStdString()
                            << ", " << met[2].toStdString() << ')';
  }
  EXPECT_EQ(freed->figure()->numberText(), QStringLiteral("86,0"));
}

}  // namespace
}  // namespace sorvel::grab
