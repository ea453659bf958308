// The main window by keyboard alone, as a screen reader hears it: every
// module's page in the states the snapshot run shows (idle, results, done,
// each tab), at the window's default size and at its least, walked with Tab
// and Shift+Tab (the sidebar, the orb, then the page in the order it is
// seen); Tab from a start and from the end of the onboarding; the focus
// after a switch of modules, by Ctrl+<digit> or the arrows from a page and
// from the sidebar, and through every module's stages, never told on
// something without a name; every file a page lists shown in the file
// manager by keyboard; and Home and End in every list.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include "kit/apps/apps_session.h"
#include "kit/automation/linux/linux_app_workspace.h"
#include "kit/cleanup/cleanup_selection.h"
#include "kit/cleanup/cleanup_session.h"
#include "kit/clutter/clutter_session.h"
#include "kit/core/file_reveal.h"
#include "kit/devtools/snapshot_pages.h"
#include "kit/shell/app_model.h"
#include "kit/shell/page_stage.h"
#include "kit/speed/maintenance_session.h"
#include "ui/activity/recommendations_card.h"
#include "ui/apps/apps_results.h"
#include "ui/automation/game_mode_tab.h"
#include "ui/automation/lighten_tab.h"
#include "ui/automation/tweak_lists.h"
#include "ui/cleanup/cleanup_results.h"
#include "ui/cleanup/rule_details.h"
#include "ui/cloud/cloud_file_list.h"
#include "ui/cloud/provider_strip.h"
#include "ui/clutter/clutter_results.h"
#include "ui/design/adaptive_grid.h"
#include "ui/design/controls.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/segmented_pills.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/protection/protection_cards.h"
#include "ui/shell/confirmations.h"
#include "ui/shell/main_window.h"
#include "ui/shell/module_orb.h"
#include "ui/shell/module_page.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/window_chrome.h"
#include "ui/spacemap/node_list.h"
#include "ui/spacemap/space_map_results.h"
#include "ui/speed/speed_results.h"
#include "ui/speed/startup_section.h"
#include "ui/tools/tools_screen.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab::keyboard_walk {
namespace {

// Where a stop stands, for a failure's message.
std::string where(QWidget* widget) {
  QString path;
  for (QWidget* up = widget; up && !up->isWindow(); up = up->parentWidget())
    path = QString::fromLatin1(up->metaObject()->className()) + (path.isEmpty() ? QString() : QStringLiteral(" > ")) + path;
  return path.toStdString();
}

// What is wrong with a stop, or nothing: a reader must hear a name, and a
// button that shows only the verb of its action ("Quitar" beside
// "Spotify") must say what it acts on.
QString faultOf(const Heard& stop) {
  if (stop.name.trimmed().isEmpty()) return QStringLiteral("no name");
  static const QStringList bareVerbs{"Abrir",  "Analizar", "Añadir",   "Borrar",  "Deshacer", "Desinstalar",
                                     "Ejecutar", "Eliminar", "Limpiar", "Mostrar", "Quitar",   "Restaurar",
                                     "Revisar",  "Volver"};
  const bool button = stop.role == QAccessible::Button || stop.role == QAccessible::Link;
  if (button && bareVerbs.contains(stop.name.trimmed())) return QStringLiteral("a bare verb");
  return {};
}

// What `widget` shows of itself: a pill itself, not the room for its shadow.
QRect ownRect(QWidget* widget) {
  const auto* pill = qobject_cast<design::PillButton*>(widget);
  return pill ? pill->pillRect().toAlignedRect() : widget->rect();
}

// Whether `widget` stands wholly inside the view of every list or column
// that scrolls it.
bool wholeInItsViews(QWidget* widget) {
  const QRect own = ownRect(widget);
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(up);
    if (!area || !area->viewport()->isAncestorOf(widget)) continue;
    const QRect at = own.translated(widget->mapTo(area->viewport(), QPoint(0, 0)));
    if (!area->viewport()->rect().contains(at)) return false;
  }
  return true;
}

// Files can be shown in a file manager, whatever this machine has: every
// file row offers its magnifier. What each asks to show is noted.
struct ShownFiles : kit::FileRevealer {
  ShownFiles() { install(this); }
  ~ShownFiles() override { install(nullptr); }
  void reveal(const QString& path) override { shown << path; }
  QStringList shown;
};

const QString revealAction = QStringLiteral("Mostrar en Finder");

// Where `widget` stands in the window with every list or column around it
// scrolled back to its start: where it is on the page, wherever a walk has
// scrolled them (each scrolls a stop into view its own way, with or
// without room around it).
QRect placeInPage(QWidget* widget) {
  QRect place = ownRect(widget).translated(widget->mapTo(widget->window(), QPoint(0, 0)));
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(up); area && area->viewport()->isAncestorOf(widget))
      place.translate(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
  return place;
}

// The window's pixels where `widget` stands and a little around it (a card
// draws the ring of the control across it along its own edge, 12 px out).
QImage around(QWidget* widget) {
  const QRect at(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  return widget->window()->grab(at.adjusted(-16, -16, 16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// How many pixels of two pictures of one place differ by more than a trace.
int pixelsApart(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int apart = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (distance(a.pixelColor(x, y), b.pixelColor(x, y)) > 16) ++apart;
  return apart;
}

// Whether the keyboard focus on `control` is seen: the window around it
// looks other than with the focus taken away (`control` draws its ring, or
// the card it spans does). It is given back after.
bool focusSeen(QWidget* control) {
  const QImage with = around(control);
  control->clearFocus();
  const QImage without = around(control);
  control->setFocus(Qt::OtherFocusReason);
  return pixelsApart(with, without) >= 20;
}

// Every widget the keyboard focus goes to while it lives, as a screen
// reader hears it: Qt tells a reader of each change (on the offscreen
// platform, with no reader to listen, it is watched where Qt makes it).
class FocusTold {
 public:
  FocusTold() {
    watch_ = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget*, QWidget* now) {
      if (now) told_.push_back({heard(now), where(now)});
    });
  }
  ~FocusTold() { QObject::disconnect(watch_); }
  struct Told {
    Heard heard;
    std::string where;
    bool operator==(const Told&) const = default;
  };
  // Where the focus went without a name since the last call.
  std::vector<Told> unnamed() {
    std::vector<Told> found;
    for (const Told& t : told_)
      if (t.heard.name.trimmed().isEmpty()) found.push_back(t);
    told_.clear();
    return found;
  }

 private:
  QMetaObject::Connection watch_;
  std::vector<Told> told_;
};

std::ostream& operator<<(std::ostream& out, const FocusTold::Told& told) {
  return out << told.heard << " in " << told.where;
}

class KeyboardWalk : public ::testing::Test {
 protected:
  KeyboardWalk() {
    grab(window(), QStringLiteral("keyboard-walk"));
    QApplication::setActiveWindow(&window());
    settle();
  }
  shell::MainWindow& window() { return *rig.mainWindow(); }

  // Lets the page come to the stage its module is in (a finished job's
  // progress words stay a moment before its results).
  void pageSettles() {
    EXPECT_TRUE(waitFor([&] {
      shell::ModulePage* page = window().page();
      return page->shown() == kit::PageStage::stage(rig.model(), page->module());
    }));
    settle();
  }
  // What is wrong with `widget` as a reader hears it (`faultOf`); the orb's
  // label is the page's main step ("Analizar"), said on the page it acts on.
  QString faultAt(QWidget* widget) {
    if (widget && widget == window().orb() && !heard(widget).name.trimmed().isEmpty()) return {};
    return faultOf(heard(widget));
  }
  // Whether `widget` is the window's own (the sidebar or the orb), not the page's.
  bool windowsOwn(const QWidget* widget) {
    return widget == window().orb() || window().sidebar()->isAncestorOf(widget);
  }

  // The stops of Tab (`next`) or Shift+Tab from no control focused, once
  // round, each checked as it takes the focus: it says what it is, stands
  // whole in view and is seen to hold the focus. Their names and places in the window are read as
  // they take it (a list that makes its rows as they come into view shows
  // another item on a row's widget later, and scrolls).
  struct Walked {
    std::vector<QWidget*> stops;
    QStringList names;
    std::vector<QRect> places;
  };
  Walked walk(bool next) {
    window().setFocus(Qt::OtherFocusReason);
    Walked walked;
    QString first;
    for (int n = 0; n < 200; ++n) {
      pressKey(window(), next ? Qt::Key_Tab : Qt::Key_Backtab, next ? Qt::NoModifier : Qt::ShiftModifier);
      settle(1);
      QWidget* now = QApplication::focusWidget();
      if (!now || (!walked.stops.empty() && now == walked.stops.front() && heard(now).name == first)) break;
      walked.stops.push_back(now);
      walked.names << heard(now).name;
      walked.places.push_back(placeInPage(now));
      if (walked.stops.size() == 1) first = heard(now).name;
      if (const QString fault = faultAt(now); !fault.isEmpty())
        ADD_FAILURE() << "a stop with " << fault.toStdString() << ": " << heard(now) << " in " << where(now);
      EXPECT_TRUE(wholeInItsViews(now)) << heard(now) << " is not wholly in view, in " << where(now);
      // A text field shows its caret.
      if (!qobject_cast<QLineEdit*>(now)) {
        EXPECT_TRUE(focusSeen(now)) << heard(now) << " looks the same with the focus as without, in " << where(now);
      }
    }
    return walked;
  }
  // The stops of a walk inside the page, in the walk's order.
  Walked pageStops(const Walked& walked) {
    Walked page;
    for (std::size_t i = 0; i < walked.stops.size(); ++i) {
      if (windowsOwn(walked.stops[i])) continue;
      page.stops.push_back(walked.stops[i]);
      page.names << walked.names[int(i)];
      page.places.push_back(walked.places[i]);
    }
    return page;
  }
  // What Tab from no control focused reaches first: the sidebar's selected row, then
  // the orb when the page shows it and it can be pressed.
  std::vector<Heard> windowsStops() {
    const kit::Module module = rig.model().module();
    std::vector<Heard> stops{{QAccessible::PageTab, kit::modules::title(module)}};
    if (window().orb()->present() && window().orb()->isEnabled())
      stops.push_back({QAccessible::Button, window().orb()->text()});
    return stops;
  }

  ShownFiles files;
  GrabSetup setup;
  ShellRig rig{setup};
};

// Where Tab goes against the order the page is read in, or nothing: a stop
// that stands wholly above a stop before it on the page, within its width
// (the same column), or wholly left of it, beside it (a card or a column
// side by side with another), comes too late.
std::string outOfSeenOrder(const std::vector<QRect>& places, const QStringList& names) {
  for (std::size_t later = 0; later < places.size(); ++later)
    for (std::size_t before = 0; before < later; ++before) {
      const QRect& a = places[before];
      const QRect& b = places[later];
      const auto fault = [&](const char* how) {
        return '"' + names[int(later)].toStdString() + "\" stands " + how + " \"" + names[int(before)].toStdString() +
               "\" and comes after it";
      };
      if (b.bottom() < a.top() && b.left() <= a.right() && a.left() <= b.right()) return fault("above");
      if (b.right() < a.left() && b.top() <= a.bottom() && a.top() <= b.bottom()) return fault("left of");
    }
  return {};
}

// The snapshot run's page of that name.
kit::Snapshot::Page snapshotPage(const QString& name) {
  for (kit::Snapshot::Page& page : kit::Snapshot::pages({}))
    if (page.name == name) return page;
  ADD_FAILURE() << "no page " << name.toStdString();
  return {};
}

// Every stop of every page says what it is (a button named after its
// item), stands whole in view as it takes the focus, comes in the order the
// page is read (what stands above first, column by column, the left card
// before the right one), and Shift+Tab makes the same stops as Tab the
// other way round. Tab takes the sidebar first, then the orb, then the
// page. A page's scrolling column is no stop of its own where its controls
// are. Each change of page, stage or tab leaves the focus (where the walk
// before left it) on something named, and the walks tell a reader of
// nothing without a name on the way.
TEST_F(KeyboardWalk, EveryStopOfEveryPageSaysWhatItIs) {
  FocusTold told;
  for (const QSize size : {shell::MainWindow::defaultWindowSize, shell::MainWindow::minimumWindowSize}) {
    window().resize(size);
    for (const kit::Snapshot::Page& page : kit::Snapshot::pages({})) {
      if (page.name.startsWith(QLatin1String("onboarding-")) || page.name.startsWith(QLatin1String("menubar")))
        continue;
      page.prepare(rig.model());
      settle();
      if (page.name.startsWith(QLatin1Char('_'))) continue;
      pageSettles();
      SCOPED_TRACE(::testing::Message() << page.name.toStdString() << " at " << size.width() << "x" << size.height());
      // The snapshot run changes a page's records in ways no user can (results
      // emptied under their page): only where the focus lands is asked here;
      // its way through real changes of stage is the stages' walk's.
      told.unnamed();
      if (QWidget* landed = QApplication::focusWidget()) {
        EXPECT_TRUE(faultAt(landed).isEmpty()) << "the focus landed on " << heard(landed) << " in " << where(landed);
      }
      const Walked walked = walk(true);
      std::vector<Heard> first;
      for (QWidget* stop : walked.stops)
        if (windowsOwn(stop)) first.push_back(heard(stop));
      EXPECT_EQ(first, windowsStops());
      const Walked inPage = pageStops(walked);
      EXPECT_EQ(QStringList(walked.names.mid(int(first.size()))), inPage.names) << "the page's stops come last";
      EXPECT_EQ(outOfSeenOrder(inPage.places, inPage.names), "");
      const Walked back = walk(false);
      EXPECT_EQ(QStringList(back.names.rbegin(), back.names.rend()), walked.names);
      EXPECT_EQ(told.unnamed(), std::vector<FocusTold::Told>{}) << "while walking";
    }
  }
}

// The first shown widget of kind `T` inside `within` that `fits`.
template <class T>
QWidget* firstShown(QWidget* within, const std::function<bool(T*)>& fits = {}) {
  for (T* found : within->findChildren<T*>())
    if (found->isVisible() && (!fits || fits(found))) return found;
  return nullptr;
}

// The focus is seen where the keyboard brought it, not where a click did:
// after Tab into a page, a click on a control of each kind (which takes the
// focus) or beside them (the focus staying where Tab left it) leaves it
// unseen, and the next Tab shows it again.
TEST_F(KeyboardWalk, AfterAClickTheFocusIsNotShown) {
  const auto noTick = [](QAbstractButton* button) { return !qobject_cast<design::RoundCheckbox*>(button); };
  const struct {
    const char* page;
    const char* what;
    std::function<QWidget*(QWidget& window)> find;
  } clicks[] = {
      {"cleanup-results", "a tick",
       [](QWidget& w) { return firstShown<design::RoundCheckbox>(w.findChild<cleanup::RuleCard*>()); }},
      {"cleanup-results", "a card", [&](QWidget& w) { return firstShown<QAbstractButton>(w.findChild<cleanup::RuleCard*>(), noTick); }},
      {"cleanup-results", "beside the controls",
       [](QWidget& w) {
         return firstShown<QLabel>(static_cast<shell::MainWindow&>(w).page(), [](QLabel* text) {
           for (QWidget* up = text; up; up = up->parentWidget())
             if (qobject_cast<QAbstractButton*>(up)) return false;
           return true;
         });
       }},
      {"apps-results", "a row", [&](QWidget& w) { return firstShown<QAbstractButton>(w.findChild<apps::AppRow*>(), noTick); }},
      {"clutter-large", "a pill", [](QWidget& w) { return firstShown<design::SegmentedPill>(&w); }},
      {"clutter-large", "a chip", [](QWidget& w) { return firstShown<clutter::Chip>(&w); }},
      {"cloud-results", "a card", [](QWidget& w) { return firstShown<cloud::ProviderCard>(&w); }},
      {"protection-results", "a link",
       [](QWidget& w) {
         return firstShown<design::LinkButton>(&w, [](design::LinkButton* link) { return link->text() == "Mostrar"; });
       }},
      {"protection-results", "the sidebar",
       [](QWidget& w) { return static_cast<shell::MainWindow&>(w).sidebar()->row(kit::Module::apps); }},
  };
  for (const auto& [page, what, find] : clicks) {
    SCOPED_TRACE(::testing::Message() << page << ", " << what);
    snapshotPage(QString::fromLatin1(page)).prepare(rig.model());
    settle();
    pageSettles();
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    for (int n = 0; n < 4; ++n) pressKey(window(), Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    ASSERT_TRUE(focusSeen(QApplication::focusWidget())) << where(QApplication::focusWidget());
    QWidget* target = find(window());
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    settle();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_FALSE(focusSeen(focused)) << heard(focused) << " in " << where(focused);
    pressKey(window(), Qt::Key_Tab);
    EXPECT_TRUE(focusSeen(QApplication::focusWidget())) << where(QApplication::focusWidget());
  }
}

// From a control of one page Ctrl+<digit> or Down shows another module, and
// the focus goes on to that page: its first control, else its title, never
// a container without a name. A click on a row of the sidebar leaves the
// focus on that row, and from there the arrows and the keys move it with
// the chosen row, which says the module. From the orb the arrows choose the
// module too; where the new module has no orb the focus goes to its page.
TEST_F(KeyboardWalk, AfterASwitchOfModulesTheFocusIsOnSomethingNamed) {
  using M = kit::Module;
  rig.model().setModule(M::tools);
  settle();
  const std::vector<QWidget*> toolsStops = pageStops(walk(true)).stops;
  ASSERT_FALSE(toolsStops.empty());
  toolsStops.front()->setFocus(Qt::TabFocusReason);
  // The switches in turn, each from where the one before left the focus.
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    M module;
    Heard landing;  // where the focus lands, as a reader hears it
  } steps[] = {
      {Qt::Key_1, Qt::ControlModifier, M::tuneup, {QAccessible::StaticText, kit::modules::title(M::tuneup)}},
      {Qt::Key_Down, Qt::NoModifier, M::cleanup, {QAccessible::StaticText, kit::modules::title(M::cleanup)}},
      {Qt::Key_0, Qt::ControlModifier, M::tools, {QAccessible::EditableText, QStringLiteral("Buscar")}},
      {Qt::Key_5, Qt::ControlModifier, M::automation, {QAccessible::StaticText, kit::modules::title(M::automation)}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(kit::modules::title(step.module).toStdString());
    QWidget* before = QApplication::focusWidget();
    ASSERT_TRUE(before && window().page()->isAncestorOf(before)) << where(before);
    pressKey(window(), step.key, step.modifiers);
    settle();
    ASSERT_EQ(rig.model().module(), step.module);
    QWidget* now = QApplication::focusWidget();
    EXPECT_TRUE(now && window().page()->isAncestorOf(now)) << where(now);
    EXPECT_EQ(heard(now), step.landing) << where(now);
  }

  // A row clicked: the focus is on it, and Down, Ctrl+3 and Up move it
  // with the choice.
  QTest::mouseClick(window().sidebar()->row(M::apps), Qt::LeftButton);
  settle();
  ASSERT_EQ(rig.model().module(), M::apps);
  EXPECT_EQ(QApplication::focusWidget(), window().sidebar()->row(M::apps));
  EXPECT_EQ(heard(QApplication::focusWidget()), (Heard{QAccessible::PageTab, kit::modules::title(M::apps)}));
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    M module;
  } moves[] = {{Qt::Key_Down, Qt::NoModifier, M::clutter},
               {Qt::Key_3, Qt::ControlModifier, M::protection},
               {Qt::Key_Up, Qt::NoModifier, M::cleanup}};
  for (const auto& [key, modifiers, module] : moves) {
    SCOPED_TRACE(kit::modules::title(module).toStdString());
    pressKey(window(), key, modifiers);
    settle();
    ASSERT_EQ(rig.model().module(), module);
    EXPECT_EQ(QApplication::focusWidget(), window().sidebar()->row(module));
    EXPECT_EQ(heard(QApplication::focusWidget()), (Heard{QAccessible::PageTab, kit::modules::title(module)}));
  }
  // Left and Right leave it where it is; Tab goes on to the page's orb.
  pressKey(window(), Qt::Key_Left);
  pressKey(window(), Qt::Key_Right);
  EXPECT_EQ(rig.model().module(), M::cleanup);
  EXPECT_EQ(QApplication::focusWidget(), window().sidebar()->row(M::cleanup));
  pressKey(window(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window().orb());
  // From the orb Down chooses the next module, the orb keeping the focus;
  // a module without an orb takes it on its page.
  pressKey(window(), Qt::Key_Down);
  EXPECT_EQ(rig.model().module(), M::protection);
  EXPECT_EQ(QApplication::focusWidget(), window().orb());
  pressKey(window(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(heard(QApplication::focusWidget()), (Heard{QAccessible::EditableText, QStringLiteral("Buscar")}));
}

// The window opens with no control holding the focus, and the end of the
// onboarding (its last card's button pressed with Space) leaves none
// holding it, hidden or not. From there, on every module's first page, Tab
// takes the sidebar's selected row, then the orb, then the page's controls,
// and Shift+Tab makes the same stops the other way round.
TEST_F(KeyboardWalk, FromAStartAndFromTheOnboardingsEndTabTakesTheSidebarThenTheOrb) {
  EXPECT_TRUE(shell::NoInitialFocus::noControlFocused(&window()))
      << "at the start, " << where(QApplication::focusWidget());
  // Every card's button goes on.
  rig.permissions().fullDiskAccess = true;
  rig.model().permissions().refresh();
  for (const bool afterOnboarding : {false, true}) {
    for (const kit::Module module : kit::modules::allCases) {
      SCOPED_TRACE(::testing::Message() << (afterOnboarding ? "after the onboarding on " : "from a start on ")
                                        << kit::modules::title(module).toStdString());
      rig.model().setModule(module);
      settle();
      pageSettles();
      // As the window opens (before its first-run onboarding): on the window itself.
      window().setFocus(Qt::OtherFocusReason);
      if (afterOnboarding) {
        rig.model().restartPermissionFlow();
        settle();
        for (int card = 0; card < 8 && rig.model().onboarding(); ++card) {
          QWidget* primary = window().onboarding()->card()->primaryButton();
          for (int n = 0; n < 8 && QApplication::focusWidget() != primary; ++n) pressKey(window(), Qt::Key_Tab);
          ASSERT_EQ(QApplication::focusWidget(), primary);
          QTest::keyClick(primary, Qt::Key_Space);
          // As the card goes, before anything else runs: not on its hidden button.
          if (!rig.model().onboarding()) {
            EXPECT_TRUE(shell::NoInitialFocus::noControlFocused(&window()))
                << "left on " << heard(QApplication::focusWidget()) << " in " << where(QApplication::focusWidget());
          }
          settle();
        }
        ASSERT_FALSE(rig.model().onboarding());
        EXPECT_TRUE(shell::NoInitialFocus::noControlFocused(&window()));
      }
      const Walked walked = walk(true);
      ASSERT_GE(walked.stops.size(), windowsStops().size());
      std::vector<Heard> first;
      for (std::size_t i = 0; i < windowsStops().size(); ++i) first.push_back(heard(walked.stops[i]));
      EXPECT_EQ(first, windowsStops());
      EXPECT_EQ(pageStops(walked).stops.size(), walked.stops.size() - first.size());
      const Walked back = walk(false);
      EXPECT_EQ(QStringList(back.names.rbegin(), back.names.rend()), walked.names);
    }
  }
}

// The canned answer of the engine's `subcommand`, from its results file.
QByteArray canned(const char* file) {
  QFile answer(QStringLiteral(SORVEL_RESULTS "/") + QLatin1String(file) + QStringLiteral(".json"));
  EXPECT_TRUE(answer.open(QIODevice::ReadOnly)) << file;
  return answer.readAll();
}

// Every module's page through its stages, its orb pressed by Return where
// a keyboard user stands in the page (its first control) and by Space on
// the orb itself: whatever comes and goes under the focus (the results
// replacing the progress words, the orb turning disabled), a reader is told
// of the focus only on something with a name, and it rests on one.
TEST_F(KeyboardWalk, ThroughEveryModulesStagesTheFocusIsOnSomethingNamed) {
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
  kit::AppModel& model = rig.model();
  using M = kit::Module;
  struct Step {
    const char* orb;
    std::function<void()> choose = {};  // what the user picks first
  };
  const struct {
    M module;
    std::vector<Step> steps;
  } runs[] = {
      {M::tuneup, {{"Analizar"}, {"Limpiar"}, {"Hecho"}}},
      {M::protection, {{"Analizar"}, {"Revisar"}}},
      {M::speed, {{"Analizar"}}},
      {M::automation, {{"Analizar"}, {"Aplicar"}, {"Hecho"}}},
      {M::apps,
       {{"Analizar"},
        {"Desinstalar", [&] { model.apps().toggle(model.apps().report()->apps.front()); }},
        {"Hecho"}}},
      {M::clutter,
       {{"Analizar"}, {"A la Papelera", [&] { model.clutter().toggle(model.clutter().large()->files.front().path); }},
        {"Hecho"}}},
      {M::spacemap, {{"Analizar"}}},
      {M::cloud, {{"Analizar"}}},
  };
  FocusTold told;
  for (const bool onOrb : {false, true}) {
    snapshotPage(QStringLiteral("_modules-reset")).prepare(model);
    model.maintenance().reset();
    for (const auto& run : runs) {
      SCOPED_TRACE(::testing::Message() << kit::modules::title(run.module).toStdString()
                                        << (onOrb ? ", Space on the orb" : ", Return in the page"));
      model.setModule(run.module);
      settle();
      pageSettles();
      told.unnamed();
      for (const Step& step : run.steps) {
        SCOPED_TRACE(step.orb);
        if (step.choose) step.choose();
        settle();
        ASSERT_EQ(window().orb()->text(), QString::fromUtf8(step.orb));
        ASSERT_TRUE(window().orb()->isEnabled());
        QWidget* place = design::arrivalPlace(window().page());
        if (onOrb || !place || !design::takesTab(place)) place = window().orb();
        place->setFocus(Qt::TabFocusReason);
        told.unnamed();
        pressKey(window(), onOrb ? Qt::Key_Space : Qt::Key_Return);
        if (QMessageBox* box = window().confirmations()->shown()) {
          for (QAbstractButton* button : box->buttons())
            if (button->text() == QString::fromUtf8(step.orb)) button->click();
          settle();
          // The window manager makes the window active again once the box is gone.
          QApplication::setActiveWindow(&window());
          settle();
        }
        ASSERT_TRUE(waitFor([&] { return kit::PageStage::stage(model, run.module) != kit::StagePhase::busy; }));
        pageSettles();
        EXPECT_EQ(told.unnamed(), std::vector<FocusTold::Told>{});
        QWidget* rests = QApplication::focusWidget();
        EXPECT_TRUE(rests && faultAt(rests).isEmpty())
            << "the focus rests on " << heard(rests) << " in " << where(rests) << "; the window's focus "
            << where(window().focusWidget()) << ", active " << (QApplication::activeWindow() == &window());
      }
    }
  }
}

// A page's first control is the first one seen: after a switch of modules
// the focus is on Automatización's pills above the tab's content (as on
// Desorden's), not on the content's first control.
TEST_F(KeyboardWalk, AfterASwitchTheFocusIsOnTheFirstControlSeen) {
  const struct {
    const char* page;
    int digit;
    const char* landing;
  } cases[] = {
      {"automation-recommended", Qt::Key_5, "Recomendados (3)"},
      {"automation-settings", Qt::Key_5, "Recomendados (3)"},
      {"automation-backups", Qt::Key_5, "Recomendados (3)"},
      {"clutter-large", Qt::Key_7, "Grandes y antiguos (7)"},
  };
  for (const auto& [name, digit, landing] : cases) {
    SCOPED_TRACE(name);
    snapshotPage(QString::fromLatin1(name)).prepare(rig.model());
    settle();
    rig.model().setModule(kit::Module::tools);
    settle();
    const std::vector<QWidget*> toolsStops = pageStops(walk(true)).stops;
    ASSERT_FALSE(toolsStops.empty());
    toolsStops.front()->setFocus(Qt::TabFocusReason);
    pressKey(window(), digit, Qt::ControlModifier);
    settle();
    QWidget* now = QApplication::focusWidget();
    EXPECT_EQ(heard(now), (Heard{QAccessible::Button, QString::fromLatin1(landing)})) << where(now);
  }
}

// Every file a page lists is shown in the file manager by keyboard alone.
// On Desorden's large files and Nube's files each row's magnifier is the
// stop after its tick, named after its file, and Space, Return or Enter on
// it shows that file, the focus staying there: Return is not left to the
// window, whose action orb would move the ticked files to the Trash. A
// cleanup item's row opens its menu by the menu key or Shift+F10 on its
// tick, "Mostrar en Finder" chosen, and Return shows the item; the
// window's own menu stays closed.
TEST_F(KeyboardWalk, EveryFileIsShownByKeyboard) {
  const QString prefix = revealAction + QLatin1Char(' ');
  for (const char* name : {"clutter-large", "cloud-results"}) {
    SCOPED_TRACE(name);
    snapshotPage(QString::fromLatin1(name)).prepare(rig.model());
    settle();
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    const QStringList started = setup.started();
    QString before;
    QStringList revealed;
    for (int n = 0; n < 200; ++n) {
      pressKey(window(), Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      ASSERT_TRUE(now);
      const QString heardName = heard(now).name;
      if (revealed.contains(heardName)) break;
      if (heardName.startsWith(prefix)) {
        const QString file = heardName.mid(prefix.size());
        EXPECT_EQ(before, file) << "the magnifier of " << file.toStdString() << " does not follow its tick";
        for (const int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
          files.shown.clear();
          pressKey(window(), key);
          ASSERT_EQ(files.shown.size(), 1) << file.toStdString() << " by key " << key;
          EXPECT_EQ(QFileInfo(files.shown.front()).fileName(), file);
          EXPECT_EQ(QApplication::focusWidget(), now);
        }
        revealed << heardName;
      }
      before = heardName;
    }
    EXPECT_GE(revealed.size(), 4);
    EXPECT_EQ(setup.started(), started) << "a key started the page's action";
  }

  snapshotPage(QStringLiteral("cleanup-results")).prepare(rig.model());
  settle();
  QMenu* windowMenu = window().sidebar()->headerMenu();
  ASSERT_TRUE(windowMenu);
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  cleanup::ItemRow* row = nullptr;
  for (int n = 0; n < 100 && !row; ++n) {
    pressKey(window(), Qt::Key_Tab);
    row = QApplication::focusWidget() ? qobject_cast<cleanup::ItemRow*>(QApplication::focusWidget()->parentWidget())
                                      : nullptr;
  }
  ASSERT_TRUE(row) << "Tab reaches no item of the rule shown";
  // A key goes where Qt sends it: to the menu that is open, else to the
  // focus.
  const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick(popup ? popup : QApplication::focusWidget(), Qt::Key(key), modifiers);
    settle();
  };
  const struct {
    const char* way;
    std::function<void()> ask;
  } ways[] = {
      {"menu key", [&] { press(Qt::Key_Menu); }},
      {"Shift+F10", [&] { press(Qt::Key_F10, Qt::ShiftModifier); }},
      // X11 asks what holds the focus for its menu, then sends the key.
      {"menu key on X11",
       [&] {
         QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
         QApplication::sendEvent(QApplication::focusWidget(), &request);
         press(Qt::Key_Menu);
       }},
  };
  for (const auto& [way, ask] : ways) {
    SCOPED_TRACE(way);
    files.shown.clear();
    ask();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "no menu opened";
    EXPECT_NE(menu, windowMenu);
    EXPECT_FALSE(windowMenu->isVisible());
    ASSERT_TRUE(menu->activeAction());
    EXPECT_EQ(menu->activeAction()->text(), revealAction);
    press(Qt::Key_Return);
    EXPECT_EQ(files.shown, QStringList{row->item().path});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
}

// The scrolled area that holds `row`, else none.
QWidget* scrolledAround(QWidget* row) {
  for (QWidget* up = row ? row->parentWidget() : nullptr; up; up = up->parentWidget())
    if (qobject_cast<QAbstractScrollArea*>(up)) return up;
  return nullptr;
}

// The list of a page of the window, found by the kind of view that shows it.
template <class View>
QWidget* columnOf(QWidget& window) {
  auto* view = window.findChild<View*>();
  return view ? view->column() : nullptr;
}

// The card of a page of the window that holds a list, found by its kind.
template <class Card>
QWidget* cardOf(QWidget& window) {
  return window.findChild<Card*>();
}

// Every list of every page, the keyboard part way down it (Tab walked into
// it from no focus, then two stops further): Home and Ctrl+Home take the
// focus to its first row, End and Ctrl+End to its last, to the control Tab
// enters that row at, named after its item and wholly in view, in one move.
TEST_F(KeyboardWalk, HomeAndEndGoToTheEndsOfEveryList) {
  // The Trash reviewed: forty things in it.
  const auto trashToReview = [](kit::AppModel& model) {
    kit::CleanupSession& session = model.session();
    kit::ScanReport report = *session.report();
    for (kit::RuleReport& rule : report.rules) {
      if (rule.ruleId != QLatin1String("trash.user")) continue;
      rule.blocked.reset();
      rule.items.clear();
      for (int i = 1; i <= 40; ++i) {
        const QString name = QStringLiteral("documento-%1.pdf").arg(i, 2, 10, QLatin1Char('0'));
        rule.items.push_back({QStringLiteral("/home/marta/.local/share/Trash/files/") + name, name, 1'000'000, 1,
                              false, std::nullopt});
        rule.bytes += 1'000'000;
      }
      rule.itemCount = 40;
    }
    session.setReport(report);
    session.setSelection(kit::CleanupSelection(report));
    session.setFocusedRuleID(QStringLiteral("trash.user"));
  };
  const auto ruleItems = [](QWidget& window) -> QWidget* {
    auto* panel = window.findChild<cleanup::RuleDetailPanel*>();
    return panel && !panel->rows().empty() ? scrolledAround(panel->rows().front()) : nullptr;
  };
  // Twelve applications of the user's run, for game mode to list once it
  // has looked at what runs.
  constexpr int running = 12;
  kit::testing::OwnMachine& machine = rig.machine();
  for (int i = 1; i <= running; ++i) {
    const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    machine.entry(QStringLiteral("org.example.App") + n + QStringLiteral(".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Aplicación " + n.toUtf8() + "\nExec=app" + n.toUtf8() + "\n");
    machine.process(5000 + i, 1, kit::testing::FakeProc::me, "/user.slice/session-2.scope",
                    machine.program(QStringLiteral("app") + n));
  }
  {
    kit::LinuxAppWorkspace desktop(machine.options());
    ASSERT_TRUE(waitFor([&] { return desktop.runningApps().size() == running; }));
  }
  const auto appsToClose = [](QWidget& window) -> QWidget* {
    auto* tab = window.findChild<automation::GameModeTab*>();
    if (!tab || !waitFor([&] { return tab->listedApps().size() == running; })) return nullptr;
    settle();
    return tab->appsGrid();
  };
  const struct {
    const char* page;
    const char* list;
    std::function<void(kit::AppModel&)> more;
    std::function<QWidget*(QWidget&)> find;
    const char* first;
    const char* last;
  } lists[] = {
      {"cleanup-results", "Limpieza's items", {}, ruleItems, "com.spotify.client", "pip"},
      {"cleanup-results", "the Trash", trashToReview, ruleItems, "documento-01.pdf", "documento-40.pdf"},
      {"protection-results", "the login items", {},
       [](QWidget& window) -> QWidget* {
         auto* card = window.findChild<protection::StartupCard*>();
         return card && !card->rows().isEmpty() ? card->rows().front()->parentWidget() : nullptr;
       },
       "Quitar com.weknow.updater", "Quitar OldSync"},
      {"speed-results", "the login items", {},
       [](QWidget& window) -> QWidget* {
         auto* section = window.findChild<speed::StartupSection*>();
         return section && !section->rows().isEmpty() ? section->rows().front()->parentWidget() : nullptr;
       },
       "Quitar Google Chrome", "Quitar zoom.us"},
      {"apps-results", "the apps", {}, columnOf<apps::AppsResults>, "Final Cut Pro",
       "Safari, Viene con macOS, 20,0 MB"},
      {"clutter-large", "the large files", {}, columnOf<clutter::LargeList>, "Windows 11.utm",
       "Podcast episodio 12.wav"},
      {"clutter-duplicates", "the copies", {}, columnOf<clutter::DuplicateList>,
       "/Users/marta/Movies/Viaje Japón.mp4", "/Users/marta/Pictures/Wallpapers/aurora.heic"},
      {"cloud-results", "the files", {}, columnOf<cloud::CloudFileList>, "Boda Lucía y Pablo.mov",
       "Facturas 2023.pdf"},
      {"automation-recommended", "the tweaks", {}, columnOf<automation::RecommendedList>,
       "Ver las extensiones de archivo", "Sin anuncios personalizados de Apple"},
      {"automation-settings", "the tweaks", {}, columnOf<automation::SettingsList>,
       "Minimizar con escala", "Sin ofrecer discos nuevos a Time Machine"},
      {"spacemap-results", "the folder's children", {},
       [](QWidget& window) -> QWidget* {
         auto* list = window.findChild<spacemap::NodeList*>();
         return list && !list->rows().isEmpty() ? scrolledAround(list->rows().front()) : nullptr;
       },
       "Movies", "Developer"},
      {"tools", "the tools", {},
       [](QWidget& window) -> QWidget* {
         auto* screen = window.findChild<tools::ToolsScreen*>();
         return screen ? screen->grid() : nullptr;
       },
       "Quitar Modo limpieza de pantalla de favoritas", "Añadir Reindexar Spotlight a favoritas"},
      {"automation-gamemode", "the applications to close", {}, appsToClose, "Aplicación 01", "Aplicación 12"},
      {"automation-lighten", "the login items", {},
       [](QWidget& window) -> QWidget* {
         auto* tab = window.findChild<automation::LightenTab*>();
         return tab ? tab->startupCard() : nullptr;
       },
       "Discord", "Steam"},
      {"automation-lighten", "the optional apps", {},
       [](QWidget& window) -> QWidget* {
         auto* tab = window.findChild<automation::LightenTab*>();
         return tab ? tab->appsCard() : nullptr;
       },
       "GarageBand", "Volver a instalar Keynote"},
      {"activity", "the recommendations", {}, cardOf<activity::RecommendationsCard>,
       "4 cosas que revisar en Protección", "Da acceso total al disco"},
      {"apps-results", "the app's leftovers", {},
       [](QWidget& window) -> QWidget* {
         auto* results = window.findChild<apps::AppsResults*>();
         return results && results->detail() ? results->detail()->findChild<QAbstractScrollArea*>() : nullptr;
       },
       "/Users/marta/Library/Caches/com.spotify.client", "/Users/marta/Library/Preferences/com.spotify.client.plist"},
      {"speed-results", "the jobs", {},
       [](QWidget& window) -> QWidget* {
         auto* results = window.findChild<speed::SpeedResults*>();
         return results && !results->cards().empty() ? results->cards().front()->parentWidget() : nullptr;
       },
       "Vaciar la caché DNS", "Reindexar Spotlight"},
      {"protection-results", "the defences", {}, cardOf<protection::DefensesCard>,
       "Abrir Ajustes Cortafuegos", "Abrir Ajustes Cortafuegos"},
      {"protection-results", "the apps", {}, cardOf<protection::AppsCard>,
       "Mostrar Video Converter Free", "Mostrar Herramienta Casera"},
      {"protection-results", "the permissions", {}, cardOf<protection::PermissionsCard>,
       "Revisar Automatización", "Revisar Grabación de pantalla"},
  };
  window().resize(shell::MainWindow::minimumWindowSize);
  for (const auto& c : lists) {
    SCOPED_TRACE(::testing::Message() << c.page << ", " << c.list);
    snapshotPage(QString::fromLatin1(c.page)).prepare(rig.model());
    if (c.more) c.more(rig.model());
    settle();
    QWidget* list = c.find(window());
    ASSERT_TRUE(list);
    const auto inList = [&] {
      QWidget* now = QApplication::focusWidget();
      return now && list->isAncestorOf(now);
    };
    const auto toTheMiddle = [&] {
      if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
      for (int n = 0; n < 200 && !inList(); ++n) pressKey(window(), Qt::Key_Tab);
      ASSERT_TRUE(inList()) << "Tab never reaches the list";
      for (int n = 0; n < 2; ++n) {
        pressKey(window(), Qt::Key_Tab);
        if (inList()) continue;
        pressKey(window(), Qt::Key_Backtab, Qt::ShiftModifier);
        break;
      }
      settle(1);
    };
    const struct {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      QString landing;
    } keys[] = {{Qt::Key_Home, Qt::NoModifier, QString::fromUtf8(c.first)},
                {Qt::Key_End, Qt::NoModifier, QString::fromUtf8(c.last)},
                {Qt::Key_Home, Qt::ControlModifier, QString::fromUtf8(c.first)},
                {Qt::Key_End, Qt::ControlModifier, QString::fromUtf8(c.last)}};
    for (const auto& [key, modifiers, landing] : keys) {
      SCOPED_TRACE(::testing::Message() << (modifiers == Qt::ControlModifier ? "Ctrl+" : "")
                                        << (key == Qt::Key_Home ? "Home" : "End"));
      toTheMiddle();
      ASSERT_TRUE(inList());
      const QString middle = heard(QApplication::focusWidget()).name;
      design::testing::HeardFocus moves;
      pressKey(window(), key, modifiers);
      settle(1);
      QWidget* now = QApplication::focusWidget();
      ASSERT_TRUE(inList()) << where(now);
      EXPECT_EQ(heard(now).name, landing) << where(now);
      EXPECT_TRUE(wholeInItsViews(now)) << heard(now) << " is not wholly in view";
      EXPECT_EQ(moves.landed(), middle == landing ? QStringList() : QStringList{landing});
    }
  }
}

}  // namespace
}  // namespace sorvel::grab::keyboard_walk
