// Every move of the keyboard focus is told to a screen reader: each must
// land on something it names, shown, never on a container without a name
// (a list, a card, a page's area), a widget hidden or content on its way
// out. The main window with the focus on a page's control while something
// changes under it (a key pressed there, a new answer, a filter, the wheel),
// and under a keyboard alone, seeded, over every module's pages through
// their stages (the orb pressed, results in, things ticked, removed, undone,
// confirmed or cancelled) and the rebuilds those changes bring.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QWheelEvent>
#include <functional>
#include <initializer_list>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "kit/automation/automation_session.h"
#include "kit/cleanup/cleanup_session.h"
#include "kit/clutter/clutter_session.h"
#include "kit/core/file_reveal.h"
#include "kit/core/write_queue.h"
#include "kit/devtools/snapshot_pages.h"
#include "kit/shell/app_model.h"
#include "kit/shell/page_stage.h"
#include "ui/automation/automation_parts.h"
#include "ui/automation/backups_view.h"
#include "ui/automation/login_switch.h"
#include "ui/cleanup/cleanup_results.h"
#include "ui/cleanup/tuneup_results.h"
#include "ui/clutter/clutter_results.h"
#include "ui/cloud/cloud_file_list.h"
#include "ui/design/file_row.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/virtual_column.h"
#include "ui/shell/main_window.h"
#include "ui/shell/module_page.h"
#include "ui/speed/speed_results.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab::focus_walk {
namespace {

// Where a widget stands, for a failure's message.
std::string where(QWidget* widget) {
  QString path;
  for (QWidget* up = widget; up && !up->isWindow(); up = up->parentWidget())
    path = QString::fromLatin1(up->metaObject()->className()) + (path.isEmpty() ? QString() : QStringLiteral(" > ")) + path;
  return path.toStdString();
}

// Files can be shown in a file manager, whatever this machine has.
struct ShownFiles : kit::FileRevealer {
  ShownFiles() { install(this); }
  ~ShownFiles() override { install(nullptr); }
  void reveal(const QString&) override {}
};

// The canned answer of the engine's subcommand, from its results file.
QByteArray canned(const char* file) {
  QFile answer(QStringLiteral(SORVEL_RESULTS "/") + QLatin1String(file) + QStringLiteral(".json"));
  EXPECT_TRUE(answer.open(QIODevice::ReadOnly)) << file;
  return answer.readAll();
}

// The snapshot run's page of that name.
kit::Snapshot::Page snapshotPage(const QString& name) {
  for (kit::Snapshot::Page& page : kit::Snapshot::pages({}))
    if (page.name == name) return page;
  ADD_FAILURE() << "no page " << name.toStdString();
  return {};
}

// Every move of the focus, and those a reader cannot name or see.
class FocusMoves {
 public:
  FocusMoves() {
    watch_ = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget*, QWidget* now) {
      if (!now || !counting_) return;
      ++moves_;
      QString fault;
      if (heard(now).name.trimmed().isEmpty())
        fault = QStringLiteral("no name");
      else if (!now->isVisible())
        fault = QStringLiteral("hidden");
      else if (design::isLeaving(now))
        fault = QStringLiteral("on its way out");
      if (fault.isEmpty()) return;
      std::ostringstream line;
      line << fault.toStdString() << ": " << heard(now) << " in " << where(now) << " after " << step_;
      faults_.push_back(line.str());
    });
  }
  ~FocusMoves() { QObject::disconnect(watch_); }
  void setStep(std::string step) { step_ = std::move(step); }
  void setCounting(bool counting) { counting_ = counting; }
  int moves() const { return moves_; }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  QMetaObject::Connection watch_;
  int moves_ = 0;
  std::vector<std::string> faults_;
  std::string step_;
  bool counting_ = true;
};

class FocusWalk : public ::testing::Test {
 protected:
  FocusWalk() {
    for (const auto& [sub, file] :
         std::initializer_list<std::pair<const char*, const char*>>{{"tweaks", "tweaks"},
                                                                    {"journal", "journal"},
                                                                    {"restore-points", "restore_points"},
                                                                    {"preinstalled", "preinstalled"},
                                                                    {"startup", "startup_report"},
                                                                    {"tweak-apply", "tweak_report"},
                                                                    {"apps", "apps_report"},
                                                                    {"uninstall", "uninstall_report"},
                                                                    {"large-files", "large_files_report"},
                                                                    {"duplicates", "duplicates_report"},
                                                                    {"trash-files", "trash_report"},
                                                                    {"lens", "lens_report"}})
      setup.answer(QString::fromLatin1(sub), canned(file));
    grab(window(), QStringLiteral("focus-walk"));
    QApplication::setActiveWindow(&window());
    settle();
  }
  shell::MainWindow& window() { return *rig.mainWindow(); }

  // Lets every job end and the pages come to their stages.
  void rest() {
    const bool rested = waitFor([&] {
      for (const kit::Module module : kit::modules::allCases)
        if (kit::PageStage::stage(rig.model(), module) == kit::StagePhase::busy) return false;
      shell::ModulePage* page = window().page();
      return !rig.model().writes().isBusy() && rig.model().writes().waitingCount() == 0 &&
             rig.model().automation().working().isEmpty() &&
             page->shown() == kit::PageStage::stage(rig.model(), page->module());
    });
    EXPECT_TRUE(rested) << "a job went on in " << kit::modules::title(rig.model().module()).toStdString();
    settle();
  }

  // Answers a box that asks (`yes`: its first button that is no rejection).
  void answerBoxes(bool yes) {
    for (int n = 0; n < 4; ++n) {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* box = qobject_cast<QMessageBox*>(dialog);
      QAbstractButton* chosen = nullptr;
      if (box && yes)
        for (QAbstractButton* button : box->buttons())
          if (box->buttonRole(button) != QMessageBox::RejectRole) chosen = chosen ? chosen : button;
      if (chosen)
        chosen->click();
      else
        dialog->reject();
      settle();
      QApplication::setActiveWindow(&window());
      settle();
    }
  }

  ShownFiles files;
  GrabSetup setup;
  ShellRig rig{setup};
};

// The `nth` control Tab stops on (from the window's start) inside a widget
// of kind `Holder`, else none.
template <class Holder>
QWidget* stopIn(QWidget& window, int nth = 0) {
  for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
    if (!design::takesTab(w)) continue;
    bool inside = false;
    for (QWidget* up = w; up && !inside; up = up->parentWidget()) inside = qobject_cast<Holder*>(up) != nullptr;
    if (inside && nth-- == 0) return w;
  }
  return nullptr;
}

// The widget of kind `Holder` around `widget`, else none.
template <class Holder>
Holder* around(QWidget* widget) {
  for (QWidget* up = widget; up; up = up->parentWidget())
    if (auto* holder = qobject_cast<Holder*>(up)) return holder;
  return nullptr;
}

// Turns the wheel `notches` over `area` (positive: down).
void turnWheel(QAbstractScrollArea* area, int notches) {
  QWidget* viewport = area->viewport();
  const QPointF middle(viewport->width() / 2.0, viewport->height() / 2.0);
  QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  settle();
}

// A page in a state, the focus on one of its controls, and a change under
// it (a key pressed there, a new answer of the engine, a filter, the
// wheel): the focus moves at most once for each change, straight to
// something a reader names (the same item, else the one now in its place,
// else a title), where it rests; never by way of what holds the rows (a
// list, a card, a page's area), which a reader hears as nothing.
TEST_F(FocusWalk, AChangeUnderTheFocusMovesItOnceToSomethingNamed) {
  kit::AppModel& model = rig.model();
  const auto press = [&](int key) {
    return [this, key] {
      pressKey(window(), key);
      answerBoxes(true);
      rest();
    };
  };
  const auto prepare = [&](const char* page) {
    return [&model, page] { snapshotPage(QString::fromLatin1(page)).prepare(model); };
  };
  const struct {
    const char* name;
    const char* page;
    std::function<QWidget*()> focus;
    QString from;  // what a reader hears there
    std::function<void()> change;
    QStringList landings;  // where the focus moved, in order, as a reader hears it
  } cases[] = {
      // The run's end takes the cards (the focus goes to the figure over
      // them), then the words of what was freed come in.
      {"Puesta a punto, its report ended under its cards", "tuneup-results",
       [&] { return stopIn<cleanup::CategorySummaryCard>(window(), 1); }, "Revisar Sistema", prepare("done"),
       {"12,4 GB, listos para limpiar", "Liberaste 12,4 GB, 11 elementos menos. Tu Mac está más ligero."}},
      {"Nube, a new analysis finding no cloud", "cloud-results",
       [&] { return stopIn<cloud::CloudFileList>(window(), 2); }, "Render final 4K.mp4", prepare("cloud-empty"),
       {"No hay ninguna nube en este Mac"}},
      {"Limpieza, a rule gone from the report", "cleanup-results",
       [&] { return stopIn<cleanup::RuleCard>(window(), 2); }, "Caché de Google Chrome",
       [&] {
         const QString gone = around<cleanup::RuleCard>(QApplication::focusWidget())->rule().ruleId;
         kit::ScanReport report = *model.session().report();
         std::erase_if(report.rules, [&](const kit::RuleReport& rule) { return rule.ruleId == gone; });
         model.session().setReport(report);
       },
       {"Datos derivados de Xcode"}},
      // The row holding the focus waits out of view with its file.
      {"Desorden, the wheel turned down the large files", "clutter-large",
       [&] { return stopIn<design::FileRow>(window(), 0); }, "Windows 11.utm",
       [&] {
         auto* column = around<design::VirtualColumn>(QApplication::focusWidget());
         turnWheel(column, 10);
         QWidget* viewport = column->viewport();
         QWidget* focused = QApplication::focusWidget();
         ASSERT_TRUE(focused && viewport->isAncestorOf(focused)) << where(focused);
         EXPECT_FALSE(viewport->rect().intersects(QRect(focused->mapTo(viewport, QPoint()), focused->size())));
       },
       {}},
      {"Desorden, the large files shown by the focused file's kind", "clutter-large",
       [&] { return stopIn<design::FileRow>(window(), 4); }, "Xcode_16.4.xip",
       [&] {
         const QString path = around<design::FileRow>(QApplication::focusWidget())->file().path;
         for (const kit::LargeFile& file : model.clutter().large()->files)
           if (file.path == path) model.clutter().setKindFilter(file.kind);
       },
       {"Xcode_16.4.xip"}},
      // Its work under way in the switch's place, then the engine's new
      // list, without it: the item now in its place.
      {"Aligerar, a login item switched", "automation-lighten",
       [&] { return stopIn<automation::LoginSwitch>(window(), 0); }, "Discord", press(Qt::Key_Space),
       {"Discord: en curso", "X"}},
      {"Aligerar, an app ticked", "automation-lighten",
       [&] { return stopIn<automation::NamedCheckbox>(window(), 0); }, "GarageBand", press(Qt::Key_Space), {}},
      {"Copias, a restore point made", "automation-backups",
       [&] { return window().findChild<automation::BackupsView*>()->createNow(); }, "Crear ahora",
       press(Qt::Key_Space), {"Crear ahora: en curso", "Crear ahora"}},
      // The run's end makes the cards anew (the focus goes to the title over
      // them), then the finished page comes in.
      {"Velocidad, the jobs done under their cards", "speed-results",
       [&] { return stopIn<speed::TaskCard>(window(), 1); }, "Restablecer las vistas previas", prepare("speed-done"),
       {"Tareas completadas", "Tareas completadas"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    snapshotPage(QStringLiteral("_modules-reset")).prepare(model);
    snapshotPage(QString::fromLatin1(c.page)).prepare(model);
    settle();
    rest();
    QWidget* start = c.focus();
    ASSERT_TRUE(start);
    start->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(heard(start).name, c.from);
    FocusMoves moves;
    moves.setStep(c.name);
    design::testing::HeardFocus landed;
    c.change();
    settle();
    EXPECT_EQ(moves.faults(), std::vector<std::string>{});
    EXPECT_EQ(landed.landed(), c.landings);
    QWidget* rests = QApplication::focusWidget();
    EXPECT_TRUE(rests && rests->isVisible() && !heard(rests).name.isEmpty()) << where(rests);
  }
}

// Seeded walks of the whole window: keys where the focus is (Tab a few
// stops at a time, Shift+Tab, Space, Return, Home, End, the arrows,
// Ctrl+End, Ctrl+<digit>), boxes that ask answered either way, the wheel
// over the list the focus is in (else any list shown), and now and then
// another page in another state as the snapshot run shows it (where the
// focus goes while it is put there is not asked, only what follows). Every
// job is let end between two steps, so a seed walks the same way each time.
TEST_F(FocusWalk, EveryMoveOfTheFocusLandsOnSomethingNamed) {
  enum class Step { key, digit, wheel, page };
  const struct {
    Step step;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
    int weight;
  } steps[] = {
      {Step::key, Qt::Key_Tab, Qt::NoModifier, "Tab", 30},
      {Step::key, Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab", 8},
      {Step::key, Qt::Key_Space, Qt::NoModifier, "Space", 18},
      {Step::key, Qt::Key_Return, Qt::NoModifier, "Return", 8},
      {Step::key, Qt::Key_Home, Qt::NoModifier, "Home", 5},
      {Step::key, Qt::Key_End, Qt::NoModifier, "End", 5},
      {Step::key, Qt::Key_Down, Qt::NoModifier, "Down", 4},
      {Step::key, Qt::Key_Up, Qt::NoModifier, "Up", 3},
      {Step::key, Qt::Key_End, Qt::ControlModifier, "Ctrl+End", 2},
      {Step::digit, 0, Qt::ControlModifier, "Ctrl+", 5},
      {Step::wheel, 0, Qt::NoModifier, "the wheel", 4},
      {Step::page, 0, Qt::NoModifier, "the page", 2},
  };
  std::vector<int> weights;
  for (const auto& step : steps) weights.push_back(step.weight);
  std::vector<kit::Snapshot::Page> pages;
  for (kit::Snapshot::Page& page : kit::Snapshot::pages({}))
    if (!page.name.startsWith(QLatin1Char('_')) && !page.name.startsWith(QLatin1String("onboarding")) &&
        !page.name.startsWith(QLatin1String("menubar")) && page.name != QLatin1String("settings") &&
        !page.name.endsWith(QLatin1String("scanning")))  // a scan that never ends
      pages.push_back(page);

  FocusMoves moves;
  for (const unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    const auto among = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    for (int n = 0; n < 300; ++n) {
      const auto& step = steps[pick(random)];
      QWidget* at = QApplication::focusWidget();
      std::ostringstream told;
      told << "seed " << seed << ", step " << n << ": " << step.name;
      switch (step.step) {
        case Step::key:
        case Step::digit: {
          const int key = step.step == Step::digit ? Qt::Key_0 + among(0, 9) : step.key;
          if (step.step == Step::digit) told << char('0' + key - Qt::Key_0);
          told << " on " << heard(at) << " in " << kit::modules::title(rig.model().module()).toStdString();
          moves.setStep(told.str());
          // Tab goes on a few stops at a time, deeper into the page.
          const int times = key == Qt::Key_Tab ? among(1, 12) : 1;
          for (int t = 0; t < times; ++t) pressKey(window(), key, step.modifiers);
          answerBoxes(among(0, 2) > 0);
          break;
        }
        case Step::wheel: {
          QAbstractScrollArea* area = nullptr;
          for (QWidget* up = at; up && !area; up = up->parentWidget()) area = qobject_cast<QAbstractScrollArea*>(up);
          if (!area) {
            std::vector<QAbstractScrollArea*> shown;
            for (auto* a : window().findChildren<QAbstractScrollArea*>())
              if (a->isVisible()) shown.push_back(a);
            if (!shown.empty()) area = shown[std::size_t(among(0, int(shown.size()) - 1))];
          }
          const int notches = among(-6, 6);
          told << " " << notches << " over " << (area ? where(area) : std::string("nothing"));
          moves.setStep(told.str());
          if (area) turnWheel(area, notches);
          break;
        }
        case Step::page: {
          const kit::Snapshot::Page& page = pages[std::size_t(among(0, int(pages.size()) - 1))];
          told << " " << page.name.toStdString();
          moves.setStep(told.str());
          moves.setCounting(false);
          page.prepare(rig.model());
          settle();
          rest();
          moves.setCounting(true);
          break;
        }
      }
      rest();
    }
  }
  // Not far from what a walk of the window should find: as many moves as
  // it makes at the least.
  EXPECT_GT(moves.moves(), 1000);
  EXPECT_EQ(moves.faults(), std::vector<std::string>{}) << "of " << moves.moves() << " moves";
}

}  // namespace
}  // namespace sorvel::grab::focus_walk
