// The tools page in the main window: Ctrl+0, the cards in adaptive columns
// with the favourites first, a star stored and regrouped, the cards
// regrouping picture by picture, a search without match, and the
// maintenance cards while their job runs, after it succeeded and after it
// failed (stand-in tools first on PATH), also naming a path wider than the
// card.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/core/settings.h"
#include "test_env.h"
#include "ui/design/drawing.h"
#include "ui/design/tests/frames.h"
#include "ui/design/tests/grid_frames.h"
#include "ui/design/tests/whole_text.h"
#include "ui/design/window_size.h"
#include "ui/devtools/layout_check.h"
#include "ui/shell/layout_probes.h"
#include "ui/shell/main_window.h"
#include "ui/tests/grab/grab.h"
#include "ui/tools/screen_cleaner.h"
#include "ui/tools/screen_cleaning_view.h"
#include "ui/tools/tools_screen.h"
#include "menu_reader.h"

namespace sorvel::grab {
namespace {

using kit::Tool;

class ToolsPage : public ::testing::Test {
 protected:
  ToolsPage() : path("PATH", (bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8()) {
    QDir().mkpath(setup.root() + QStringLiteral("/data/applications"));  // a menu to rebuild
    QDir().mkpath(setup.root() + QStringLiteral("/cache"));
    // Every job's program is here (the page looks for them as it is shown).
    for (const char* name : {"pkexec", "resolvectl", "update-desktop-database", "fc-cache", "tracker3", "snapper"})
      tool(name, "exit 0\n");
    grab(window(), QStringLiteral("tools-start"));
    pressKey(window(), Qt::Key_0, Qt::ControlModifier);
    settle();
  }
  shell::MainWindow& window() { return *rig.mainWindow(); }
  tools::ToolsScreen* screen() { return window().findChild<tools::ToolsScreen*>(); }
  tools::ToolCard* card(Tool tool) { return screen()->grid()->card(tool); }
  void tool(const char* name, const QByteArray& body) const {
    const QString file = bin.filePath(QString::fromLatin1(name));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // The pointer rests on `tool`'s card, grown under it (as it rests on a
  // card whose star it clicks).
  void pointerRestsOn(Tool tool) {
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(card(tool), &enter);
    settle();
  }
  QStringList visibleIds() {
    QStringList out;
    for (Tool t : screen()->grid()->order()) out << kit::tools::id(t);
    return out;
  }

  QTemporaryDir bin;
  kit::testing::EnvVar path;
  GrabSetup setup;
  ShellRig rig{setup};
};

TEST_F(ToolsPage, DefaultPageListsScreenCleaningFirstInAdaptiveColumns) {
  ASSERT_EQ(rig.model().module(), kit::Module::tools);
  ASSERT_TRUE(screen());
  const QImage shot = grab(window(), QStringLiteral("tools-default"));
  const QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("Herramientas")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Utilidades rápidas para tareas concretas, sin pasar por un análisis completo.")));
  EXPECT_EQ(screen()->search()->placeholderText(), QStringLiteral("Buscar…"));
  EXPECT_EQ(screen()->search()->parentWidget()->size(), QSize(260, 36));
  EXPECT_EQ(visibleIds(), (QStringList{"screenCleaning", "tuneup", "trash", "dns", "quickLook", "launchServices",
                                       "fonts", "spotlight"}));
  EXPECT_TRUE(card(Tool::screenCleaning)->favorite());
  EXPECT_FALSE(card(Tool::dns)->favorite());

  // Columns of at least 260, 16 apart; the first card at the top left.
  const QRect first = card(Tool::screenCleaning)->geometry();
  const QRect second = card(Tool::tuneup)->geometry();
  EXPECT_EQ(first.topLeft(), QPoint(0, 0));
  EXPECT_GE(first.width(), 260);
  EXPECT_GE(first.height(), 200);
  const int columns = tools::ToolsGrid::columns(screen()->grid()->width());
  EXPECT_GE(columns, 2);
  EXPECT_EQ(second.left(), first.right() + 1 + 16);
  EXPECT_EQ(card(Tool::screenCleaning)->button()->text(), QStringLiteral("Abrir"));
  EXPECT_EQ(card(Tool::tuneup)->button()->text(), QStringLiteral("Analizar"));
  EXPECT_EQ(card(Tool::fonts)->button()->text(), QStringLiteral("Ejecutar"));
  // The lock only on the jobs that ask for the administrator password here.
  for (Tool t : kit::tools::allCases) {
    EXPECT_EQ(card(t)->findChild<QWidget*>(QStringLiteral("lock")) != nullptr, kit::tools::needsAdmin(t))
        << kit::tools::id(t).toStdString();
  }
  EXPECT_TRUE(kit::tools::needsAdmin(Tool::dns));
  EXPECT_GT(shareNear(shot, QRect(card(Tool::screenCleaning)->mapTo(&window(), QPoint(16, 16)), QSize(44, 44)),
                      design::WorldPalette::tools.from, 60),
            0.1);
}

// The layout probe of the page's title frames the title itself, not the
// subtitle under it.
TEST(ToolsPageProbe, TheTitleProbeFramesTheTitleAlone) {
  kit::testing::EnvVar grid("APP_GRID", "1");
  shell::LayoutProbes::clear();
  {
    GrabSetup setup;
    ShellRig rig{setup};
    grab(*rig.mainWindow(), QStringLiteral("tools-probe-start"));
    pressKey(*rig.mainWindow(), Qt::Key_0, Qt::ControlModifier);
    grab(*rig.mainWindow(), QStringLiteral("tools-probe"));
    std::optional<QRect> probe;
    for (const auto& p : shell::LayoutProbes::probes())
      if (p.name == QStringLiteral("tools-title")) probe = p.frame;
    ASSERT_TRUE(probe);
    auto* screen = rig.mainWindow()->findChild<tools::ToolsScreen*>();
    ASSERT_TRUE(screen);
    QWidget* title = screen->title();
    ASSERT_TRUE(qobject_cast<QLabel*>(title));
    EXPECT_EQ(static_cast<QLabel*>(title)->text(), QStringLiteral("Herramientas"));
    EXPECT_EQ(*probe, QRect(title->mapTo(rig.mainWindow(), QPoint()), title->size()));
    const std::optional<QRect> subtitle = rectOf(
        *rig.mainWindow(), QStringLiteral("Utilidades rápidas para tareas concretas, sin pasar por un análisis completo."));
    ASSERT_TRUE(subtitle);
    EXPECT_FALSE(probe->intersects(*subtitle));
  }
  shell::LayoutProbes::clear();
}

// Under the pointer a card grows a little about its centre and still draws
// its content; the pointer gone, it is back to its size.
TEST_F(ToolsPage, AHoveredCardGrowsAboutItsCentre) {
  tools::ToolCard* hovered = card(Tool::tuneup);
  const QRect box(hovered->mapTo(&window(), QPoint()), hovered->size());
  const QImage before = grab(window(), QStringLiteral("tools-rest"));
  QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
  QCoreApplication::sendEvent(hovered, &enter);
  const QImage grown = grab(window(), QStringLiteral("tools-hover"));
  // The left edge moves out by about half of 1 % of the width: the column
  // just outside the card now carries its stroke.
  const int outside = box.left() - 1;
  int changed = 0;
  for (int y = box.top() + 20; y < box.bottom() - 20; ++y)
    changed += distance(before.pixelColor(outside, y), grown.pixelColor(outside, y)) > 2;
  EXPECT_GT(changed, box.height() / 2);
  // The tile is still drawn, a shade nearer the page's edges.
  EXPECT_GT(shareNear(grown, QRect(box.topLeft() + QPoint(16, 16), QSize(44, 44)), design::WorldPalette::tools.from, 60),
            0.1);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(hovered, &leave);
  const QImage back = grab(window(), QStringLiteral("tools-left"));
  changed = 0;
  for (int y = box.top() + 20; y < box.bottom() - 20; ++y)
    changed += distance(before.pixelColor(outside, y), back.pixelColor(outside, y)) > 2;
  EXPECT_EQ(changed, 0);
}

TEST_F(ToolsPage, AStarIsStoredSortedAndTheCardsRegroup) {
  card(Tool::dns)->star()->click();
  EXPECT_EQ(rig.settings().text(kit::SettingsKey::toolsFavorites), QStringLiteral("dns,screenCleaning"));
  settle();
  EXPECT_EQ(visibleIds().mid(0, 3), (QStringList{"screenCleaning", "dns", "tuneup"}));
  EXPECT_TRUE(card(Tool::dns)->favorite());
  EXPECT_EQ(card(Tool::dns)->star()->toolTip(), QStringLiteral("Quitar de favoritas"));
  EXPECT_EQ(card(Tool::dns)->geometry().topLeft(), card(Tool::screenCleaning)->geometry().topRight() + QPoint(17, 0));
  grab(window(), QStringLiteral("tools-favourites"));

  card(Tool::dns)->star()->click();
  card(Tool::screenCleaning)->star()->click();
  EXPECT_EQ(rig.settings().text(kit::SettingsKey::toolsFavorites), QString());
  settle();
  EXPECT_FALSE(card(Tool::screenCleaning)->favorite());
  EXPECT_EQ(card(Tool::screenCleaning)->star()->toolTip(), QStringLiteral("Añadir a favoritas"));
}

// By keyboard alone: from the search field, Tab walks every card in the
// order the page shows them, its star, then its button where it can be
// pressed; each star names its tool to a reader. Space on a star makes its
// tool a favourite (the star keeps the focus, and now offers to take it
// out), the cards regroup, and Tab walks them in their new order; Shift+Tab
// walks back the same way.
TEST_F(ToolsPage, EveryStarIsReachedByTabNamesItsToolAndTabFollowsTheCards) {
  QApplication::setActiveWindow(&window());
  settle();
  const auto heard = [](QWidget* w) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
  };
  // The stops Tab should make from the search field: star, then button.
  const auto expected = [&] {
    QStringList stops;
    for (Tool t : screen()->grid()->order()) {
      stops << QStringLiteral("star ") + kit::tools::id(t);
      if (card(t)->button()->isEnabled()) stops << QStringLiteral("button ") + kit::tools::id(t);
    }
    return stops;
  };
  const auto stopOf = [&](QWidget* w) {
    for (Tool t : kit::tools::allCases) {
      if (w == card(t)->star()) return QStringLiteral("star ") + kit::tools::id(t);
      if (w == card(t)->button()) return QStringLiteral("button ") + kit::tools::id(t);
    }
    if (!w) return QStringLiteral("(none)");
    return QStringLiteral("(%1 \"%2\")").arg(QString::fromLatin1(w->metaObject()->className()), heard(w));
  };
  const auto walk = [&](bool next) {
    QStringList stops;
    for (int n = 0; n < 40; ++n) {
      pressKey(window(), next ? Qt::Key_Tab : Qt::Key_Backtab, next ? Qt::NoModifier : Qt::ShiftModifier);
      QWidget* now = QApplication::focusWidget();
      // Past the page's last card Tab goes on to the window's sidebar.
      if (!now || now == screen()->search() || !screen()->isAncestorOf(now)) break;
      stops << stopOf(now);
    }
    return stops;
  };
  const auto walksTheCards = [&] {
    screen()->search()->setFocus(Qt::TabFocusReason);
    const QStringList forward = walk(true);
    EXPECT_EQ(forward, expected());
    EXPECT_EQ(walk(false), QStringList(forward.rbegin(), forward.rend()));
  };
  const auto starName = [](Tool t, bool favorite) {
    return favorite ? QStringLiteral("Quitar ") + kit::tools::title(t) + QStringLiteral(" de favoritas")
                    : QStringLiteral("Añadir ") + kit::tools::title(t) + QStringLiteral(" a favoritas");
  };
  walksTheCards();
  for (Tool t : kit::tools::allCases) EXPECT_EQ(heard(card(t)->star()), starName(t, card(t)->favorite()));

  tools::FavoriteStar* star = card(Tool::fonts)->star();
  star->setFocus(Qt::TabFocusReason);
  pressKey(window(), Qt::Key_Space);
  settle();
  EXPECT_TRUE(card(Tool::fonts)->favorite());
  EXPECT_EQ(visibleIds().mid(0, 2), (QStringList{"screenCleaning", "fonts"}));
  EXPECT_EQ(QApplication::focusWidget(), star);
  EXPECT_EQ(heard(star), starName(Tool::fonts, true));
  SCOPED_TRACE("after a star");
  walksTheCards();
}

// A star pressed by keyboard on a card far down the page takes the card up
// among the favourites, out of the view the page was scrolled to: once it
// lands, the page shows it, its star (which keeps the focus) wholly in view.
TEST_F(ToolsPage, AStarPressedByKeyboardIsInViewWhereItsCardLands) {
  window().resize(design::minimumWindowSize);
  QApplication::setActiveWindow(&window());
  settle();
  const Tool last = screen()->grid()->order().back();
  tools::FavoriteStar* star = card(last)->star();
  star->setFocus(Qt::TabFocusReason);  // the page scrolls down to it
  settle();
  pressKey(window(), Qt::Key_Space);
  settle();
  ASSERT_TRUE(card(last)->favorite());
  ASSERT_EQ(QApplication::focusWidget(), star);
  ASSERT_NE(screen()->grid()->order().back(), last);
  QWidget* up = star->parentWidget();
  while (up && !qobject_cast<QAbstractScrollArea*>(up)) up = up->parentWidget();
  ASSERT_TRUE(up);
  QWidget* view = static_cast<QAbstractScrollArea*>(up)->viewport();
  EXPECT_TRUE(view->rect().contains(star->rect().translated(star->mapTo(view, QPoint(0, 0)))))
      << "the star at " << star->mapTo(view, QPoint(0, 0)).y() << " in a view " << view->height() << " high";
}

// A star and a change of columns with the window's width (at once, as a
// window manager's maximise or a snap does), frame by frame: every card
// goes straight from its old place to its new one, whole (the one under
// the pointer too), and a card that keeps its place stays still; in every
// frame the page shows well over half of the cards' text it shows at rest
// for a star (less what a card passing over another hides of it), and at
// least a third while the columns change.
TEST_F(ToolsPage, TheCardsGlideWholeToTheirNewPlaces) {
  tools::ToolsGrid& grid = *screen()->grid();
  window().resize(1180, 760);
  settle();
  ASSERT_EQ(grid.columns(), 3);
  pointerRestsOn(Tool::quickLook);
  struct Change {
    const char* name;
    std::function<void()> make;
    int columns;  // after it
    double ink;   // the least share of the text at rest a frame shows
    std::vector<Tool> still;  // the cards that keep their places
  };
  const auto star = [&](Tool t) { return [&, t] { card(t)->star()->click(); }; };
  const Change changes[] = {
      // The first row grows a little with the last tool's longer text.
      {"a star on the last tool", star(Tool::spotlight), 3, 0.55, {}},
      {"the star taken off the last tool", star(Tool::spotlight), 3, 0.55, {}},
      {"a star on the DNS tool", star(Tool::dns), 3, 0.55,
       {Tool::screenCleaning, Tool::quickLook, Tool::launchServices, Tool::fonts, Tool::spotlight}},
      {"the star taken off the DNS tool", star(Tool::dns), 3, 0.55,
       {Tool::screenCleaning, Tool::quickLook, Tool::launchServices, Tool::fonts, Tool::spotlight}},
      {"1180 to 980 at once", [&] { window().resize(980, 760); }, 2, 1.0 / 3, {}},
      {"980 back to 1180 at once", [&] { window().resize(1180, 760); }, 3, 1.0 / 3, {}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const auto picture = [&] { return grabPartWay(window(), QStringLiteral("tools-regroup")); };
    const int restBefore = design::testing::gridFrame(picture(), window(), grid).ink;
    std::map<const QWidget*, QRect> before;
    for (const QWidget* item : grid.items()) before[item] = item->geometry();
    const std::vector<design::testing::GridFrame> frames =
        design::testing::regroupFrames(window(), grid, picture, c.make);
    ASSERT_GT(frames.size(), 4u);  // moved, not put there at once
    std::map<const QWidget*, QRect> after;
    for (const QWidget* item : grid.items()) after[item] = item->geometry();
    design::testing::expectGlides(frames, before, after, c.name);
    for (Tool t : c.still) EXPECT_EQ(before.at(card(t)), after.at(card(t))) << kit::tools::id(t).toStdString();
    const int restAfter = design::testing::gridFrame(picture(), window(), grid).ink;
    const double share = design::testing::leastInkShare(frames, std::min(restBefore, restAfter));
    EXPECT_GE(share, c.ink) << "bright pixels at rest: " << restBefore << " before, " << restAfter << " after";
    EXPECT_FALSE(grid.regrouping());
    EXPECT_EQ(grid.columns(), c.columns);
  }
  EXPECT_EQ(visibleIds().mid(0, 3), (QStringList{"screenCleaning", "tuneup", "trash"}));
}

// Where two cards cross on their way (a star at 980 × 640: "Puesta a punto
// rápida" passes over "Vaciar la caché DNS"), the one on top hides what lies
// beneath it. Frame by frame, every card shows within its shape, wherever no
// card above it covers it, the pixels it shows drawn alone at that place
// (the other cards hidden): over another card, its own title, text and
// button over the page, as at rest; over nothing but the page, exactly what
// it shows at rest there; the card under the pointer, grown, too.
TEST_F(ToolsPage, ACardPassingOverAnotherHidesWhatLiesBeneathIt) {
  tools::ToolsGrid& grid = *screen()->grid();
  window().resize(980, 640);
  settle();
  ASSERT_EQ(grid.columns(), 2);
  pointerRestsOn(Tool::dns);
  // Within a card's rounded shape, less its antialiased edge.
  std::map<std::pair<int, int>, QImage> shapes;
  const auto shapeOf = [&](QSize size) -> const QImage& {
    QImage& shape = shapes[{size.width(), size.height()}];
    if (shape.isNull()) {
      shape = QImage(size, QImage::Format_Grayscale8);
      shape.fill(0);
      QPainter p(&shape);
      p.fillPath(design::continuousRect(QRectF(QPoint(), size).adjusted(2, 2, -2, -2), 16), Qt::white);
    }
    return shape;
  };
  const auto pictureWithout = [&](const std::vector<QWidget*>& hidden) {
    for (QWidget* item : hidden) item->hide();
    const QImage seen =
        grabPartWay(window(), QStringLiteral("tools-crossing")).convertToFormat(QImage::Format_RGB32);
    for (QWidget* item : hidden) item->show();
    return seen;
  };
  int frame = 0, crossings = 0, tuneupOverDns = 0;
  const auto picture = [&] {
    const QImage seen = pictureWithout({});
    std::vector<QWidget*> stacked;
    for (QObject* child : grid.children())
      if (auto* item = qobject_cast<QWidget*>(child);
          item && item->isVisible() && std::find(grid.items().begin(), grid.items().end(), item) != grid.items().end())
        stacked.push_back(item);
    // Cards that overlap none are seen alone in one picture without the others.
    std::vector<QWidget*> crossing, apart;
    for (QWidget* item : stacked)
      (std::any_of(stacked.begin(), stacked.end(),
                   [item](QWidget* other) { return other != item && other->geometry().intersects(item->geometry()); })
           ? crossing
           : apart)
          .push_back(item);
    const QImage apartAlone = pictureWithout(crossing);
    for (std::size_t i = 0; i < stacked.size(); ++i) {
      QWidget* item = stacked[i];
      QRegion beneath, above;
      for (std::size_t j = 0; j < stacked.size(); ++j)
        if (j != i) (j < i ? beneath : above) += stacked[j]->geometry();
      const bool over = beneath.intersects(item->geometry());
      crossings += over;
      tuneupOverDns += over && item == card(Tool::tuneup) && item->geometry().intersects(card(Tool::dns)->geometry());
      QImage alone = apartAlone;
      if (std::find(crossing.begin(), crossing.end(), item) != crossing.end()) {
        std::vector<QWidget*> others = stacked;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        alone = pictureWithout(others);
      }
      const QImage& shape = shapeOf(item->size());
      const QPoint origin = item->mapTo(&window(), QPoint());
      int differ = 0, compared = 0;
      // In the item's coordinates, what the window shows of it.
      const QRect shown = (QRect(origin, item->size()) & seen.rect()).translated(-origin);
      for (int y = shown.top(); y <= shown.bottom(); ++y) {
        const auto* lineSeen = reinterpret_cast<const QRgb*>(seen.constScanLine(origin.y() + y)) + origin.x();
        const auto* lineAlone = reinterpret_cast<const QRgb*>(alone.constScanLine(origin.y() + y)) + origin.x();
        for (int x = shown.left(); x <= shown.right(); ++x) {
          if (!shape.constScanLine(y)[x] || above.contains(item->pos() + QPoint(x, y))) continue;
          ++compared;
          differ += distance(QColor(lineSeen[x]), QColor(lineAlone[x])) > 2;
        }
      }
      EXPECT_EQ(differ, 0) << "frame " << frame << ": " << item->objectName().toStdString()
                           << (over ? " over another card" : " over the page") << ", " << differ << " of "
                           << compared << " pixels not as it shows alone";
    }
    ++frame;
    return seen;
  };
  const std::vector<design::testing::GridFrame> frames =
      design::testing::regroupFrames(window(), grid, picture, [&] { card(Tool::dns)->star()->click(); });
  ASSERT_GT(frames.size(), 4u);
  EXPECT_GT(tuneupOverDns, 2);
  EXPECT_GT(crossings, 4);
  EXPECT_EQ(visibleIds().mid(0, 3), (QStringList{"screenCleaning", "dns", "tuneup"}));
}

TEST_F(ToolsPage, ASearchWithoutMatchSaysSoInPlainText) {
  QTest::keyClicks(screen()->search(), QStringLiteral("papelera"));
  settle();
  EXPECT_EQ(visibleIds(), QStringList{"trash"});
  EXPECT_FALSE(card(Tool::dns)->isVisible());
  screen()->search()->setText(QStringLiteral("<b>cache</b>"));
  settle();
  grab(window(), QStringLiteral("tools-no-match"));
  EXPECT_TRUE(visibleIds().isEmpty());
  ASSERT_TRUE(screen()->noMatch()->isVisible());
  EXPECT_EQ(screen()->noMatch()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Ninguna herramienta coincide con «<b>cache</b>».")));
  screen()->search()->clear();
  settle();
  EXPECT_FALSE(screen()->noMatch()->isVisible());
  EXPECT_EQ(visibleIds().size(), 8);
}

TEST_F(ToolsPage, MaintenanceCardsShowTheirJob) {
  const QString gate = bin.filePath(QStringLiteral("gate"));
  QFile(gate).open(QIODevice::WriteOnly);
  // The fonts job waits at the gate, then succeeds; the menu job fails.
  tool("fc-cache", "while [ -f \"" + gate.toUtf8() + "\" ]; do sleep 0.05; done\nexit 0\n");
  tool("update-desktop-database", "exit 1\n");

  ASSERT_TRUE(card(Tool::fonts)->button()->isEnabled());
  card(Tool::launchServices)->button()->click();
  // The fonts job started by keyboard: the focus stays in its card while it
  // runs (its spinner says what runs), and is on its button again after.
  card(Tool::fonts)->button()->setFocus(Qt::TabFocusReason);
  pressKey(window(), Qt::Key_Space);
  settle();
  EXPECT_TRUE(card(Tool::fonts)->busy());
  EXPECT_FALSE(card(Tool::fonts)->button()->isEnabled());
  QWidget* running = window().focusWidget();
  ASSERT_TRUE(running);
  EXPECT_TRUE(card(Tool::fonts)->isAncestorOf(running)) << running->metaObject()->className();
  EXPECT_TRUE(heard(running).name.startsWith(card(Tool::fonts)->button()->accessibleName())) << heard(running);
  grab(window(), QStringLiteral("tools-running"));
  using S = kit::MaintenanceSession::ToolState;
  const auto state = [&](kit::MaintenanceTask t) { return rig.model().maintenance().toolStates().value(t); };
  ASSERT_TRUE(waitFor([&] { return state(kit::MaintenanceTask::launchServices) == S::failed; }, 30000));
  settle();
  EXPECT_EQ(card(Tool::launchServices)->stateText(), QStringLiteral("No se pudo ejecutar"));
  // The row says why.
  EXPECT_EQ(card(Tool::launchServices)->detailText(), QStringLiteral("Su programa terminó con un error (código 1)."));
  EXPECT_TRUE(card(Tool::launchServices)->button()->isEnabled());
  EXPECT_TRUE(card(Tool::fonts)->busy());

  QFile::remove(gate);
  ASSERT_TRUE(waitFor([&] { return state(kit::MaintenanceTask::fonts) == S::done; }, 30000));
  settle();
  grab(window(), QStringLiteral("tools-done"));
  EXPECT_EQ(card(Tool::fonts)->stateText(), QStringLiteral("Hecho"));
  EXPECT_EQ(card(Tool::fonts)->detailText(), kit::tools::detail(Tool::fonts));
  EXPECT_FALSE(card(Tool::fonts)->busy());
  EXPECT_TRUE(card(Tool::fonts)->button()->isEnabled());
  EXPECT_EQ(window().focusWidget(), card(Tool::fonts)->button());
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Hecho")));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("No se pudo ejecutar")));

  // The states outlive the page.
  rig.model().setModule(kit::Module::speed);
  settle();
  rig.model().setModule(kit::Module::tools);
  settle();
  ASSERT_TRUE(screen());
  EXPECT_EQ(card(Tool::fonts)->stateText(), QStringLiteral("Hecho"));
}

// A job held by a FIFO names it, and a FIFO's path may be one word far
// wider than any card (here a name of 200 letters). At the window's least
// size the card breaks it across its lines: it keeps its column, no card
// overlaps another, and the lines hold the whole text.
TEST_F(ToolsPage, AFailureNamingALongPathWrapsInsideItsCard) {
  const QString pipe = setup.root() + QStringLiteral("/data/applications/") + QStringLiteral("registro").repeated(25) +
                       QStringLiteral(".desktop");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  tool("update-desktop-database", kit::testing::menuReaderScript);
  window().resize(design::minimumWindowSize);
  settle();
  card(Tool::launchServices)->button()->click();
  using S = kit::MaintenanceSession::ToolState;
  ASSERT_TRUE(waitFor(
      [&] { return rig.model().maintenance().toolStates().value(kit::MaintenanceTask::launchServices) == S::failed; },
      30000));
  settle();
  grab(window(), QStringLiteral("tools-held-by-fifo"));
  ASSERT_EQ(window().size(), design::minimumWindowSize);
  const QString why = kit::MaintenanceWhy::heldByFifo(pipe);
  tools::ToolCard* held = card(Tool::launchServices);
  ASSERT_EQ(held->detailText(), why);

  for (const devtools::LayoutFault& fault : devtools::layoutFaults(window()))
    ADD_FAILURE() << devtools::describe(fault).toStdString();
  tools::ToolsGrid& grid = *screen()->grid();
  std::vector<const QWidget*> cards;
  for (Tool t : grid.order()) {
    cards.push_back(card(t));
    EXPECT_EQ(card(t)->width(), held->width()) << kit::tools::id(t).toStdString();
  }
  design::testing::expectApartWithin(cards, QRect(0, 0, grid.parentWidget()->width(), grid.height()));
  design::testing::expectLabelWhole(*held, why);
}

// A tool whose program is not on PATH is shown unavailable: drawn faded,
// saying what is missing, its button not to be pressed. The page looks
// again each time it is shown.
TEST_F(ToolsPage, AToolWhoseProgramIsMissingCannotBeRun) {
  // Only the stand-ins: this machine may have the real programs.
  const kit::testing::EnvVar only("PATH", bin.path().toUtf8());
  QFile::remove(bin.filePath(QStringLiteral("update-desktop-database")));
  QFile::remove(bin.filePath(QStringLiteral("pkexec")));
  rig.model().setModule(kit::Module::speed);
  settle();
  rig.model().setModule(kit::Module::tools);
  settle();
  ASSERT_TRUE(screen());
  const QImage shot = grab(window(), QStringLiteral("tools-missing"));
  for (Tool t : {Tool::launchServices, Tool::dns}) {
    SCOPED_TRACE(kit::tools::id(t).toStdString());
    EXPECT_TRUE(card(t)->dimmed());
    EXPECT_FALSE(card(t)->button()->isEnabled());
  }
  EXPECT_EQ(card(Tool::launchServices)->detailText(), QStringLiteral("Falta update-desktop-database en este equipo."));
  EXPECT_EQ(card(Tool::dns)->detailText(), QStringLiteral("Falta pkexec, que pide la contraseña de administrador."));
  EXPECT_FALSE(card(Tool::fonts)->dimmed());
  EXPECT_TRUE(card(Tool::fonts)->button()->isEnabled());
  // Drawn faded: its tile stands out much less from the card around it.
  const auto contrast = [&](Tool t) {
    const QPoint tile = card(t)->mapTo(&window(), QPoint(16, 16));
    return distance(averageIn(shot, QRect(tile + QPoint(2, 12), QSize(6, 8))),
                    averageIn(shot, QRect(tile + QPoint(-6, 12), QSize(4, 8))));
  };
  EXPECT_GT(contrast(Tool::fonts), 40);
  EXPECT_LT(contrast(Tool::launchServices), contrast(Tool::fonts) * 3 / 4)
      << contrast(Tool::launchServices) << " against " << contrast(Tool::fonts);
  card(Tool::launchServices)->button()->click();
  settle();
  EXPECT_FALSE(rig.model().maintenance().toolStates().contains(kit::MaintenanceTask::launchServices));

  // Installed meanwhile: seen on the next visit.
  tool("update-desktop-database", "exit 0\n");
  rig.model().setModule(kit::Module::speed);
  settle();
  rig.model().setModule(kit::Module::tools);
  settle();
  EXPECT_FALSE(card(Tool::launchServices)->dimmed());
  EXPECT_TRUE(card(Tool::launchServices)->button()->isEnabled());
  EXPECT_EQ(card(Tool::launchServices)->detailText(), kit::tools::detail(Tool::launchServices));
}

// Without the accessibility trust, the card asks for it; its link starts the
// mode with the keyboard free, and Esc ends it.
TEST_F(ToolsPage, ScreenCleaningWithoutTheTrustGoesThroughTheAccessibilityCard) {
  ASSERT_FALSE(rig.model().permissions().accessibility());
  card(Tool::screenCleaning)->button()->click();
  settle();
  EXPECT_EQ(rig.model().onboarding(), kit::OnboardingStep::accessibility);
  tools::ScreenCleaner& cleaner = tools::ScreenCleaner::shared();
  EXPECT_FALSE(cleaner.on());
  ASSERT_TRUE(clickText(window(), QStringLiteral("Limpiar sin bloquear el teclado")));
  settle();
  EXPECT_FALSE(rig.model().onboarding().has_value());
  ASSERT_TRUE(cleaner.on());
  EXPECT_FALSE(cleaner.locked());
  EXPECT_EQ(cleaner.windows().size(), QGuiApplication::screens().size());
  grab(*cleaner.windows().front(), QStringLiteral("screen-cleaning-unlocked"));
  pressKey(*cleaner.windows().front(), Qt::Key_Escape);
  EXPECT_FALSE(cleaner.on());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace sorvel::grab
