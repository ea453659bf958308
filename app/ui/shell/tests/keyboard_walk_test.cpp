// The main window by keyboard alone, as a screen reader hears it: every
// module's page in the states the snapshot run shows (idle, results, done,
// each tab), at the window's default size and at its least, walked with Tab
// and Shift+Tab; and the focus after a switch of modules, by Ctrl+<digit>
// or the arrows from a page and from the sidebar.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <ostream>

#include "kit/devtools/snapshot_pages.h"
#include "kit/shell/app_model.h"
#include "ui/design/controls.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sidebar.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab::keyboard_walk {
namespace {

// What a reader says of the widget holding the focus: its role and name.
struct Stop {
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  bool operator==(const Stop&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Stop& stop) {
  return out << "role " << stop.role << " \"" << stop.name.toStdString() << '"';
}

Stop heard(QWidget* widget) {
  QAccessibleInterface* face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  return face ? Stop{face->role(), face->text(QAccessible::Name)} : Stop{};
}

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
QString faultOf(const Stop& stop) {
  if (stop.name.trimmed().isEmpty()) return QStringLiteral("no name");
  static const QStringList bareVerbs{"Abrir",  "Analizar", "Añadir",   "Borrar",  "Deshacer", "Desinstalar",
                                     "Ejecutar", "Eliminar", "Limpiar", "Mostrar", "Quitar",   "Restaurar",
                                     "Revisar",  "Volver"};
  const bool button = stop.role == QAccessible::Button || stop.role == QAccessible::Link;
  if (button && bareVerbs.contains(stop.name.trimmed())) return QStringLiteral("a bare verb");
  return {};
}

// Whether `widget` (a pill: the pill itself, not the room for its shadow)
// stands wholly inside the view of every list or column that scrolls it.
bool wholeInItsViews(QWidget* widget) {
  const auto* pill = qobject_cast<design::PillButton*>(widget);
  const QRect own = pill ? pill->pillRect().toAlignedRect() : widget->rect();
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(up);
    if (!area || !area->viewport()->isAncestorOf(widget)) continue;
    const QRect at = own.translated(widget->mapTo(area->viewport(), QPoint(0, 0)));
    if (!area->viewport()->rect().contains(at)) return false;
  }
  return true;
}

class KeyboardWalk : public ::testing::Test {
 protected:
  KeyboardWalk() {
    grab(window(), QStringLiteral("keyboard-walk"));
    QApplication::setActiveWindow(&window());
    settle();
  }
  shell::MainWindow& window() { return *rig.mainWindow(); }

  // The stops of Tab (`next`) or Shift+Tab from no focus at all, once
  // round, each checked as it takes the focus: it says what it is and
  // stands whole in view. Their names are read as they take it (a list
  // that makes its rows as they come into view shows another item on a
  // row's widget later).
  struct Walked {
    std::vector<QWidget*> stops;
    QStringList names;
  };
  Walked walk(bool next) {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    Walked walked;
    QString first;
    for (int n = 0; n < 200; ++n) {
      pressKey(window(), next ? Qt::Key_Tab : Qt::Key_Backtab, next ? Qt::NoModifier : Qt::ShiftModifier);
      settle(1);
      QWidget* now = QApplication::focusWidget();
      if (!now || (!walked.stops.empty() && now == walked.stops.front() && heard(now).name == first)) break;
      walked.stops.push_back(now);
      walked.names << heard(now).name;
      if (walked.stops.size() == 1) first = heard(now).name;
      if (const QString fault = faultOf(heard(now)); !fault.isEmpty())
        ADD_FAILURE() << "a stop with " << fault.toStdString() << ": " << heard(now) << " in " << where(now);
      EXPECT_TRUE(wholeInItsViews(now)) << heard(now) << " is not wholly in view, in " << where(now);
    }
    return walked;
  }

  GrabSetup setup;
  ShellRig rig{setup};
};

// Every stop of every page says what it is (a button named after its
// item), stands whole in view as it takes the focus, and Shift+Tab makes
// the same stops as Tab the other way round. A page's scrolling column is
// no stop of its own where its controls are. Each change of page, stage or
// tab leaves the focus (where the walk before left it) on something named.
TEST_F(KeyboardWalk, EveryStopOfEveryPageSaysWhatItIs) {
  for (const QSize size : {shell::MainWindow::defaultWindowSize, shell::MainWindow::minimumWindowSize}) {
    window().resize(size);
    for (const kit::Snapshot::Page& page : kit::Snapshot::pages({})) {
      if (page.name.startsWith(QLatin1String("onboarding-")) || page.name.startsWith(QLatin1String("menubar")))
        continue;
      page.prepare(rig.model());
      settle();
      if (page.name.startsWith(QLatin1Char('_'))) continue;
      SCOPED_TRACE(::testing::Message() << page.name.toStdString() << " at " << size.width() << "x" << size.height());
      // The change from the page before (another module, stage or tab, the
      // focus left where the walk before ended) leaves it on something named.
      if (QWidget* landed = QApplication::focusWidget()) {
        EXPECT_TRUE(faultOf(heard(landed)).isEmpty()) << "the focus landed on " << heard(landed) << " in " << where(landed);
      }
      const QStringList forward = walk(true).names;
      const QStringList backward = walk(false).names;
      EXPECT_EQ(QStringList(backward.rbegin(), backward.rend()), forward);
    }
  }
}

// From a control of one page Ctrl+<digit> or Down shows another module, and
// the focus goes on to that page: its first control, else its title, never
// a container without a name. From the sidebar's focus (a click there) the
// arrows and the keys move it with the chosen row, which says the module.
TEST_F(KeyboardWalk, AfterASwitchOfModulesTheFocusIsOnSomethingNamed) {
  using M = kit::Module;
  rig.model().setModule(M::tools);
  settle();
  const std::vector<QWidget*> toolsStops = walk(true).stops;
  ASSERT_FALSE(toolsStops.empty());
  toolsStops.front()->setFocus(Qt::TabFocusReason);
  // The switches in turn, each from where the one before left the focus.
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    M module;
    Stop landing;  // where the focus lands, as a reader hears it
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

  // The sidebar clicked: the focus is on the chosen row, and Down, Ctrl+3
  // and Up move it with the choice.
  window().sidebar()->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(heard(QApplication::focusWidget()), (Stop{QAccessible::PageTab, kit::modules::title(M::automation)}));
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    M module;
  } moves[] = {{Qt::Key_Down, Qt::NoModifier, M::apps},
               {Qt::Key_3, Qt::ControlModifier, M::protection},
               {Qt::Key_Up, Qt::NoModifier, M::cleanup}};
  for (const auto& [key, modifiers, module] : moves) {
    SCOPED_TRACE(kit::modules::title(module).toStdString());
    pressKey(window(), key, modifiers);
    settle();
    ASSERT_EQ(rig.model().module(), module);
    EXPECT_EQ(QApplication::focusWidget(), window().sidebar()->row(module));
    EXPECT_EQ(heard(QApplication::focusWidget()), (Stop{QAccessible::PageTab, kit::modules::title(module)}));
  }
  // Left and Right leave it where it is; Tab goes on to the page.
  pressKey(window(), Qt::Key_Left);
  pressKey(window(), Qt::Key_Right);
  EXPECT_EQ(rig.model().module(), M::cleanup);
  EXPECT_EQ(QApplication::focusWidget(), window().sidebar()->row(M::cleanup));
}

}  // namespace
}  // namespace sorvel::grab::keyboard_walk
