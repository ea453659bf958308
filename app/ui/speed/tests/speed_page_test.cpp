// The speed page's widgets alone, on a session put into its states by the
// snapshot preset and its own setters (no process is started).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTemporaryDir>

#include "kit/automation/automation_session.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "kit/samples/samples.h"
#include "ui/design/tests/art.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/speed/speed_results.h"
#include "ui/speed/startup_section.h"

namespace sorvel::speed {
namespace {

using design::testing::accessibleTexts;
using design::testing::grabAt;
using M = kit::MaintenanceTask;
using P = kit::MaintenancePhaseKind;

// Builds a startup item whose id is "id-" plus the name, so two items with the same name share an
// id; the location is always "user_autostart", which is what `origin` falls back to when neither a
// label nor a program is given.
kit::StartupItem item(const char* name, bool removable, std::optional<QString> owner = std::nullopt,
                      std::optional<QString> label = std::nullopt, std::optional<QString> program = std::nullopt) {
  kit::StartupItem i;
  i.id = QStringLiteral("id-") + QLatin1String(name);
  i.name = QString::fromUtf8(name);
  i.location = QStringLiteral("user_autostart");
  i.removable = removable;
  i.ownerApp = std::move(owner);
  i.label = std::move(label);
  i.program = std::move(program);
  return i;
}

// Shows `widget` at `size`, lets its entrance run to the end, and grabs it.
QImage shown(QWidget& widget, QSize size) {
  // The widget is sized before it is shown, so its first layout already uses `size`; the one
  // `processEvents` pass runs the events that showing posts before `grabAt` takes the picture.
  widget.resize(size);
  widget.show();
  QCoreApplication::processEvents();
  return grabAt(widget, size);
}

// The share (0 … 1) of the pixels in `rect` within `tolerance` of `color`.
double shareNear(const QImage& image, const QRect& rect, const QColor& color, int tolerance) {
  // Counts every pixel of `rect` and how many lie within `tolerance` by `distance`. For example, 3
  // hits out of 60 pixels give 0.05. A rect with no pixels returns 0 instead of dividing by zero.
  int near = 0;
  int all = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      ++all;
      if (design::testing::distance(image.pixelColor(x, y), color) <= tolerance) ++near;
    }
  }
  return all ? double(near) / all : 0;
}

// Searches `page.cards()` in order and returns the first card for `task`, or nullptr when there is
// none. The callers below dereference the result directly, so each of them needs the card to be
// present.
TaskCard* card(SpeedResults& page, M task) {
  for (TaskCard* c : page.cards()) {
    if (c->task() == task) return c;
  }
  return nullptr;
}

// Members are built in the order they are declared: the temporary folder, settings stored inside
// it, feedback, the queue and then the session. `queue` is declared before `session`, so it exists
// when the session's initializer uses it. The engine client points at a "no-engine" path inside
// the empty folder.
class SpeedPageTest : public ::testing::Test {
 protected:
  SpeedPageTest()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, std::make_shared<kit::SoundLog>()),
        session(kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))), queue, feedback) {}

  QTemporaryDir dir;
  kit::Settings settings;
  kit::Feedback feedback;
  kit::WriteQueue queue;
  kit::MaintenanceSession session;
};

// The ticked count, with the password suffix only when a ticked job needs
// administrator rights on this system (the DNS cache and the snapshots).
TEST_F(SpeedPageTest, SubtitleCountsTheTickedJobs) {
  // Only the phase is set here, with no probe. Each row below replaces the whole selection before
  // the static subtitle is read, so the rows do not depend on one another or on their order.
  session.setPhase(P::ready);
  const struct {
    QSet<M> ticked;
    const char* subtitle;
  } rows[] = {
      {{}, "0 seleccionadas"},
      {{M::quickLook}, "1 seleccionada"},
      {{M::dns}, "1 seleccionada · macOS te pedirá tu contraseña una vez"},
      {{M::fonts, M::quickLook}, "2 seleccionadas"},
      {{M::fonts, M::snapshots, M::launchServices}, "3 seleccionadas · macOS te pedirá tu contraseña una vez"},
  };
  for (const auto& row : rows) {
    session.setSelected(row.ticked);
    EXPECT_EQ(SpeedResults::subtitle(session), QString::fromUtf8(row.subtitle));
  }
  EXPECT_EQ(SpeedResults::title(session), QStringLiteral("Tareas recomendadas"));
}

TEST_F(SpeedPageTest, ReadyPageDimsWhatCannotRunNow) {
  // With this probe the checks below expect the snapshots and Spotlight cards to be unavailable,
  // and the DNS and Quick Look jobs to be ticked from the start. That gives 2 ticked jobs, one of
  // which asks for the password.
  session.show(P::ready, kit::MaintenanceProbe{0, false, {}}, {});
  SpeedResults page(session);
  QPalette dark = page.palette();  // the page's own background, as in the window
  dark.setColor(QPalette::Window, design::Palette::night950);
  page.setPalette(dark);
  const QImage shot = shown(page, {1000, 640});

  // The ready page shows one card per job: six in all.
  ASSERT_EQ(page.cards().size(), 6u);
  EXPECT_EQ(page.header()->title(), QStringLiteral("Tareas recomendadas"));
  EXPECT_EQ(page.header()->subtitle(), QStringLiteral("2 seleccionadas · macOS te pedirá tu contraseña una vez"));
  for (TaskCard* c : page.cards()) {
    const bool off = c->task() == M::snapshots || c->task() == M::spotlight;
    EXPECT_EQ(c->dimmed(), off) << kit::maintenance_task::id(c->task()).toStdString();
    ASSERT_TRUE(c->checkbox());
    EXPECT_EQ(c->checkbox()->isEnabled(), !off);
    EXPECT_EQ(c->checkbox()->isChecked(), c->task() == M::dns || c->task() == M::quickLook);
  }
  EXPECT_EQ(card(page, M::snapshots)->detail(), QStringLiteral("No hay instantáneas locales ahora mismo."));
  EXPECT_EQ(card(page, M::spotlight)->detail(), QStringLiteral("Spotlight está desactivado en este disco."));
  EXPECT_EQ(card(page, M::fonts)->detail(), kit::maintenance_task::detail(M::fonts));
  // The whole card is dimmed, its surface too: the fill of the snapshots
  // card stands out from the page at 0.55 of the fonts card's.
  const auto fillAbovePage = [&](M task) {
    // The sample is a 4×4 block 9 px in from the card's right edge, just above its middle. For
    // each pixel the sum of the page colour's red, green and blue is subtracted from the pixel's
    // own sum, and the result is the average over 16 pixels. For example, a pixel 10 above the
    // page in each channel adds 30.
    TaskCard* c = card(page, task);
    const QPoint at = c->mapTo(&page, QPoint(c->width() - 9, c->height() / 2 - 2));
    const QColor page = design::Palette::night950;
    double sum = 0;
    for (int y = at.y(); y < at.y() + 4; ++y)
      for (int x = at.x(); x < at.x() + 4; ++x) {
        const QColor px = shot.pixelColor(x, y);
        sum += px.red() + px.green() + px.blue() - page.red() - page.green() - page.blue();
      }
    return sum / 16;
  };
  EXPECT_GT(fillAbovePage(M::fonts), 20);
  // A surface painted at `dimmedOpacity` over the page raises the brightness by that same factor.
  // For example, 40 for the fonts card becomes about 22 for the snapshots card at 0.55, and the
  // check allows a margin of 0.1.
  EXPECT_NEAR(fillAbovePage(M::snapshots) / fillAbovePage(M::fonts), TaskCard::dimmedOpacity, 0.1);
  EXPECT_DOUBLE_EQ(card(page, M::snapshots)->checkbox()->opacity(), TaskCard::dimmedOpacity);
  EXPECT_DOUBLE_EQ(card(page, M::fonts)->checkbox()->opacity(), 1.0);

  // A click on a box goes through the session; the unavailable box stays off.
  card(page, M::fonts)->checkbox()->click();
  // The box's checked state follows the session's selection, so the first click both adds fonts
  // and checks the box.
  EXPECT_TRUE(session.selected().contains(M::fonts));
  EXPECT_TRUE(card(page, M::fonts)->checkbox()->isChecked());
  card(page, M::fonts)->checkbox()->click();
  EXPECT_FALSE(session.selected().contains(M::fonts));
  // The snapshots box is disabled, so this click leaves the selection unchanged.
  card(page, M::snapshots)->checkbox()->click();
  EXPECT_FALSE(session.selected().contains(M::snapshots));
  // Fonts was ticked and then unticked, and the snapshots click did nothing, so the count is back
  // to the starting two.
  EXPECT_EQ(page.header()->subtitle(), QStringLiteral("2 seleccionadas · macOS te pedirá tu contraseña una vez"));

  // The sample login items follow the cards.
  ASSERT_TRUE(page.startup());
  // The startup section is laid out below the Spotlight card, the last of the cards.
  EXPECT_GT(page.startup()->mapTo(&page, QPoint()).y(), card(page, M::spotlight)->mapTo(&page, QPoint()).y());
}

TEST_F(SpeedPageTest, WithoutAProbeEveryJobCanBeTicked) {
  // Without a probe, nothing is marked unavailable and nothing is ticked in advance, so every card
  // shows its generic detail and the count is 0.
  session.show(P::ready, std::nullopt, {});
  SpeedResults page(session);
  shown(page, {1000, 640});
  for (TaskCard* c : page.cards()) {
    EXPECT_FALSE(c->dimmed());
    EXPECT_TRUE(c->checkbox()->isEnabled());
    EXPECT_EQ(c->detail(), kit::maintenance_task::detail(c->task()));
  }
  EXPECT_EQ(page.header()->subtitle(), QStringLiteral("0 seleccionadas"));
}

TEST_F(SpeedPageTest, DonePageMarksTheLastRun) {
  // The checks below expect this preset to list three jobs on the done page, with Quick Look as
  // the failed one. That is why the count reads "2 de 3".
  session.show(P::done, kit::MaintenanceProbe{1, false, {}}, {M::dns, M::snapshots});
  SpeedResults page(session);
  QPalette dark = page.palette();  // the page's own background, as in the window
  dark.setColor(QPalette::Window, design::Palette::night950);
  page.setPalette(dark);
  const QImage shot = shown(page, {1000, 640});

  EXPECT_EQ(page.header()->title(), QStringLiteral("Tareas completadas"));
  EXPECT_EQ(page.header()->subtitle(), QStringLiteral("2 de 3 hechas"));
  EXPECT_EQ(page.art()->mode(), design::HeroArt::Mode::done);
  // The done page has no startup section, and its cards have no checkboxes.
  EXPECT_FALSE(page.startup());
  ASSERT_EQ(page.cards().size(), 3u);
  std::vector<M> listed;
  for (TaskCard* c : page.cards()) {
    listed.push_back(c->task());
    EXPECT_FALSE(c->checkbox());
    EXPECT_FALSE(c->dimmed());
  }
  EXPECT_EQ(listed, (std::vector<M>{M::dns, M::quickLook, M::snapshots}));
  // The failed job's warning mark in the warning ink, beside its card's tile.
  TaskCard* failed = card(page, M::quickLook);
  // The mark area is a 20 px column that starts 12 px in from the card's left and top edges and
  // runs the card's height minus 24 px. It is enough for 2% of its pixels to be close to the
  // warning colour.
  const QRect markArea(failed->mapTo(&page, QPoint(12, 12)), QSize(20, failed->height() - 24));
  EXPECT_GT(shareNear(shot, markArea, design::Ink::warning, 40), 0.02);
  TaskCard* good = card(page, M::dns);
  const QRect goodArea(good->mapTo(&page, QPoint(12, 12)), QSize(20, good->height() - 24));
  EXPECT_GT(shareNear(shot, goodArea, design::Palette::healthGood, 40), 0.02);
  // A successful job's mark must contain no pixel near the warning colour at all, not merely a
  // small share.
  EXPECT_EQ(shareNear(shot, goodArea, design::Ink::warning, 40), 0.0);
}

TEST_F(SpeedPageTest, NoticeComesAndGoesWithTheSession) {
  // The page creates the notice label when the session gets a notice and drops it when the notice
  // is cleared. `shown` is called again so the new label is laid out before its visibility and
  // position are checked.
  session.show(P::ready, kit::MaintenanceProbe{0, true, {}}, {});
  SpeedResults page(session);
  shown(page, {1000, 640});
  EXPECT_FALSE(page.notice());
  const QString text = QStringLiteral("Cancelaste la contraseña: no se ejecutó ninguna tarea de administrador.");
  session.setNotice(text);
  ASSERT_TRUE(page.notice());
  EXPECT_EQ(page.notice()->text(), text);
  shown(page, {1000, 640});
  EXPECT_TRUE(page.notice()->isVisible());
  EXPECT_GT(page.notice()->mapTo(&page, QPoint()).y(), page.header()->mapTo(&page, QPoint()).y());
  session.setNotice(std::nullopt);
  EXPECT_FALSE(page.notice());
}

TEST(StartupSectionTexts, CountsAndOriginLine) {
  // The count line uses the plural form whatever the number, so one item reads "1 elementos". Of
  // 1200 items with every even index removable, 600 are removable.
  EXPECT_EQ(StartupSection::countLine({item("a", true)}), QStringLiteral("1 elementos · 1 los puedes quitar"));
  EXPECT_EQ(StartupSection::countLine({item("a", false), item("b", false)}),
            QStringLiteral("2 elementos · 0 los puedes quitar"));
  std::vector<kit::StartupItem> many;
  for (int i = 0; i < 1200; ++i) many.push_back(item("x", i % 2 == 0));
  EXPECT_EQ(StartupSection::countLine(many), QStringLiteral("1200 elementos · 600 los puedes quitar"));

  // An item's origin is its label if present, otherwise its program, otherwise its location.
  EXPECT_EQ(StartupSection::origin(item("n", true, std::nullopt, QStringLiteral("L"), QStringLiteral("/p"))),
            QStringLiteral("L"));
  EXPECT_EQ(StartupSection::origin(item("n", true, std::nullopt, std::nullopt, QStringLiteral("/p"))),
            QStringLiteral("/p"));
  EXPECT_EQ(StartupSection::origin(item("n", true)), QStringLiteral("user_autostart"));
}

TEST_F(SpeedPageTest, StartupSectionListsRemovableItemsFirst) {
  // The section gets its rows from `startupRows`, so the order is checked against that function
  // rather than against a list written here. Removable rows carry an action named after their
  // item, and the others carry "Del sistema". `system > 0` makes sure the sample actually
  // exercises the second case.
  session.show(P::ready, kit::MaintenanceProbe{0, true, {}}, {});
  StartupSection section(session);
  shown(section, {560, 600});
  const std::vector<kit::StartupItem> sorted = kit::MaintenanceSession::startupRows(session.startup());
  const QList<QWidget*> rows = section.rows();
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(sorted.size()));
  int system = 0;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->objectName(), sorted[static_cast<std::size_t>(i)].id);
    const bool removable = sorted[static_cast<std::size_t>(i)].removable;
    const QStringList texts = accessibleTexts(*rows[i]);
    // The action is named after its item, for a screen reader.
    const QString name = kit::AutomationSession::displayName(sorted[static_cast<std::size_t>(i)]);
    EXPECT_EQ(texts.contains(QStringLiteral("Quitar ") + name), removable);
    EXPECT_EQ(texts.contains(QStringLiteral("Del sistema")), !removable);
    if (!removable) ++system;
  }
  EXPECT_GT(system, 0);
  EXPECT_EQ(section.counts(), StartupSection::countLine(sorted));
}

// Without its picture the art draws its prism where the picture would be,
// also where it gives way for the login items' names: at a window's least
// width the whole prism stands in the art's narrowed square, not cut off by
// the edges of the art's own box.
TEST_F(SpeedPageTest, WithoutItsPictureTheNarrowedArtIsAWholePrismInItsSquare) {
  // While `empty` is in scope, the art finds no picture, so it draws its prism instead.
  design::testing::ArtFolder empty;
  session.show(P::ready, kit::MaintenanceProbe{0, true, {}}, {});
  SpeedResults page(session);
  // This size is narrow enough that the art shrinks to make room for the login items; the
  // `artSize` check confirms it gave way.
  shown(page, {684, 524});
  design::HeroArt& art = *page.art();
  ASSERT_LT(art.artSize(), 300);  // it gave way
  design::testing::ArtworkInk ink(design::WorldPalette::speed);
  // `drawn` is the bounding box of the pixels in the speed world's ink. The square it must fit in
  // is computed from the art's centre, size, shown scale, clock and busy mode.
  const QRect drawn = ink.of(art);
  ASSERT_FALSE(drawn.isEmpty());
  const QRect square = design::testing::artSquare(QRectF(art.rect()).center(), art.artSize(), art.shownScale(),
                                                  art.clockTime(), art.mode() == design::HeroArt::Mode::busy);
  EXPECT_TRUE(square.contains(drawn)) << "drawn " << design::testing::rectText(drawn) << " outside "
                                      << design::testing::rectText(square);
  // The drawing must also keep a 1 px margin inside the art's own box on every side, so no part of
  // it touches an edge.
  EXPECT_TRUE(art.rect().adjusted(1, 1, -1, -1).contains(drawn)) << "drawn " << design::testing::rectText(drawn);
}

}  // namespace
}  // namespace sorvel::speed
