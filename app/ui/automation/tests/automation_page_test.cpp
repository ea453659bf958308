// The automation page's widgets on the session filled with the samples (or
// left empty), against the scripted stand-in engine: what each tab shows
// while small actions run, ticks shared between the lists, the card and
// pills before any listing, the notice, and rows made as they come into
// view.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "quiet_desktop.h"
#include "ui/automation/automation_results.h"
#include "ui/automation/backups_view.h"
#include "ui/automation/lighten_tab.h"
#include "ui/automation/machine_card.h"
#include "ui/automation/tweak_lists.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/notice_line.h"
#include "ui/design/segmented_pills.h"
#include "ui/design/small_spinner.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::automation {
namespace {

using design::testing::accessibleTexts;

// Shows a widget at a size, lets it settle, and grabs it (motion at its end).
QImage grabShown(QWidget& widget, QSize size) {
  // Resizing before showing lets the first layout run at the target size rather than at a default
  // size that is then corrected.
  widget.resize(size);
  widget.show();
  // Running the pending events lets posted layouts and deferred updates finish, so the geometry
  // read afterwards is settled; grabAt then takes the image at `size`.
  QCoreApplication::processEvents();
  return design::testing::grabAt(widget, size);
}
using kit::AutomationPhaseKind;
using kit::AutomationTab;

// Members are built in declaration order, and the initializer list depends on it: settings needs
// dir, feedback needs settings, session needs fake, queue and feedback, and watcher needs fake,
// queue and settings. Reordering the declarations would hand a constructor an unbuilt member.
class AutomationPage : public ::testing::Test {
 protected:
  // Each of the four listed subcommands sleeps 1, so a test can click, see the working state and
  // spinner, and then wait for it to clear with waitUntil.
  AutomationPage()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, std::make_shared<kit::SoundLog>()),
        session(fake.client(), queue, feedback),
        watcher(fake.client(), queue, settings, std::make_shared<testing::QuietDesktop>(),
                std::make_shared<testing::SilentNotifier>()) {
    // Every small action stays under way for a moment.
    for (const char* sub : {"tweak-undo", "restore-point-create", "preinstalled-remove", "startup-toggle"})
      fake.setSleep(QString::fromLatin1(sub), 1);
  }
  // Putting the session in the ready phase on `tab` is what fills it with the sample listing.
  // Tests that build a widget first and call this afterwards check that the widget follows the
  // change without being rebuilt.
  void sample(AutomationTab tab = AutomationTab::recommended) { session.show(AutomationPhaseKind::ready, tab); }
  // The grab comes first so layouts settle and the virtual columns make their in-view rows; only
  // after that are there accessible texts to collect. The default size is 900 × 620.
  template <class W>
  QStringList texts(W& widget, QSize size = {900, 620}) {
    grabShown(widget, size);
    return accessibleTexts(widget);
  }

  // Declared first so it is built before the settings path is taken from it, and destroyed last.
  QTemporaryDir dir;
  kit::testing::FakeEngine fake;
  kit::Settings settings;
  kit::Feedback feedback;
  kit::WriteQueue queue;
  kit::AutomationSession session;
  // Each fixture gives the watcher its own QuietDesktop and SilentNotifier, so nothing reaches the
  // real desktop.
  kit::GameWatcher watcher;
};

// The label under `widget` saying `text`, its rectangle in `widget`.
QRect labelRect(QWidget& widget, const QString& text) {
  // Takes the first label that has exactly `text` and is visible within `widget`. Hidden labels
  // with the same text are skipped.
  for (QLabel* label : widget.findChildren<QLabel*>())
    if (label->text() == text && label->isVisibleTo(&widget)) return {label->mapTo(&widget, QPoint()), label->size()};
  // With no match this returns a null QRect (top 0, bottom −1), so a spacing check fails on a
  // wrong number instead of dereferencing anything.
  return {};
}

// Where a pill itself stands in `widget`.
QRect pillBox(QWidget& widget, const design::PillButton* pill) {
  // pillRect is a QRectF in the pill's own coordinates and leaves out the shadow margin, so this
  // box is smaller than the button's geometry. Its corner is rounded with toPoint and mapped into
  // `widget`.
  return {pill->mapTo(&widget, pill->pillRect().topLeft().toPoint()), pill->pillRect().size().toSize()};
}

TweakRow* rowOf(design::VirtualColumn& column, const QString& id) {
  // Only rows the column has actually made are searched. A row outside the made range gives
  // nullptr, which is why each test grabs at a size that brings its row into view first.
  for (const auto& [index, made] : column.rowsHeld())
    if (auto* row = qobject_cast<TweakRow*>(made); row && row->tweak().id == id) return row;
  return nullptr;
}

// Both lists are built on one session. The other list's box is expected to follow a click only
// through the session's selection, since the two rows are separate widgets.
TEST_F(AutomationPage, ATickInRecommendedShowsInSettings) {
  sample();
  RecommendedList recommended(session);
  SettingsList all(session);
  grabShown(recommended, {900, 600});
  // The settings list is grabbed 2000 px tall so the row for this id falls inside the made range.
  grabShown(all, {900, 2000});
  const QString id = QStringLiteral("mac.privacy.no_ds_store");
  TweakRow* mine = rowOf(*recommended.column(), id);
  TweakRow* theirs = rowOf(*all.column(), id);
  ASSERT_TRUE(mine && theirs && mine->checkbox() && theirs->checkbox());
  // The sample listing starts with this tweak selected, so the first click unticks it.
  EXPECT_TRUE(theirs->checkbox()->isChecked());
  mine->checkbox()->click();
  EXPECT_FALSE(session.selection().contains(id));
  EXPECT_FALSE(theirs->checkbox()->isChecked());
  mine->checkbox()->click();
  EXPECT_TRUE(session.selection().contains(id));
  EXPECT_TRUE(theirs->checkbox()->isChecked());
  // The box says what it ticks.
  EXPECT_TRUE(accessibleTexts(recommended).contains(QStringLiteral("Sin archivos .DS_Store en red y USB")));
}

// A row's chips follow its title, 8 after it, not the far end of the row.
TEST_F(AutomationPage, ChipsFollowTheTitle) {
  sample();
  RecommendedList recommended(session);
  grabShown(recommended, {900, 600});
  bool seen = false;
  // Only rows in view are checked. Rows without chips are skipped, and `seen` keeps the test from
  // passing when no row has any.
  for (const auto& [index, shown] : recommended.column()->rowsInView()) {
    auto* row = qobject_cast<TweakRow*>(shown);
    if (!row) continue;
    const auto chips = row->findChildren<Chip*>();
    if (chips.isEmpty()) continue;
    const auto* title = row->findChild<design::LineText*>();
    ASSERT_TRUE(title);
    // Equal to its size hint means the title is not stretched across the row. The chip gap below
    // is then measured from the title's real end, for example a title at x 52 with width 180 puts
    // the first chip at 240.
    EXPECT_EQ(title->width(), title->sizeHint().width()) << title->text().toStdString();
    EXPECT_EQ(chips.front()->x() - (title->x() + title->width()), 8) << title->text().toStdString();
    seen = true;
  }
  EXPECT_TRUE(seen);
}

TEST_F(AutomationPage, ARowLightensUnderThePointer) {
  sample();
  RecommendedList recommended(session);
  grabShown(recommended, {900, 600});
  TweakRow* row = rowOf(*recommended.column(), QStringLiteral("mac.privacy.no_ds_store"));
  ASSERT_TRUE(row);
  // A spot of bare card between the texts and the row's end.
  const QPoint spot(row->width() - 60, row->height() - 8);
  // The card's fill is white at a low opacity: drawn on nothing, its alpha.
  const auto lightness = [&] {
    // Jumping every animation to its end reads the hover fade at its final value rather than part
    // way.
    design::Animator::instance().finishAll();
    // The image starts transparent and only DrawChildren is passed, without DrawWindowBackground.
    // Only the row's own fill paints, so the alpha at `spot` measures its lightness.
    QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(spot).alphaF();
  };
  // At rest whatever an earlier test left the pointer over.
  design::testing::unhover(*row);
  // The baseline is taken after unhover so that hover state left by an earlier test does not raise
  // it.
  const double resting = lightness();
  design::testing::hover(*row, spot);
  EXPECT_TRUE(row->hovering());
  EXPECT_GT(lightness(), resting + 0.01);
  design::testing::unhover(*row);
  // The tolerance of 0.005 is tighter than the 0.01 rise required above, so the row must come back
  // to rest and not just fall part way.
  EXPECT_NEAR(lightness(), resting, 0.005);
}

TEST_F(AutomationPage, RecommendedShowsTheEmptyNoteWithoutSuggestions) {
  RecommendedList recommended(session);
  // With no listing yet, the recommended list has no suggestions and shows its empty note instead
  // of rows.
  EXPECT_TRUE(recommended.showsEmptyNote());
  EXPECT_TRUE(texts(recommended).contains(RecommendedList::emptyText));
  sample();
  EXPECT_FALSE(recommended.showsEmptyNote());
  EXPECT_TRUE(texts(recommended).contains(RecommendedList::intro));
  // The sample holds three suggestions, matching the "Recomendados (3)" pill title.
  EXPECT_EQ(recommended.column()->count(), 3);
}

TEST_F(AutomationPage, AnUndoReplacesItsLinkWithASpinnerUntilItEnds) {
  sample(AutomationTab::settings);
  SettingsList all(session);
  grabShown(all, {900, 2000});
  TweakRow* row = rowOf(*all.column(), QStringLiteral("mac.interface.path_bar"));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->undoLink()->isVisibleTo(row));
  EXPECT_FALSE(row->spinner()->isVisibleTo(row));
  // Clicking starts a tweak-undo that is held for a moment, so the link-to-spinner swap can be
  // observed before it ends.
  row->undoLink()->click();
  EXPECT_TRUE(session.working().contains(QStringLiteral("mac.interface.path_bar")));
  EXPECT_TRUE(row->spinner()->isVisibleTo(row));
  EXPECT_FALSE(row->undoLink()->isVisibleTo(row));
  // Waits, bounded at 15000, for the session's working set to empty once the undo's refresh is
  // done.
  ASSERT_TRUE(kit::testing::waitUntil([&] { return session.working().isEmpty(); }, 15000));
  // The refresh after the undo rebuilt the rows from the new listing.
  EXPECT_EQ(all.column()->rowsHeld().empty(), false);
}

TEST_F(AutomationPage, BackupsFollowTheWorkUnderWay) {
  sample(AutomationTab::backups);
  BackupsView backups(session);
  QStringList shown = texts(backups);
  EXPECT_TRUE(shown.contains(QStringLiteral("Barra de ruta en Finder")));
  EXPECT_TRUE(shown.contains(QStringLiteral("Deshacer Barra de ruta en Finder")));
  EXPECT_TRUE(shown.contains(BackupsView::journalNote));
  ASSERT_TRUE(backups.undoAll());
  EXPECT_TRUE(backups.undoAll()->isEnabled());
  // The pills stand at the cards' inner edge, 8 + 12 below what is above
  // them and 12 above the note under them: their shadows count for nothing.
  const QRect undoAll = pillBox(backups, backups.undoAll());
  const QRect journalNote = labelRect(backups, BackupsView::journalNote);
  // 16 is the card's inner edge, so the pill's left edge lines up with the card padding rather
  // than with its shadow.
  EXPECT_EQ(undoAll.left(), 16);
  // QRect::bottom() is top + height − 1, hence the extra −1. For example, a pill at top 100 and
  // height 44 ends at 143, and a note at 156 gives 156 − 143 − 1 = 12.
  EXPECT_EQ(journalNote.top() - undoAll.bottom() - 1, 12);
  const QRect createNow = pillBox(backups, backups.createNow());
  const QRect pointsNote = labelRect(backups, BackupsView::pointsNote);
  EXPECT_EQ(createNow.left(), pointsNote.left());
  EXPECT_EQ(pointsNote.top() - createNow.bottom() - 1, 12);
  EXPECT_EQ(undoAll.size(), QSize(220, 44));

  backups.undoAll()->click();
  // Undo-all is tracked in the working set under its own key, not under a tweak id.
  ASSERT_TRUE(session.working().contains(kit::AutomationSession::undoAllKey));
  ASSERT_TRUE(backups.undoAll());
  // The button stays in place but is disabled while the undo-all runs.
  EXPECT_FALSE(backups.undoAll()->isEnabled());
  // The rows keep their own links while everything is undone.
  EXPECT_TRUE(texts(backups).contains(QStringLiteral("Deshacer Barra de ruta en Finder")));

  EXPECT_TRUE(backups.createNow()->isEnabled());
  EXPECT_FALSE(backups.createSpinner()->isVisibleTo(&backups));
  // Creating a restore point disables the pill and shows its spinner until the working set
  // empties.
  backups.createNow()->click();
  EXPECT_FALSE(backups.createNow()->isEnabled());
  EXPECT_TRUE(backups.createSpinner()->isVisibleTo(&backups));
  ASSERT_TRUE(kit::testing::waitUntil([&] { return session.working().isEmpty(); }, 15000));
  EXPECT_TRUE(backups.createNow()->isEnabled());
}

TEST_F(AutomationPage, BackupsWithoutJournalOrRestorePoints) {
  BackupsView backups(session);
  const QStringList shown = texts(backups);
  EXPECT_TRUE(shown.contains(BackupsView::emptyJournal));
  EXPECT_TRUE(shown.contains(BackupsView::journalNote));
  EXPECT_TRUE(shown.contains(BackupsView::noPoints));
  EXPECT_TRUE(shown.contains(BackupsView::pointsNote));
  EXPECT_FALSE(shown.contains(QStringLiteral("Deshacer todo")));
  // With an empty journal there is no undo-all pill at all, so the getter returns null.
  EXPECT_FALSE(backups.undoAll());
  // The empty journal's two texts stand 12 apart, each as tall as its lines.
  const QRect empty = labelRect(backups, BackupsView::emptyJournal);
  const QRect note = labelRect(backups, BackupsView::journalNote);
  EXPECT_EQ(note.top() - empty.bottom() - 1, 12);
  for (QLabel* label : backups.findChildren<QLabel*>()) {
    if (!label->wordWrap()) continue;
    // Each wrapped label must be exactly as tall as its text at its width: not clipped and not
    // padded.
    EXPECT_EQ(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
  }
}

TEST_F(AutomationPage, LightenListsLoginItemsAndFollowsTheRemoval) {
  sample(AutomationTab::lighten);
  LightenTab lighten(session, nullptr);
  const QStringList shown = texts(lighten, {900, 1000});
  // Switchable items by name, the one of the system last.
  std::vector<qsizetype> at;
  // indexOf gives −1 for a missing name. Since front() must be ≥ 0 and the list must be
  // non-decreasing, every later name is also present and in this order.
  for (const char* name : {"Discord", "GoogleUpdater", "Spotify", "Steam", "Adobe Acrobat Update"})
    at.push_back(shown.indexOf(QString::fromLatin1(name)));
  EXPECT_GE(at.front(), 0);
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_TRUE(shown.contains(QStringLiteral("3 se abren ahora")));
  EXPECT_TRUE(shown.contains(QStringLiteral("Del sistema")));
  EXPECT_TRUE(shown.contains(QStringLiteral("En la Papelera desde Sorvel")));
  EXPECT_TRUE(shown.contains(QStringLiteral("Activado")));
  EXPECT_TRUE(shown.contains(QStringLiteral("Desactivado")));
  // Each installed app shows an icon, the kit's glyph where the desktop has none.
  int icons = 0;
  for (const QLabel* label : lighten.findChildren<QLabel*>()) {
    // The 28 × 28 size is what marks an icon label here.
    if (label->size() != QSize(28, 28)) continue;
    ++icons;
    const QImage picture = label->pixmap().toImage();
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) inked += qAlpha(picture.pixel(x, y)) > 40;
    // At least a tenth of the pixels must be inked, for example more than 78 of 784, so an empty
    // or blank pixmap fails.
    EXPECT_GT(inked, picture.width() * picture.height() / 10);
  }
  EXPECT_EQ(icons, 2);  // GarageBand and iMovie; Keynote is in the Trash

  ASSERT_TRUE(lighten.removeButton());
  // The label gives the total size of the apps selected in the sample.
  EXPECT_EQ(lighten.removeButton()->text(), QStringLiteral("Quitar 3,1 GB"));
  EXPECT_TRUE(lighten.removeButton()->isEnabled());
  // Removal starts under appsKey, and while it runs the button is disabled and a spinner exists.
  session.removeApps(nullptr);
  ASSERT_TRUE(session.working().contains(kit::AutomationSession::appsKey));
  ASSERT_TRUE(lighten.removeButton());
  EXPECT_FALSE(lighten.removeButton()->isEnabled());
  EXPECT_TRUE(lighten.removeSpinner());
  // A second grab lets the layout with the spinner settle before the positions are measured.
  grabShown(lighten, {900, 1000});
  // The footer's pill stands at the card's inner edges, its spinner 12 after it.
  design::PillButton* remove = lighten.removeButton();
  // The pill's grandparent is the footer card that the insets are measured against.
  QWidget* card = remove->parentWidget()->parentWidget();
  const QRect box = pillBox(*card, remove);
  EXPECT_EQ(box.left(), 16);
  // As with QRect::bottom(), the −1 turns the bottom pixel row into a gap of 16 px below the pill.
  EXPECT_EQ(card->height() - box.bottom() - 1, 16);
  const QWidget* spinner = lighten.removeSpinner();
  // The spinner starts 12 px after the pill's last pixel column.
  EXPECT_EQ(spinner->mapTo(card, QPoint()).x() - box.right() - 1, 12);

  // An empty app selection switches the button to its prompt text and disables it.
  session.setAppSelection({});
  ASSERT_TRUE(lighten.removeButton());
  EXPECT_EQ(lighten.removeButton()->text(), QStringLiteral("Elige apps para quitar"));
  EXPECT_FALSE(lighten.removeButton()->isEnabled());
}

TEST_F(AutomationPage, ALoginSwitchAsksForTheOtherValueAndShowsTheSpinner) {
  sample(AutomationTab::lighten);
  LightenTab lighten(session, nullptr);
  grabShown(lighten, {900, 1000});
  design::KitButton* steam = nullptr;
  for (auto* button : lighten.findChildren<design::KitButton*>())
    if (button->accessibleText() == QStringLiteral("Steam")) steam = button;
  ASSERT_TRUE(steam);
  EXPECT_FALSE(steam->isChecked());
  steam->click();
  EXPECT_FALSE(steam->isChecked());  // the session's value, not its own
  // The working set is keyed by the login item's id while its toggle runs.
  EXPECT_TRUE(session.working().contains(QStringLiteral("com.valvesoftware.steamclean")));
  grabShown(lighten, {900, 1000});
  QStringList switches;
  for (auto* button : lighten.findChildren<design::KitButton*>())
    if (button->isVisible()) switches << button->accessibleText();
  // After the regrab, Steam's switch is no longer visible while its toggle is under way, but
  // Spotify's still is.
  EXPECT_FALSE(switches.contains(QStringLiteral("Steam")));
  EXPECT_TRUE(switches.contains(QStringLiteral("Spotify")));
  ASSERT_TRUE(kit::testing::waitUntil([&] { return session.working().isEmpty(); }, 15000));
  // The fake engine records that the startup-toggle subcommand ran.
  EXPECT_TRUE(fake.started().contains(QStringLiteral("startup-toggle")));
}

TEST_F(AutomationPage, TheCardAndPillsBeforeAnyListing) {
  AutomationResults page(session, watcher, nullptr);
  grabShown(page, {1000, 640});
  // Before any listing, both counted pills read 0.
  EXPECT_EQ(page.pillTitles(),
            (QStringList{"Recomendados (0)", "Ajustes (0)", "Modo juego", "Vivuraro", "Copias"}));
  EXPECT_EQ(page.machineCard()->title()->text(), QStringLiteral("Tu Mac"));
  EXPECT_EQ(page.machineCard()->detail()->text(), QString());
  EXPECT_EQ(page.machineCard()->symbol(), QStringLiteral("laptopcomputer"));
  EXPECT_FALSE(page.showsNotice());

  // Filling the session updates the page already built: counts, card title and the chosen pill.
  sample();
  EXPECT_EQ(page.pillTitles(),
            (QStringList{"Recomendados (3)", "Ajustes (12)", "Modo juego", "Vivuraro", "Copias"}));
  EXPECT_EQ(page.machineCard()->title()->text(), QStringLiteral("MacBook Pro · Apple M3 Pro"));
  ASSERT_TRUE(page.pills());
  EXPECT_EQ(page.pills()->selection(), AutomationTab::recommended);
}

TEST_F(AutomationPage, APillChoosesTheTabAndANoticeShowsUnderIt) {
  sample();
  AutomationResults page(session, watcher, nullptr);
  grabShown(page, {1000, 640});
  ASSERT_TRUE(page.pills());
  // Pill 4 is the fifth title, "Copias", and clicking it sets the session's tab to backups.
  page.pills()->pill(4)->click();
  EXPECT_EQ(session.tab(), AutomationTab::backups);
  grabShown(page, {1000, 640});
  EXPECT_TRUE(qobject_cast<BackupsView*>(page.tabView()));
  EXPECT_EQ(page.pills()->chosenIndex(), 4);
  // The game-mode pill leaves a place for its own tab.
  session.setTab(AutomationTab::gameMode);
  grabShown(page, {1000, 640});
  EXPECT_EQ(page.tabView()->objectName(), QStringLiteral("gameModeTab"));
  EXPECT_EQ(page.pills()->chosenIndex(), 2);

  session.setNotice(QStringLiteral("Se deshizo Barra de ruta en Finder."));
  const QStringList shown = texts(page, {1000, 640});
  EXPECT_TRUE(page.showsNotice());
  EXPECT_TRUE(shown.contains(QStringLiteral("Se deshizo Barra de ruta en Finder.")));
  session.setNotice(std::nullopt);
  grabShown(page, {1000, 640});
  EXPECT_FALSE(page.showsNotice());

  // An undo's notice fades in on its spring; the others stand at once.
  session.setNotice(QStringLiteral("Ajuste deshecho: el valor de antes está de vuelta."), true);
  design::testing::advance(0.05);
  auto* fading = qobject_cast<design::StepEffect*>(page.notice()->graphicsEffect());
  ASSERT_NE(fading, nullptr);
  EXPECT_GT(fading->look().opacity, 0.02);
  EXPECT_LT(fading->look().opacity, 0.98);
  // After a grab the motion has ended and the effect is removed.
  grabShown(page, {1000, 640});
  EXPECT_EQ(page.notice()->graphicsEffect(), nullptr);
  // Clearing first makes the next notice a fresh one, and a notice without the flag shows at once
  // with no effect.
  session.setNotice(std::nullopt);
  session.setNotice(QStringLiteral("Instantánea creada."));
  EXPECT_TRUE(page.showsNotice());
  EXPECT_EQ(page.notice()->graphicsEffect(), nullptr);
}

TEST_F(AutomationPage, AGameModeSessionMarksItsPillOnly) {
  // The fake engine answers the games subcommand with a result line, so the watcher finds a game
  // session.
  fake.setStdout(QStringLiteral("games"), kit::testing::resultLine(QStringLiteral("games")));
  sample();
  AutomationResults page(session, watcher, nullptr);
  grabShown(page, {1000, 640});
  const QStringList before = page.pillTitles();
  watcher.start();
  ASSERT_TRUE(kit::testing::waitUntil([&] { return watcher.games().has_value(); }, 15000));
  QStringList expected = before;
  // Only the game-mode pill, at index 2, gains the ● mark; every other title is the same as
  // before.
  expected[2] = QStringLiteral("Modo juego ●");
  EXPECT_EQ(page.pillTitles(), expected);
}

TEST_F(AutomationPage, ALongListMakesOnlyTheRowsInView) {
  design::VirtualColumn column(8, 16);
  std::vector<design::VirtualColumn::Row> rows;
  for (int i = 0; i < 200; ++i)
    rows.push_back({QString::number(i), [i](QWidget* parent) -> QWidget* {
                      auto* row = new QWidget(parent);
                      row->setFixedHeight(40);
                      row->setObjectName(QString::number(i));
                      return row;
                    }});
  column.setRows(std::move(rows));
  grabShown(column, {400, 300});
  const int first = column.widgetsMade();
  // Taking each row as 40 plus 8 gives 300 / 48 = 6 rows, so more than 6 must be made to fill the
  // view, yet fewer than 40 of the 200.
  EXPECT_GT(first, 300 / 48);
  EXPECT_LT(first, 40);
  for (int i = 0; i < 30; ++i) {
    // Each round scrolls to the current maximum and settles, letting the column make the rows near
    // the end.
    column.verticalScrollBar()->setValue(column.verticalScrollBar()->maximum());
    grabShown(column, {400, 300});
  }
  EXPECT_GT(column.widgetsMade(), first);
  // Each row made is the one of its place.
  for (const auto& [index, row] : column.rowsHeld()) EXPECT_EQ(row->objectName(), QString::number(index));
  // Replacing the rows with none drops every made widget, bringing the count to 0.
  column.setRows({});
  EXPECT_EQ(column.widgetsMade(), 0);
}

// Rows whose text wraps are taller in a narrow column: made while the
// column is still narrow (as a page's first layout may make them), then
// shown wide, the rows made still fill the view and reach a screenful
// below it.
TEST_F(AutomationPage, RowsMadeNarrowStillFillTheColumnOnceItIsWide) {
  design::VirtualColumn column(8, 16);
  // Grabbing at 40 px wide before the rows are set makes the first rows at a narrow width, where
  // the text wraps and the rows are tall.
  grabShown(column, {40, 300});
  std::vector<design::VirtualColumn::Row> rows;
  for (int i = 0; i < 200; ++i)
    rows.push_back({QString::number(i), [](QWidget* parent) -> QWidget* {
                      return textLabel(QStringLiteral("Las ventanas se minimizan con el efecto Escala, más rápido."),
                                       design::KitType::meta, design::Ink::textTertiary, parent, true);
                    }});
  column.setRows(std::move(rows));
  // Widening to 600 makes the rows shorter, so the column has to make more of them to fill the
  // view.
  grabShown(column, {600, 300});
  ASSERT_GT(column.widgetsMade(), 0);
  ASSERT_LT(column.widgetsMade(), 200);
  const auto inView = column.rowsInView();
  ASSERT_FALSE(inView.empty());
  // viewport height − 1 is the last pixel row, so the last row in view must reach the bottom of
  // the view.
  EXPECT_GE(inView.back().second->geometry().bottom(), column.viewport()->height() - 1);
  // The content must also reach about a screenful below the view, for example at least 576 for a
  // 300 px viewport.
  EXPECT_GE(column.contentHeight(), 2 * column.viewport()->height() - 24)
      << column.widgetsMade() << " rows";
}

}  // namespace
}  // namespace sorvel::automation
