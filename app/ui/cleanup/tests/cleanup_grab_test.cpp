// The tune-up and cleanup results in the main window, on a small report: a
// plain browser rule, one held back by a running browser, a rule to review
// with a cut list, the Trash out of reach, and a link that found nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "kit/cleanup/cleanup_session.h"
#include "kit/core/app_closer.h"
#include "kit/core/file_reveal.h"
#include "ui/cleanup/cleanup_results.h"
#include "ui/cleanup/result_parts.h"
#include "ui/cleanup/rule_details.h"
#include "ui/cleanup/tuneup_results.h"
#include "ui/design/figures.h"
#include "ui/design/hero_art.h"
#include "ui/design/hero_row.h"
#include "ui/design/line_text.h"
#include "ui/design/notice_line.h"
#include "ui/devtools/layout_check.h"
#include "ui/shell/main_window.h"
#include "test_closer.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using cleanup::CleanupResults;
using cleanup::TuneupResults;
using design::KitType;
using kit::RuleCategory;
namespace Ink = design::Ink;

kit::RuleReport rule(const char* id, RuleCategory category, const char* title, int items, std::uint64_t itemBytes) {
  kit::RuleReport r;
  r.ruleId = QString::fromLatin1(id);
  r.category = category;
  r.title = {QString::fromUtf8(title), QString::fromUtf8(title)};
  r.description = {QStringLiteral("Archivos temporales que se vuelven a crear."), QString()};
  r.defaultSelected = true;
  for (int i = 0; i < items; ++i) {
    const QString name = QStringLiteral("%1-%2").arg(QLatin1String(id)).arg(i);
    kit::ScanItem item;
    item.path = QStringLiteral("/home/ana/.cache/") + QLatin1String(id) + QLatin1Char('/') + name;
    item.name = name;
    item.bytes = itemBytes;
    r.items.push_back(item);
  }
  r.itemCount = items;
  r.bytes = itemBytes * static_cast<std::uint64_t>(items);
  return r;
}

kit::ScanReport report() {
  kit::ScanReport s;
  auto chrome = rule("chrome", RuleCategory::browser, "Caché de Chrome", 3, 1000000000);
  auto safari = rule("safari", RuleCategory::browser, "Caché de Safari", 2, 250000000);
  safari.runningApps = {QStringLiteral("Safari")};
  auto xcode = rule("xcode", RuleCategory::developer, "Datos derivados de Xcode", 30, 100000000);
  xcode.safety = kit::Safety::review;
  xcode.defaultSelected = false;
  xcode.itemCount = 250;
  xcode.itemsTruncated = true;
  xcode.bytes = 4000000000;
  auto trash = rule("trash", RuleCategory::trash, "Papelera", 0, 0);
  trash.disposal = kit::Disposal::trash;
  trash.blocked = kit::Blocked{kit::Blocked::Kind::permissionDenied, QStringLiteral("/home/ana/.local/share/Trash")};
  auto logs = rule("logs", RuleCategory::systemJunk, "Registros", 0, 0);
  logs.blocked = kit::Blocked{kit::Blocked::Kind::symlink, QStringLiteral("/home/ana/.cache/logs")};
  s.rules = {chrome, safari, xcode, trash, logs};
  for (const auto& r : s.rules) s.totalBytes += r.bytes;
  return s;
}

// Finds each application it is asked for (on any thread) and keeps the
// requests to quit, each with its answer, for the test to give.
struct RecordingCloser : kit::AppCloser {
  QStringList asked;
  std::vector<std::function<void()>> pending;
  void quit(const std::vector<kit::RunningApp>& apps, std::function<void()> then) override {
    for (const kit::RunningApp& app : apps) asked << app.name;
    pending.push_back(then);
  }
  std::vector<kit::RunningApp> find(const QString& name) override { return {{name, QString(), {}}}; }
};

struct RecordingRevealer : kit::FileRevealer {
  QStringList shown;
  void reveal(const QString& path) override { shown << path; }
};

class CleanupGrab : public ::testing::Test {
 protected:
  CleanupGrab() {
    kit::FileRevealer::install(&revealer);
    // The window asks for the system's health when it opens: let that answer
    // land before the test sets its own.
    grab(window(), QStringLiteral("cleanup-start"));
    EXPECT_TRUE(waitFor([&] { return session().system().has_value(); }));
    auto& s = session();
    const kit::ScanReport r = report();
    s.setReport(r);
    s.setSelection(kit::CleanupSelection(r));
    s.setFocusedRuleID(QStringLiteral("chrome"));
    s.setHealth(kit::Health{kit::HealthStatus::good, 80, {}});
    kit::SystemInfo system;
    system.diskTotal = 494000000000;
    system.diskAvailable = 45200000000;
    s.setSystem(system);
    s.setPhase(kit::CleanupPhase::results());
  }
  ~CleanupGrab() override {
    kit::FileRevealer::install(nullptr);
  }
  shell::MainWindow& window() { return *rig.mainWindow(); }
  kit::CleanupSession& session() { return rig.model().session(); }
  template <class Page>
  Page* show(kit::Module module, const QString& name) {
    rig.model().setModule(module);
    grab(window(), name);
    return window().findChild<Page*>();
  }

  GrabSetup setup;
  ShellRig rig{setup};
  RecordingCloser closer;
  kit::testing::ClosingWith closing{closer};
  RecordingRevealer revealer;
};

TEST_F(CleanupGrab, TuneupShowsTheFigureHealthAndOneCardPerCategory) {
  auto* page = show<TuneupResults>(kit::Module::tuneup, QStringLiteral("tuneup-results"));
  ASSERT_TRUE(page);
  // Chrome alone is selected: Safari is held back, Xcode is not a default.
  EXPECT_EQ(page->figure()->bytes(), 3000000000u);
  EXPECT_EQ(page->healthText(), QStringLiteral("Salud: Buena · 45,2 GB libres de 494 GB"));
  EXPECT_EQ(page->healthColor(), design::Palette::healthGood);

  const auto& cards = page->cards();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0]->category(), RuleCategory::browser);
  EXPECT_EQ(cards[1]->category(), RuleCategory::developer);
  EXPECT_EQ(cards[2]->category(), RuleCategory::trash);
  EXPECT_EQ(cards[0]->rulesText(), QStringLiteral("Caché de Chrome, Caché de Safari"));
  EXPECT_EQ(cards[0]->notice(), QStringLiteral("Cierra Safari para limpiar esto"));
  EXPECT_EQ(cards[0]->sizeText(), QStringLiteral("3,0 GB"));
  EXPECT_EQ(cards[0]->sizeColor(), Ink::textPrimary);
  EXPECT_TRUE(cards[0]->checkbox()->isChecked());
  EXPECT_EQ(cards[1]->notice(), QStringLiteral("Revísalo antes de borrarlo"));
  EXPECT_EQ(cards[1]->sizeText(), QStringLiteral("4,0 GB"));  // nothing selected: the whole size, dimmed
  EXPECT_EQ(cards[1]->sizeColor(), Ink::textTertiary);
  EXPECT_EQ(cards[2]->notice(), QStringLiteral("Necesita Acceso total al disco"));
  EXPECT_EQ(cards[2]->sizeText(), QStringLiteral("0 B"));
  EXPECT_FALSE(cards[2]->checkbox()->isEnabled());

  // The figure sits right of the artwork, on the page beside the sidebar.
  const auto figure = page->figure()->mapTo(&window(), QPoint());
  EXPECT_GT(figure.x(), 232 + 420 + 48);
  const QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("Papelera")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Revisar")));
  // Each card's "Revisar" shows only the verb and is heard with its category.
  for (const auto* card : cards) {
    EXPECT_EQ(card->review()->text(), QStringLiteral("Revisar"));
    EXPECT_EQ(heard(card->review()),
              (Heard{QAccessible::Button, QStringLiteral("Revisar ") + kit::title(card->category())}));
  }
}

// More cards than the column has room for: the column scrolls, and no
// card's notice line is squeezed below its one line.
TEST_F(CleanupGrab, ALongCardColumnScrollsInsteadOfSqueezingItsNotices) {
  Phases::results(rig.model());
  auto* page = show<TuneupResults>(kit::Module::tuneup, QStringLiteral("tuneup-long"));
  ASSERT_TRUE(page);
  int notices = 0;
  for (const design::NoticeLine* notice : page->findChildren<design::NoticeLine*>()) {
    if (!notice->isVisibleTo(page)) continue;
    ++notices;
    EXPECT_GE(notice->height(), notice->sizeHint().height()) << notice->text().toStdString();
  }
  EXPECT_GT(notices, 0);
}

// The tune-up after a real scan, by the built engine, of a throwaway home
// with a few cache folders: its cards carry the rule titles of the engine's
// own catalogue. At the window's default size the art keeps its whole slot
// and a line too long for its card is cut with an ellipsis; at the least
// size the art gives way before a card's line of titles is cut, and a line
// is cut only where all the art could still give would not show it whole.
// Each card stays inside the page.
TEST(TuneupRealScan, TheArtGivesWayBeforeACardsLineIsCut) {
  GrabSetup setup(GrabSetup::Engine::built);
  const auto fill = [](const QString& folder, int kilobytes) {
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/data.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(kilobytes * 1024, 'x'));
  };
  const QString home = setup.home();
  for (const QString& cache : {QStringLiteral("/.cache/thumbnails"), QStringLiteral("/.cache/fontconfig")}) {
    fill(home + cache, 900);
    fill(qEnvironmentVariable("XDG_CACHE_HOME") + cache.mid(7), 900);
  }
  fill(home + QStringLiteral("/.npm/_cacache/index"), 700);
  fill(home + QStringLiteral("/.cargo/registry/cache/index"), 600);
  fill(home + QStringLiteral("/.gradle/caches/modules"), 500);
  ShellRig rig(setup);
  shell::MainWindow& window = *rig.mainWindow();
  kit::CleanupSession& session = rig.model().session();
  grab(window, QStringLiteral("tuneup-real-start"));
  session.scan();
  ASSERT_TRUE(waitFor([&] { return session.phase().is(kit::CleanupPhase::Kind::results); }, 60000))
      << session.phase().failure.toStdString();
  rig.model().setModule(kit::Module::tuneup);
  // The finished scan's words stay a moment before the results.
  ASSERT_TRUE(waitFor([&] { return window.findChild<TuneupResults*>() != nullptr; }));

  for (const QSize size : {QSize(980, 640), QSize(1180, 760)}) {
    SCOPED_TRACE(size.width());
    window.resize(size);
    grab(window, QStringLiteral("tuneup-real-%1").arg(size.width()));
    ASSERT_EQ(window.size(), size);
    auto* page = window.findChild<TuneupResults*>();
    ASSERT_TRUE(page);
    const auto* art = page->findChild<design::HeroArt*>();
    ASSERT_TRUE(art);
    const auto* row = qobject_cast<const design::HeroRow*>(page->layout());
    ASSERT_TRUE(row);
    if (size.width() == 1180) {
      EXPECT_EQ(art->artSize(), 300);
      EXPECT_EQ(row->roomToGive(), 0);
    }
    QStringList titles;
    for (const cleanup::CategorySummaryCard* card : page->cards()) {
      const design::LineText* line = card->rulesLine();
      titles << line->text();
      const bool whole = line->shownText() == line->text();
      if (whole) {
        EXPECT_LE(QFontMetricsF(line->font()).horizontalAdvance(line->text()), line->width());
      } else {
        EXPECT_TRUE(line->shownText().endsWith(QChar(0x2026))) << line->shownText().toStdString();
        EXPECT_GT(line->wholeWidth() - line->width(), row->roomToGive())
            << line->shownText().toStdString() << " beside art " << art->artSize();
      }
      const QRect box(card->mapTo(page, QPoint()), card->size());
      EXPECT_TRUE(page->rect().contains(box)) << line->text().toStdString();
    }
    for (const devtools::LayoutFault& fault : devtools::layoutFaults(window))
      ADD_FAILURE() << devtools::describe(fault).toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Cachés de usuario"))) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Caché de npm, Caché de Cargo (Rust), Cachés de Gradle")))
        << titles.join('|').toStdString();
  }
}

TEST_F(CleanupGrab, CategoryBoxesChangeTheSessionsSelection) {
  auto* page = show<TuneupResults>(kit::Module::tuneup, QStringLiteral("tuneup-toggle"));
  ASSERT_TRUE(page);
  auto* browser = page->cards()[0];
  browser->checkbox()->click();
  settle();
  EXPECT_TRUE(session().selection().rules.isEmpty());
  EXPECT_FALSE(browser->checkbox()->isChecked());
  EXPECT_EQ(page->figure()->bytes(), 0u);
  EXPECT_EQ(browser->sizeText(), QStringLiteral("3,5 GB"));
  EXPECT_EQ(browser->sizeColor(), Ink::textTertiary);
  browser->checkbox()->click();
  settle();
  EXPECT_EQ(session().selection().rules, QSet<QString>{QStringLiteral("chrome")});
  // No default rule to select among the developer rules: nothing changes.
  page->cards()[1]->checkbox()->click();
  settle();
  EXPECT_EQ(session().selection().rules, QSet<QString>{QStringLiteral("chrome")});
}

TEST_F(CleanupGrab, RevisarFocusesTheCategorysFirstRuleAndKeepsTheSelection) {
  auto* page = show<TuneupResults>(kit::Module::tuneup, QStringLiteral("tuneup-review"));
  ASSERT_TRUE(page);
  const kit::CleanupSelection before = session().selection();
  page->cards()[1]->review()->click();
  settle();
  EXPECT_EQ(rig.model().module(), kit::Module::cleanup);
  EXPECT_EQ(session().focusedRuleID(), QStringLiteral("xcode"));
  EXPECT_EQ(session().selection(), before);
  grab(window(), QStringLiteral("cleanup-after-review"));
  auto* results = window().findChild<CleanupResults*>();
  ASSERT_TRUE(results);
  ASSERT_TRUE(results->panel());
  EXPECT_EQ(results->panel()->rule().ruleId, QStringLiteral("xcode"));
}

// The kit's manual clock (the tests' clock) moved on by `seconds`, and the
// running animations stepped to it.
using design::testing::advance;

// The pointer comes over `widget`, or leaves it.
void pointer(QWidget& widget, bool over) {
  if (over) {
    QEnterEvent enter(QPointF(4, 4), widget.mapToGlobal(QPointF(4, 4)), widget.mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(&widget, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
  }
}

// Under the pointer a card's "Revisar" eases from the secondary ink to the
// primary one: part way it is between the two; settled, it is drawn as a
// button given the primary ink at once.
TEST_F(CleanupGrab, RevisarEasesToThePrimaryInkUnderThePointer) {
  auto* page = show<TuneupResults>(kit::Module::tuneup, QStringLiteral("tuneup-hover"));
  ASSERT_TRUE(page);
  cleanup::UnderlinedButton* review = page->cards()[0]->review();
  EXPECT_EQ(review->shownColor(), Ink::textSecondary);
  const QImage resting = review->grab().toImage();

  pointer(*review->parentWidget(), true);
  advance(0.04);
  const QColor between = review->shownColor();
  EXPECT_GT(between.alphaF(), Ink::textSecondary.alphaF() + 0.02);
  EXPECT_LT(between.alphaF(), Ink::textPrimary.alphaF() - 0.02);
  const QImage partWay = review->grab().toImage();

  design::Animator::instance().finishAll();
  const QImage settled = review->grab().toImage();
  EXPECT_EQ(review->shownColor(), Ink::textPrimary);
  EXPECT_NE(partWay, resting);
  EXPECT_NE(partWay, settled);
  cleanup::UnderlinedButton still(QStringLiteral("Revisar"), design::KitType::meta);
  still.setColor(Ink::textPrimary);
  still.resize(review->size());
  EXPECT_EQ(still.grab().toImage(), settled);

  pointer(*review->parentWidget(), false);
  advance(0.04);
  EXPECT_GT(review->shownColor().alphaF(), Ink::textSecondary.alphaF() + 0.02);
  design::Animator::instance().finishAll();
  EXPECT_EQ(review->shownColor(), Ink::textSecondary);
}

TEST_F(CleanupGrab, CleanupCardsAndTheFocusedRulesDetails) {
  auto* page = show<CleanupResults>(kit::Module::cleanup, QStringLiteral("cleanup-results"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->selectedText(), QStringLiteral("3,0 GB seleccionados"));
  EXPECT_EQ(page->foundText(), QStringLiteral("de 7,5 GB encontrados"));
  const auto& cards = page->cards();
  ASSERT_EQ(cards.size(), 4u);  // the link that found nothing is not listed
  const QStringList lines = {cards[0]->secondLine(), cards[1]->secondLine(), cards[2]->secondLine(),
                             cards[3]->secondLine()};
  EXPECT_EQ(lines, (QStringList{"3 elementos", "Cierra Safari para limpiar esto", "Revísalo antes de limpiar",
                                "Necesita Acceso total al disco"}));
  EXPECT_TRUE(cards[0]->focused());
  EXPECT_FALSE(cards[1]->checkbox()->isEnabled());

  ASSERT_TRUE(page->panel());
  EXPECT_EQ(page->panel()->rows().size(), 3u);
  EXPECT_EQ(page->panel()->selectedText(), QStringLiteral("3,0 GB"));
  // Unticking an item lowers the header and the panel, not the card's size.
  page->panel()->rows()[1]->checkbox()->click();
  settle();
  EXPECT_EQ(page->selectedText(), QStringLiteral("2,0 GB seleccionados"));
  EXPECT_EQ(page->panel()->selectedText(), QStringLiteral("2,0 GB"));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("3,0 GB")));
  EXPECT_EQ(session().selection().excluded, QSet<QString>{QStringLiteral("/home/ana/.cache/chrome/chrome-1")});

  // Focusing another card swaps the panel for that rule's.
  QTest::mouseClick(cards[2]->focusArea(), Qt::LeftButton);
  settle();
  EXPECT_EQ(session().focusedRuleID(), QStringLiteral("xcode"));
  ASSERT_TRUE(page->panel());
  EXPECT_EQ(page->panel()->rule().ruleId, QStringLiteral("xcode"));
  EXPECT_TRUE(cards[2]->focused());
  EXPECT_FALSE(cards[0]->focused());
}

// A long title and a long notice are cut to the list's width: the cards,
// their sizes included, stay inside the list.
TEST_F(CleanupGrab, CardsKeepToTheListWidthWhateverTheirTexts) {
  kit::ScanReport r = report();
  r.rules[1].title = {QStringLiteral("Caché de Safari Technology Preview"), QString()};
  r.rules[1].runningApps = {QStringLiteral("Safari Technology Preview")};
  session().setReport(r);
  auto* page = show<CleanupResults>(kit::Module::cleanup, QStringLiteral("cleanup-long-texts"));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->cards().size(), 4u);
  for (const cleanup::RuleCard* card : page->cards()) {
    const int right = card->mapTo(page, QPoint(card->width(), 0)).x();
    EXPECT_LE(right, CleanupResults::listWidth) << card->secondLine().toStdString();
  }
  const std::optional<QRect> size = rectOf(window(), QStringLiteral("500 MB"));  // the long card's size
  ASSERT_TRUE(size);
  EXPECT_LE(size->right(), page->mapTo(&window(), QPoint(CleanupResults::listWidth, 0)).x());
}

TEST_F(CleanupGrab, ACutListEndsWithTheRemainderAndLateRowsEnterTogether) {
  session().setFocusedRuleID(QStringLiteral("xcode"));
  auto* page = show<CleanupResults>(kit::Module::cleanup, QStringLiteral("cleanup-cut-list"));
  ASSERT_TRUE(page && page->panel());
  const auto& rows = page->panel()->rows();
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(page->panel()->remainder(), QStringLiteral("Y 220 elementos más pequeños."));
  for (std::size_t n = 0; n < rows.size(); ++n) EXPECT_EQ(rows[n]->entrance(), std::min<int>(int(n), 12)) << n;
  {
    // Scrolled to its end, the list shows the remainder centred under the
    // rows, and its bar is the kit's thin one.
    QLabel* remainder = nullptr;
    for (QLabel* label : page->panel()->findChildren<QLabel*>())
      if (label->text() == page->panel()->remainder()) remainder = label;
    ASSERT_TRUE(remainder);
    auto* list = qobject_cast<QScrollArea*>(remainder->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->verticalScrollBar()->width(), 10);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const QImage shot = grab(window(), QStringLiteral("cleanup-cut-list-end"));
    const QRect box(remainder->mapTo(&window(), QPoint()), remainder->size());
    const QRect row(rows[0]->mapTo(&window(), QPoint()), rows[0]->size());
    int left = box.right(), right = box.left();
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (colorAt(shot, {x, y}).lightness() > 100) left = std::min(left, x), right = std::max(right, x);
    ASSERT_LT(left, right);
    EXPECT_NEAR((left + right) / 2.0, row.center().x(), 3);
  }
  // Ticking one item of the unselected rule selects it with that item alone.
  rows[4]->checkbox()->click();
  settle();
  EXPECT_TRUE(session().selection().rules.contains(QStringLiteral("xcode")));
  EXPECT_TRUE(rows[4]->checkbox()->isChecked());
  EXPECT_FALSE(rows[5]->checkbox()->isChecked());
  // Long paths are cut in the middle: both ends stay.
  auto* path = rows[0]->path();
  path->resize(80, path->height());
  EXPECT_TRUE(path->shownText().startsWith(QStringLiteral("/h")));
  EXPECT_TRUE(path->shownText().endsWith(QStringLiteral("-0")));
  // The row's menu shows the item in the file manager.
  rows[0]->reveal();
  EXPECT_EQ(revealer.shown, QStringList{QStringLiteral("/home/ana/.cache/xcode/xcode-0")});
}

// Whether its list fits its view or runs past it, at the window's least
// size as at its default, each item row is as tall as its two lines: the
// name and the path each get the height of their text, inside the row.
TEST_F(CleanupGrab, ItemRowsShowTheirNameAndPathWholeAtEverySize) {
  for (const char* rule : {"chrome", "xcode"}) {
    session().setFocusedRuleID(QString::fromLatin1(rule));
    auto* page = show<CleanupResults>(kit::Module::cleanup, QStringLiteral("cleanup-rows-%1").arg(rule));
    for (const QSize size : {shell::MainWindow::minimumWindowSize, shell::MainWindow::defaultWindowSize}) {
      SCOPED_TRACE(std::string(rule) + " at " + std::to_string(size.width()));
      window().resize(size);
      grab(window(), QStringLiteral("cleanup-rows-%1-%2").arg(rule).arg(size.width()));
      ASSERT_TRUE(page && page->panel());
      ASSERT_FALSE(page->panel()->rows().empty());
      for (const cleanup::ItemRow* row : page->panel()->rows()) {
        const QList<design::LineText*> lines = row->findChildren<design::LineText*>();
        ASSERT_EQ(lines.size(), 2);
        for (const design::LineText* line : lines) {
          EXPECT_GE(line->height(), line->sizeHint().height()) << line->text().toStdString();
          EXPECT_TRUE(row->rect().contains(QRect(line->mapTo(row, QPoint()), line->size())))
              << line->text().toStdString();
        }
        EXPECT_GE(row->height(), 44);
      }
    }
    window().resize(shell::MainWindow::defaultWindowSize);
  }
}

// The Trash after a real scan, by the built engine, of a home whose Trash
// holds fifty documents of a hundred-odd kilobytes, each with its note, at
// the window's least size: one row per document, and every item's name shows
// whole where its row has room for it, that is where it ends at least 24 px
// before its size's text, which stands at the row's end. Names of one length
// differ by their digits ("10" is wider than "11"), some by a fraction of a
// pixel past a whole number.
TEST(CleanupRealTrash, ItemNamesAreWholeWhereTheirRowHasRoom) {
  GrabSetup setup(GrabSetup::Engine::built);
  const QString trash = setup.home() + QStringLiteral("/.local/share/Trash");
  ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/files")));
  ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/info")));
  for (int i = 0; i < 50; ++i) {
    const QString name = QStringLiteral("old-document-%1.pdf").arg(i);
    QFile file(trash + QStringLiteral("/files/") + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100000 + (i * 7919 % 50) * 1000, 'd'));
    QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("[Trash Info]\nPath=/home/ana/Documentos/" + name.toUtf8() + "\nDeletionDate=2025-09-01T10:00:00\n");
  }
  ShellRig rig(setup);
  shell::MainWindow& window = *rig.mainWindow();
  kit::CleanupSession& session = rig.model().session();
  grab(window, QStringLiteral("cleanup-trash-start"));
  session.scan();
  ASSERT_TRUE(waitFor([&] { return session.phase().is(kit::CleanupPhase::Kind::results); }, 60000))
      << session.phase().failure.toStdString();
  ASSERT_TRUE(session.report());
  for (const kit::RuleReport& rule : session.report()->rules)
    if (rule.category == RuleCategory::trash) session.setFocusedRuleID(rule.ruleId);
  rig.model().setModule(kit::Module::cleanup);
  ASSERT_TRUE(waitFor([&] { return window.findChild<CleanupResults*>() != nullptr; }));
  window.resize(shell::MainWindow::minimumWindowSize);
  grab(window, QStringLiteral("cleanup-trash-980"));
  auto* page = window.findChild<CleanupResults*>();
  ASSERT_TRUE(page && page->panel());
  EXPECT_EQ(page->panel()->rule().category, RuleCategory::trash);
  EXPECT_EQ(page->panel()->rule().itemCount, 50);
  ASSERT_EQ(page->panel()->rows().size(), 50u);  // each document, its note with it
  int documents = 0;
  for (const cleanup::ItemRow* row : page->panel()->rows()) {
    const design::LineText* name = row->findChildren<design::LineText*>().value(0);
    const QLabel* size = row->findChild<QLabel*>();
    ASSERT_TRUE(name && size);
    ASSERT_EQ(name->text(), row->item().name);
    if (!name->text().endsWith(QStringLiteral(".pdf"))) continue;
    ++documents;
    const double room = row->width() - design::KitText(size->text(), KitType::label).width() - 24 - name->x();
    const double needs = design::KitText(name->text(), KitType::body).width();
    if (needs <= room) {
      EXPECT_EQ(name->shownText(), name->text()) << needs << " px in a row with " << room << " for it";
    }
  }
  EXPECT_EQ(documents, 50);
}

TEST_F(CleanupGrab, BlockedRulesOfferAccessOrClosingTheirApp) {
  session().setFocusedRuleID(QStringLiteral("trash"));
  auto* page = show<CleanupResults>(kit::Module::cleanup, QStringLiteral("cleanup-blocked"));
  ASSERT_TRUE(page && page->panel());
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Irá a la Papelera, por si lo necesitas.")));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Nada que mostrar aquí.")));
  ASSERT_TRUE(page->panel()->accessButton());
  EXPECT_FALSE(page->panel()->closeButton());
  page->panel()->accessButton()->click();
  EXPECT_EQ(rig.model().onboarding(), kit::OnboardingStep::diskAccess);
  EXPECT_TRUE(rig.model().onboardingIsSingle());
  rig.model().setOnboarding(std::nullopt);

  session().setFocusedRuleID(QStringLiteral("safari"));
  settle();
  ASSERT_TRUE(page->panel());
  ASSERT_TRUE(page->panel()->closeButton());
  EXPECT_EQ(page->panel()->closeButton()->text(), QStringLiteral("Cerrar Safari"));
  for (auto* row : page->panel()->rows()) EXPECT_FALSE(row->checkbox()->isEnabled());
  page->panel()->closeButton()->click();
  EXPECT_EQ(closer.asked, QStringList{QStringLiteral("Safari")});
  ASSERT_EQ(closer.pending.size(), 1u);
  // Once the app has gone, the whole scan runs again.
  setup.stall(QStringLiteral("scan"), 5);
  closer.pending.front()();
  EXPECT_TRUE(session().phase().is(kit::CleanupPhase::Kind::scanning));
  session().cancel();
}

// A scan whose report names a running application: the rule's card and
// details say what holds it back either way; the details offer to close the
// application only where the closer reaches it.
TEST_F(CleanupGrab, TheCloseLinkFollowsWhatTheCloserReaches) {
  for (const bool reaches : {false, true}) {
    SCOPED_TRACE(reaches);
    kit::testing::DesktopCloser desktop;
    desktop.processes = {{QStringLiteral("Google Chrome"), {4242}}};
    desktop.windows = reaches ? std::set<std::int32_t>{4242} : std::set<std::int32_t>{};
    const kit::testing::ClosingWith closing(desktop);
    session().scan();
    ASSERT_TRUE(waitFor([&] { return session().phase().is(kit::CleanupPhase::Kind::results); }))
        << session().phase().failure.toStdString();
    session().setFocusedRuleID(QStringLiteral("chrome_cache"));
    rig.model().setModule(kit::Module::cleanup);
    // The results of this scan, once the busy stage has gone (a page of an
    // earlier one leaves untouchable).
    const auto current = [&]() -> CleanupResults* {
      for (CleanupResults* page : window().findChildren<CleanupResults*>())
        if (!page->testAttribute(Qt::WA_TransparentForMouseEvents)) return page;
      return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return current() != nullptr; }));
    grab(window(), QStringLiteral("cleanup-close-link"));
    auto* page = current();
    ASSERT_TRUE(page && page->panel());
    ASSERT_EQ(page->panel()->rule().ruleId, QStringLiteral("chrome_cache"));
    const QString notice = QStringLiteral("Cierra Google Chrome para limpiar esto");
    QStringList notices;
    for (const design::NoticeLine* line : page->panel()->findChildren<design::NoticeLine*>())
      if (line->isVisibleTo(page->panel())) notices << line->text();
    EXPECT_EQ(notices, QStringList{notice});
    for (const cleanup::RuleCard* card : page->cards()) {
      if (card->rule().ruleId != QStringLiteral("chrome_cache")) continue;
      EXPECT_EQ(card->secondLine(), notice);
    }
    EXPECT_TRUE(page->panel()->accessButton());
    design::LinkButton* close = page->panel()->closeButton();
    EXPECT_EQ(close != nullptr, reaches);
    const QStringList texts = textsOf(window());
    EXPECT_TRUE(texts.contains(notice));
    EXPECT_EQ(texts.contains(QStringLiteral("Cerrar Google Chrome")), reaches);
    if (close) {
      // Beside the notice and "Dar acceso", inside the panel.
      EXPECT_TRUE(page->panel()->rect().contains(QRect(close->mapTo(page->panel(), QPoint()), close->size())));
      EXPECT_GT(close->mapTo(page->panel(), QPoint()).x(), page->panel()->accessButton()->mapTo(page->panel(), QPoint()).x());
    }
  }
}

}  // namespace
}  // namespace sorvel::grab
