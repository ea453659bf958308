// The game-mode tab over a watcher with a made-up desktop: what the
// running-game card says with and without a game, the switches following
// the watcher, the applications card empty and filled, while the look at
// what runs is held and once it comes, and its grid regrouping when its
// columns change.
#include "ui/automation/game_mode_tab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <optional>

#include "fake_engine.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "quiet_desktop.h"
#include "test_closer.h"
#include "ui/automation/automation_parts.h"
#include "ui/automation/login_switch.h"
#include "ui/design/controls.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_icon.h"
#include "ui/design/adaptive_grid.h"
#include "ui/design/tests/frames.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/grid_frames.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::automation {
namespace {

using design::testing::accessibleTexts;
using design::testing::grabAt;

using Desktop = testing::QuietDesktop;
using Silent = testing::SilentNotifier;

kit::WorkspaceApp app(std::int32_t pid, const char* id, const char* name) {
  kit::WorkspaceApp a;
  a.pid = pid;
  a.id = QString::fromUtf8(id);
  a.name = QString::fromUtf8(name);
  a.url = QStringLiteral("/apps/x.desktop");
  a.regular = true;
  return a;
}

class GameModeTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = std::make_shared<Desktop>();
    // As in a run with a test store: the settings stay as they are.
    watcher_ = std::make_unique<kit::GameWatcher>(kit::EngineClient(dir_.filePath(QStringLiteral("no-engine"))),
                                                  writes_, settings_, desktop_, std::make_shared<Silent>(),
                                                  kit::GameWatcher::Run{.writesSettings = false});
  }

  // Shows `tab`, and waits until its look at what runs has come back with
  // `count` applications.
  void showListing(GameModeTab& tab, std::size_t count = 0) {
    tab.show();
    ASSERT_TRUE(kit::testing::waitUntil([&] { return watcher_->candidates() && tab.listedApps().size() == count; }));
  }

  QTemporaryDir dir_;
  kit::Settings settings_{dir_.filePath(QStringLiteral("settings.json"))};
  kit::WriteQueue writes_;
  std::shared_ptr<Desktop> desktop_;
  std::unique_ptr<kit::GameWatcher> watcher_;
};

TEST_F(GameModeTabTest, TheRunningGameCardSaysWhatTheWatcherKnows) {
  GameModeTab tab(*watcher_);
  tab.show();
  grabAt(tab, QSize(720, 640));
  EXPECT_EQ(tab.title(), QStringLiteral("Ningún juego en marcha"));
  EXPECT_EQ(tab.subtitle(), QStringLiteral("Activa el interruptor de abajo para que Sorvel se encargue."));
  EXPECT_FALSE(accessibleTexts(tab).contains(QStringLiteral("Terminar ahora")));

  watcher_->setAuto(true);
  EXPECT_EQ(tab.subtitle(), QStringLiteral("Sorvel está atento: se activa en cuanto abras un juego."));

  // The snapshot preset: a game holds the machine.
  watcher_->show(true);
  grabAt(tab, QSize(720, 640));
  EXPECT_EQ(tab.title(), QStringLiteral("Jugando a Baldur's Gate 3"));
  EXPECT_TRUE(tab.subtitle().startsWith(QStringLiteral("Desde las ")));
  EXPECT_TRUE(tab.subtitle().endsWith(QStringLiteral(" · macOS le da prioridad al juego")));
  EXPECT_TRUE(accessibleTexts(tab).contains(QStringLiteral("Terminar ahora")));
  // Beside the taller button the two lines still stand 2 apart.
  const ElidedLine* title = tab.titleLine();
  const QLabel* subtitle = nullptr;
  for (const QLabel* label : tab.findChildren<QLabel*>())
    if (label->text() == tab.subtitle()) subtitle = label;
  ASSERT_TRUE(subtitle);
  EXPECT_EQ(title->shownText(), tab.title());
  EXPECT_EQ(title->height(), title->sizeHint().height());
  EXPECT_EQ(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
  EXPECT_EQ(subtitle->y() - (title->y() + title->height()), 2);
  // The pill counts in the card's layout as the pill alone: the card is its
  // 44 px and the padding, the pill at the card's inner edge.
  design::PillButton* pill = nullptr;
  for (auto* p : tab.findChildren<design::PillButton*>())
    if (p->text() == QStringLiteral("Terminar ahora")) pill = p;
  ASSERT_TRUE(pill);
  QWidget* card = pill->parentWidget();
  EXPECT_EQ(card->height(), 16 + 44 + 16);
  const QRect box(pill->mapTo(card, pill->pillRect().topLeft().toPoint()), pill->pillRect().size().toSize());
  EXPECT_EQ(box.top(), 16);
  EXPECT_EQ(box.right(), card->width() - 16 - 1);

  // Where the card has no room for the game's name, it is cut at its end:
  // the line keeps to its room beside the button.
  grabAt(tab, QSize(420, 640));
  EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
  EXPECT_TRUE(tab.title().startsWith(title->shownText().chopped(1)));
  EXPECT_LE(title->mapTo(card, QPoint(title->width(), 0)).x(),
            pill->mapTo(card, pill->pillRect().topLeft().toPoint()).x());
  EXPECT_LE(card->x() + card->width(), tab.viewport()->width());
}

// The note on macOS's own game mode wraps: its label is as tall as its
// lines, and the info glyph stands beside the first of them.
TEST_F(GameModeTabTest, TheWrappedNoteStandsBesideItsGlyph) {
  GameModeTab tab(*watcher_);
  tab.show();
  for (const QSize size : {QSize(720, 640), QSize(1000, 640)}) {
    grabAt(tab, size);
    const QLabel* note = nullptr;
    for (const QLabel* label : tab.findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("macOS ya activa su propio Modo de juego"))) note = label;
    ASSERT_TRUE(note);
    EXPECT_EQ(note->height(), note->heightForWidth(note->width())) << size.width();
    const design::KitIconView* glyph = nullptr;
    for (const auto* icon : note->parentWidget()->findChildren<design::KitIconView*>()) glyph = icon;
    ASSERT_TRUE(glyph);
    const int lineCentre = note->y() + note->fontMetrics().height() / 2;
    EXPECT_NEAR(glyph->geometry().center().y(), lineCentre, 3) << size.width();
    // The card ends 16 below the note.
    QWidget* card = note->parentWidget()->parentWidget();
    EXPECT_EQ(card->height() - (note->parentWidget()->y() + note->parentWidget()->height()), 16) << size.width();
  }
}

// Each card's tile carries its white symbol in its middle: a tile without
// one is a bare coloured square there.
TEST_F(GameModeTabTest, EveryCardTileShowsItsSymbol) {
  GameModeTab tab(*watcher_);
  showListing(tab);
  for (const bool playing : {false, true}) {
    if (playing) watcher_->show(true);
    const QImage shot = grabAt(tab, QSize(720, 640));
    const QList<design::IconTile*> tiles = tab.findChildren<design::IconTile*>();
    ASSERT_EQ(tiles.size(), 3);
    for (design::IconTile* tile : tiles) {
      const int side = tile->width();
      const QRect middle(tile->mapTo(&tab, QPoint(side / 4, side / 4)), QSize(side / 2, side / 2));
      int white = 0;
      for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) white += shot.pixelColor(x, y).lightness() > 230;
      EXPECT_GT(white, side * side / 40) << "playing " << playing << ", tile " << side << " at " << middle.y();
    }
  }
}

TEST_F(GameModeTabTest, TheAppsCardListsCandidatesInColumnsAndTicksThem) {
  {
    GameModeTab empty(*watcher_);
    showListing(empty);
    grabAt(empty, QSize(720, 640));
    EXPECT_TRUE(empty.listedApps().empty());
    EXPECT_TRUE(accessibleTexts(empty).contains(
        QStringLiteral("No hay otras apps abiertas ahora. Abre las que sueles tener para elegirlas.")));
  }
  // Two of one name keep their running order; one has no icon at all.
  desktop_->apps = {app(30, "org.app.Notes", "Notas"), app(10, "org.app.Chat", "Chat"),
                    app(20, "org.app.Chat2", "Chat"), app(40, "sorvel", "Sorvel")};
  desktop_->apps[0].icon = QStringLiteral("no-such-icon-anywhere");
  GameModeTab tab(*watcher_);
  showListing(tab, 3);
  grabAt(tab, QSize(720, 640));
  EXPECT_EQ(tab.listedApps(), (std::vector<std::int32_t>{10, 20, 30}));
  EXPECT_EQ(tab.columns(), 3);  // (720 − 32 + 8) ÷ 208
  grabAt(tab, QSize(400, 640));
  EXPECT_EQ(tab.columns(), 1);  // under two cells of 200
  const QStringList texts = accessibleTexts(tab);
  EXPECT_TRUE(texts.contains(QStringLiteral("Se cierran como si las cerraras tú: si algo está sin guardar, te lo preguntan.")));
  EXPECT_GE(texts.count(QStringLiteral("Chat")), 2);  // both rows of that name

  // Ticking a row closes that application when a game starts.
  auto boxes = tab.findChildren<NamedCheckbox*>();
  ASSERT_EQ(boxes.size(), 3);
  boxes.front()->click();
  EXPECT_TRUE(watcher_->closes(QStringLiteral("org.app.Chat")));
  EXPECT_TRUE(boxes.front()->isChecked());
  boxes.front()->click();
  EXPECT_FALSE(watcher_->closes(QStringLiteral("org.app.Chat")));
}

// The look at what runs may wait seconds for the closer's first readings:
// the tab stands meanwhile with the running-game and automatic-mode cards,
// and the applications card enters when the list comes. A tab shown later
// lists the last look's applications at once, then those of its own look.
TEST_F(GameModeTabTest, TheAppsCardListsWhatTheLookFindsWhenItComes) {
  desktop_->apps = {app(10, "org.app.Chat", "Chat")};
  {
    kit::testing::HeldAnswer answer;
    desktop_->gate = answer.gate();
    GameModeTab tab(*watcher_);
    tab.show();
    grabAt(tab, QSize(720, 640));
    EXPECT_FALSE(answer.late()) << "the tab waited for the look";
    QStringList texts = accessibleTexts(tab);
    EXPECT_TRUE(texts.contains(QStringLiteral("Cuando abras un juego")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Cerrar al empezar a jugar")));
    EXPECT_FALSE(texts.contains(QStringLiteral("No hay otras apps abiertas ahora. Abre las que sueles tener para elegirlas.")));
    EXPECT_TRUE(tab.listedApps().empty());

    answer.open();
    ASSERT_TRUE(kit::testing::waitUntil([&] { return tab.listedApps() == std::vector<std::int32_t>{10}; }));
    grabAt(tab, QSize(720, 640));
    texts = accessibleTexts(tab);
    EXPECT_TRUE(texts.contains(QStringLiteral("Cerrar al empezar a jugar")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Chat")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Volver a abrirlas al terminar")));
  }
  kit::testing::HeldAnswer answer;
  desktop_->gate = answer.gate();
  desktop_->apps.push_back(app(20, "org.app.Mail", "Correo"));
  GameModeTab again(*watcher_);
  again.show();
  grabAt(again, QSize(720, 640));
  EXPECT_EQ(again.listedApps(), std::vector<std::int32_t>{10});
  EXPECT_TRUE(accessibleTexts(again).contains(QStringLiteral("Chat")));
  answer.open();
  ASSERT_TRUE(kit::testing::waitUntil([&] { return again.listedApps().size() == 2; }));
  EXPECT_EQ(again.listedApps(), (std::vector<std::int32_t>{10, 20}));
}

// A new look while the keyboard focus is on an application's row: the focus
// goes, in one move, to that application's new row where it still runs,
// else to the row now in its place, else to the card's switch; always
// something a reader names, never the grid on the way.
TEST_F(GameModeTabTest, ANewLookLeavesTheFocusOnSomethingNamed) {
  desktop_->apps = {app(10, "org.app.Chat", "Chat"), app(20, "org.app.Mail", "Correo"), app(30, "org.app.Notes", "Notas")};
  GameModeTab tab(*watcher_);
  showListing(tab, 3);
  grabAt(tab, QSize(720, 640));
  const auto boxOf = [&](const QString& name) -> QWidget* {
    for (NamedCheckbox* box : tab.findChildren<NamedCheckbox*>())
      if (box->isVisibleTo(&tab) && QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name) == name)
        return box;
    return nullptr;
  };
  const auto named = [&] {
    QWidget* focused = tab.focusWidget();
    return focused ? QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name) : QString();
  };
  const struct {
    std::vector<kit::WorkspaceApp> apps;
    const char* focusedBefore;
    const char* after;
  } looks[] = {
      {{app(10, "org.app.Chat", "Chat"), app(20, "org.app.Mail", "Correo"), app(30, "org.app.Notes", "Notas"),
        app(40, "org.app.Maps", "Mapas")},
       "Correo", "Correo"},                                                          // it still runs
      {{app(10, "org.app.Chat", "Chat"), app(30, "org.app.Notes", "Notas")}, "Correo", "Notas"},  // the next row
      {{}, "Notas", "Volver a abrirlas al terminar"},                                // no row left
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.focusedBefore);
    QWidget* box = boxOf(QString::fromUtf8(look.focusedBefore));
    ASSERT_TRUE(box);
    box->setFocus(Qt::TabFocusReason);
    design::testing::HeardFocus heard;
    desktop_->apps = look.apps;
    watcher_->lookAtCandidates();
    ASSERT_TRUE(kit::testing::waitUntil([&] { return tab.listedApps().size() == look.apps.size(); }));
    EXPECT_EQ(named(), QString::fromUtf8(look.after));
    EXPECT_EQ(heard.landed(), QStringList{QString::fromUtf8(look.after)});
  }
}

// With many applications, a narrower tab that takes a column away (4 → 3)
// regroups the names frame by frame: each row goes straight from its old
// place to its new one, whole, the grid showing at least a third of its
// names' text in every frame, and the switch under the grid follows the
// rows down, the two rows further, instead of dropping there at once;
// widening back regroups the same way, the switch coming back up.
TEST_F(GameModeTabTest, TheAppsGridRegroupsAndWhatLiesUnderFollows) {
  for (int i = 0; i < 26; ++i) {
    const QByteArray id = "org.app.App" + QByteArray::number(i);
    const QByteArray name = "Aplicación de prueba " + QByteArray::number(i + 1);
    desktop_->apps.push_back(app(100 + i, id.constData(), name.constData()));
  }
  GameModeTab tab(*watcher_);
  // On the night canvas, where only texts are white.
  QPalette night = tab.palette();
  night.setColor(QPalette::Window, design::Palette::night950);
  tab.setPalette(night);
  showListing(tab, 26);
  grabAt(tab, QSize(860, 1000));
  ASSERT_EQ(tab.listedApps().size(), 26u);
  ASSERT_EQ(tab.columns(), 4);  // (860 − 32 + 8) ÷ 208
  LoginSwitch* reopen = nullptr;
  for (auto* s : tab.findChildren<LoginSwitch*>())
    if (s->accessibleText() == QStringLiteral("Volver a abrirlas al terminar")) reopen = s;
  ASSERT_TRUE(reopen);
  const auto top = [&] { return reopen->mapTo(&tab, QPoint()).y(); };
  const design::AdaptiveGrid& grid = *tab.appsGrid();
  const auto picture = [&] { return design::testing::grabPartWay(tab); };

  for (const int width : {850, 860}) {
    SCOPED_TRACE(width);
    const int before = top();
    const int restBefore = design::testing::gridFrame(picture(), tab, grid).ink;
    std::map<const QWidget*, QRect> from;
    for (const QWidget* item : grid.items()) from[item] = item->geometry();
    std::vector<int> tops;
    const std::vector<design::testing::GridFrame> frames = design::testing::regroupFrames(
        tab, grid, [&] {
          tops.push_back(top());
          return picture();
        },
        [&] { tab.resize(width, 1000); });
    ASSERT_GT(frames.size(), 4u);
    std::map<const QWidget*, QRect> to;
    for (const QWidget* item : grid.items()) to[item] = item->geometry();
    design::testing::expectGlides(frames, from, to, "apps");
    const int restAfter = design::testing::gridFrame(picture(), tab, grid).ink;
    EXPECT_GE(design::testing::leastInkShare(frames, std::min(restBefore, restAfter)), 1.0 / 3)
        << "bright pixels at rest: " << restBefore << " before, " << restAfter << " after";
    // Seven rows of four, then nine of three: two rows of 20 and 8 apart.
    const int moved = tops.back() - before;
    EXPECT_EQ(std::abs(moved), 2 * (20 + 8));
    EXPECT_EQ(tops.front(), before);
    // With the rows, over several frames, never back.
    const design::testing::Travel travel = design::testing::travelOf(tops);
    EXPECT_LE(travel.largestStep * 2, std::abs(moved));
    EXPECT_LE(travel.turnedBack, 1);
    EXPECT_EQ(tab.columns(), width == 850 ? 3 : 4);
  }
}

}  // namespace
}  // namespace sorvel::automation
