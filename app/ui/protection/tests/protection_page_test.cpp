#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <utility>

#include "fake_permissions.h"
#include "own_machine.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "kit/shell/app_model.h"
#include "ui/design/choreography.h"
#include "ui/design/hero_row.h"
#include "ui/design/notice_line.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/devtools/layout_check.h"
#include "ui/protection/protection_results.h"

namespace sorvel::protection {
namespace {

using design::testing::accessibleTexts;
using design::testing::grabAt;
using State = kit::SecurityItem::State;

kit::SecurityItem defence(const char* id, State state, std::optional<QString> link = std::nullopt) {
  return kit::SecurityItem{QString::fromLatin1(id), QStringLiteral("Título ") + QLatin1String(id),
                           QStringLiteral("Detalle de ") + QLatin1String(id), state, std::move(link)};
}

kit::ProtectionSession::Risky risky(const char* id, bool removable, std::optional<QString> path,
                                    std::vector<kit::StartupRisk> risks = {kit::StartupRisk::knownAdware}) {
  kit::StartupItem item;
  item.id = QString::fromLatin1(id);
  item.name = QStringLiteral("Nombre ") + QLatin1String(id);
  item.removable = removable;
  item.path = std::move(path);
  return {item, std::move(risks)};
}

// The buttons under `widget` whose label is `text`.
QList<QAbstractButton*> buttons(QWidget& widget, const QString& text) {
  QList<QAbstractButton*> found;
  for (auto* b : widget.findChildren<QAbstractButton*>()) {
    if (b->text() == text && b->isVisibleTo(&widget)) found << b;
  }
  return found;
}

class ProtectionPageTest : public ::testing::Test {
 protected:
  ProtectionPageTest()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, std::make_shared<kit::SoundLog>()),
        session(kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))), queue, feedback) {
    actions.openLink = [this](const QString& url) { opened << url; };
    actions.opensLink = [](const QString&) { return true; };
    actions.reveal = [this](const QString& path) { revealed << path; };
    actions.askDiskAccess = [this] { ++askedForAccess; };
  }

  QTemporaryDir dir;
  kit::Settings settings;
  kit::Feedback feedback;
  kit::WriteQueue queue;
  kit::ProtectionSession session;
  ProtectionActions actions;
  QStringList opened;
  QStringList revealed;
  int askedForAccess = 0;
};

TEST_F(ProtectionPageTest, HeaderFollowsScoreAndWarnings) {
  EXPECT_EQ(ProtectionHeader::title(0), QStringLiteral("Tu Mac está bien protegido"));
  EXPECT_EQ(ProtectionHeader::title(1), QStringLiteral("1 cosa que revisar"));
  EXPECT_EQ(ProtectionHeader::title(3), QStringLiteral("3 cosas que revisar"));
  EXPECT_EQ(ProtectionHeader::scoreNumber(0.625), 63);
  EXPECT_EQ(ProtectionHeader::scoreNumber(1), 100);
  EXPECT_EQ(ProtectionHeader::scoreNumber(0), 0);

  ProtectionHeader header(session);
  header.resize(560, 80);
  header.show();
  grabAt(header, {560, 80});
  EXPECT_EQ(header.number(), QStringLiteral("100"));
  EXPECT_EQ(header.titleText(), QStringLiteral("Tu Mac está bien protegido"));
  EXPECT_EQ(header.subtitle(), QStringLiteral("Defensas de macOS, inicio de sesión, 0 apps y permisos de privacidad"));

  // Six defences with one warning and one unknown, three risky items: 5 + 0 + 1 of 8.
  session.setSecurity({defence("sip", State::ok), defence("gatekeeper", State::ok), defence("filevault", State::ok),
                       defence("firewall", State::warning), defence("updates", State::unknown),
                       defence("xprotect", State::ok)});
  session.setRisky({risky("a", true, {}), risky("b", true, {}), risky("c", true, {})});
  session.setAppsChecked(12345);
  const QImage shot = grabAt(header, {560, 80});
  EXPECT_EQ(header.number(), QStringLiteral("75"));
  EXPECT_EQ(header.titleText(), QStringLiteral("4 cosas que revisar"));
  EXPECT_EQ(header.subtitle(), QStringLiteral("Defensas de macOS, inicio de sesión, 12.345 apps y permisos de privacidad"));
  EXPECT_DOUBLE_EQ(header.ring()->shown(), 0.75);
  EXPECT_TRUE(accessibleTexts(header).contains(QStringLiteral("Salud 75 %")));
  // The arc ends at nine o'clock in the warning colour; the last quarter is the bare track.
  const QPoint corner = header.ring()->ringRect().topLeft().toPoint();
  EXPECT_EQ(header.ring()->ringRect().size(), QSizeF(64, 64));
  const QPoint end = header.ring()->mapTo(&header, corner + QPoint(4, 32));
  EXPECT_LT(design::testing::distance(shot.pixelColor(end), design::Ink::warning), 40);
  const QPoint track = header.ring()->mapTo(&header, corner + QPoint(10, 12));
  EXPECT_GT(design::testing::distance(shot.pixelColor(track), design::Ink::warning), 60);
}

// The number rolls to a score a removal changed, on the removal's spring;
// any other change shows the new number at once. Settled, the header is
// the one a page opened on that score shows.
TEST_F(ProtectionPageTest, TheScoreRollsAfterARemovalOnly) {
  session.setSecurity({defence("sip", State::ok), defence("gatekeeper", State::ok)});
  session.setRisky({risky("a", true, {})});
  ProtectionHeader header(session);
  header.show();
  grabAt(header, {560, 80});
  EXPECT_EQ(header.number(), QStringLiteral("75"));  // 2 + 0 + 1 of 4

  session.setSecurity(
      {defence("sip", State::ok), defence("gatekeeper", State::ok), defence("firewall", State::warning)});
  EXPECT_EQ(header.number(), QStringLiteral("60"));  // at once
  session.setRisky({risky("a", true, {}), risky("b", true, {})});
  emit session.riskyRemoved(QStringLiteral("c"));  // a removal that left the score as it was
  EXPECT_EQ(header.number(), QStringLiteral("60"));

  session.setRisky({});
  emit session.riskyRemoved(QStringLiteral("a"));
  design::testing::advance(0.05);
  const int partWay = header.number().toInt();
  EXPECT_GT(partWay, 60);
  EXPECT_LT(partWay, 80);
  const QImage rolling = design::testing::grabPartWay(header);

  const QImage settled = grabAt(header, {560, 80});
  EXPECT_EQ(header.number(), QStringLiteral("80"));
  EXPECT_NE(rolling, settled);
  ProtectionHeader still(session);
  still.show();
  EXPECT_EQ(grabAt(still, {560, 80}), settled);
}

TEST_F(ProtectionPageTest, DefencesShowOneLinkOnlyForAWarningWithSettings) {
  const QString link = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Security");
  session.setSecurity({defence("sip", State::ok), defence("gatekeeper", State::ok, link),
                       defence("filevault", State::ok), defence("firewall", State::warning, link),
                       defence("updates", State::unknown, link), defence("xprotect", State::ok)});
  DefensesCard card(session, actions);
  card.show();
  grabAt(card, {520, 420});
  EXPECT_EQ(card.trailing(), QStringLiteral("4 de 6 activas"));
  const auto links = buttons(card, QStringLiteral("Abrir Ajustes"));
  ASSERT_EQ(links.size(), 1);
  EXPECT_TRUE(card.findChild<QWidget*>(QStringLiteral("firewall"))->isAncestorOf(links[0]));
  links[0]->click();
  EXPECT_EQ(opened, QStringList{link});
  const QStringList texts = accessibleTexts(card);
  EXPECT_EQ(texts.count(QStringLiteral("Sin datos")), 1);
  EXPECT_EQ(texts.count(QStringLiteral("Bien")), 4);
  EXPECT_EQ(texts.count(QStringLiteral("Revisar")), 1);

  session.setSecurity({});
  EXPECT_EQ(card.trailing(), QStringLiteral("0 de 0 activas"));
}

TEST_F(ProtectionPageTest, LoginItemsCardRowsActionsAndLines) {
  StartupCard card(session, actions);
  card.show();
  session.setStartupChecked(12);
  grabAt(card, {520, 300});
  EXPECT_EQ(card.trailing(), QStringLiteral("12 revisados"));
  EXPECT_TRUE(accessibleTexts(card).contains(StartupCard::allClearText));

  kit::ProtectionSession::Risky owned = risky("owned", true, QStringLiteral("/h/owned.desktop"),
                                              {kit::StartupRisk::knownAdware, kit::StartupRisk::unsignedCode});
  owned.item.ownerApp = QStringLiteral("OldSync");
  owned.item.label = QStringLiteral("net.oldsync.agent");
  session.setRisky({owned});
  grabAt(card, {520, 300});
  QStringList texts = accessibleTexts(card);
  EXPECT_TRUE(texts.contains(QStringLiteral("OldSync")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Coincide con adware conocido · El programa no está firmado por un desarrollador")));
  EXPECT_FALSE(texts.contains(StartupCard::allClearText));

  session.setRisky({owned, risky("fixed", false, QStringLiteral("/etc/xdg/autostart/fixed.desktop")),
                    risky("bare", false, {})});
  session.setRemoving({QStringLiteral("owned")});
  session.setNotice(QStringLiteral("No se pudo quitar Nombre x."));
  grabAt(card, {520, 400});
  EXPECT_TRUE(buttons(card, QStringLiteral("Quitar")).isEmpty());  // in flight: the busy mark
  texts = accessibleTexts(card);
  EXPECT_TRUE(texts.contains(QStringLiteral("Quitar OldSync: en curso")));
  EXPECT_TRUE(texts.contains(QStringLiteral("No se pudo quitar Nombre x.")));
  const auto show = buttons(card, QStringLiteral("Mostrar"));
  ASSERT_EQ(show.size(), 1);
  show[0]->click();
  EXPECT_EQ(revealed, QStringList{"/etc/xdg/autostart/fixed.desktop"});
  EXPECT_EQ(texts.count(QStringLiteral("Revisar")), 3);  // three rows, each with its mark

  session.setRemoving({});
  EXPECT_EQ(buttons(card, QStringLiteral("Quitar")).size(), 1);

  // Login items that could not be read are not all clear.
  session.setRisky({});
  session.setStartupReadable(false);
  grabAt(card, {520, 300});
  texts = accessibleTexts(card);
  EXPECT_TRUE(texts.contains(StartupCard::unreadableText));
  EXPECT_TRUE(texts.contains(QStringLiteral("Sin datos")));
  EXPECT_FALSE(texts.contains(StartupCard::allClearText));
}

// While the card is shown, a row whose item left goes out to the leading
// edge, fading, where it stood, and one whose item joined comes in from it;
// the rows that stay stand still. Settled, the card is the one built on
// the new list.
TEST_F(ProtectionPageTest, LoginRowsSlideOutAndIn) {
  session.setRisky({risky("a", true, {}), risky("b", true, {})});
  StartupCard card(session, actions);
  card.show();
  grabAt(card, {520, 300});
  ASSERT_EQ(card.rows().size(), 2);
  EXPECT_EQ(card.rows()[0]->graphicsEffect(), nullptr);  // the first build stands still

  session.setRisky({risky("b", true, {}), risky("c", true, {})});
  design::testing::advance(0.05);
  QStringList names;
  for (QWidget* row : card.rows()) names << row->objectName();
  EXPECT_EQ(names, (QStringList{"a", "b", "c"}));
  for (int i : {0, 2}) {
    SCOPED_TRACE(names[i].toStdString());
    auto* effect = qobject_cast<design::StepEffect*>(card.rows()[i]->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_LT(effect->look().offsetX, -1);
    EXPECT_GT(effect->look().opacity, 0.02);
    EXPECT_LT(effect->look().opacity, 0.98);
  }
  EXPECT_EQ(card.rows()[1]->graphicsEffect(), nullptr);
  const QImage partWay = design::testing::grabPartWay(card);

  design::Animator::instance().finishAll();
  QCoreApplication::processEvents();
  // Laid out again at its size before the grab, as a page would have it.
  const auto laidOut = [](StartupCard& c) {
    c.resize(520, 300);
    QCoreApplication::processEvents();
    return grabAt(c);
  };
  const QImage settled = laidOut(card);
  names.clear();
  for (QWidget* row : card.rows()) names << row->objectName();
  EXPECT_EQ(names, (QStringList{"b", "c"}));
  EXPECT_NE(partWay, settled);
  StartupCard still(session, actions);
  still.show();
  EXPECT_EQ(laidOut(still), settled);

  // The last row going leaves the all-clear line, with no room kept for it.
  session.setRisky({});
  design::Animator::instance().finishAll();
  QCoreApplication::processEvents();
  const QImage clear = laidOut(card);
  EXPECT_TRUE(card.rows().isEmpty());
  StartupCard empty(session, actions);
  empty.show();
  EXPECT_EQ(laidOut(empty), clear);
  // At the height it asks for, the line ends the card: 16 px of inset below.
  card.resize(520, card.hasHeightForWidth() ? card.heightForWidth(520) : card.sizeHint().height());
  QCoreApplication::processEvents();
  const AllClear* line = nullptr;
  for (const AllClear* each : card.findChildren<AllClear*>())
    if (each->isVisible()) line = each;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), StartupCard::allClearText);
  EXPECT_EQ(line->mapTo(&card, QPoint(0, line->height())).y(), card.height() - 16);
}

// The last risky row leaves from where it stood (fading, and moving to the
// leading edge unless motion is reduced) at its own size, with no all-clear
// line yet and the removal's notice waiting; once it is out of sight, the
// all-clear line takes its place, fading in, and the notice under it.
// Settled, the card is the one built with nothing risky.
TEST_F(ProtectionPageTest, TheLastRowLeavesBeforeTheAllClearLineTakesItsPlace) {
  const auto line = [](StartupCard& card) -> AllClear* {
    for (AllClear* each : card.findChildren<AllClear*>())
      if (each->text() == StartupCard::allClearText) return each;
    return nullptr;
  };
  // Laid out as a page would, at the height the card asks for.
  const auto layOut = [](StartupCard& card) {
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    card.resize(520, card.heightForWidth(520));
    QCoreApplication::processEvents();
  };
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "less motion" : "motion");
    design::testing::ReducedMotion preference(reduce);
    session.setNotice(std::nullopt);
    session.setRisky({risky("a", true, {})});
    // In a page, where nothing but its height for its width sizes it.
    QWidget page;
    page.resize(520, 600);
    StartupCard& card = *new StartupCard(session, actions, &page);
    page.show();
    layOut(card);
    ASSERT_EQ(card.rows().size(), 1);
    QWidget* row = card.rows()[0];
    const QPoint place = row->mapTo(&card, QPoint());
    const QSize size = row->size();

    session.setRisky({});
    session.setNotice(QStringLiteral("Quitado."));
    design::testing::advance(0.1);
    layOut(card);
    ASSERT_EQ(card.rows(), QList<QWidget*>{row});
    EXPECT_EQ(row->mapTo(&card, QPoint()), place);
    EXPECT_EQ(row->size(), size);
    auto* leaving = qobject_cast<design::StepEffect*>(row->graphicsEffect());
    ASSERT_NE(leaving, nullptr);
    EXPECT_GT(leaving->look().opacity, 0.02);
    EXPECT_LT(leaving->look().opacity, 0.98);
    if (reduce)
      EXPECT_EQ(leaving->look().offsetX, 0);
    else
      EXPECT_LT(leaving->look().offsetX, -1);
    EXPECT_FALSE(line(card)->isVisible());
    design::NoticeLine* notice = card.notice();
    EXPECT_FALSE(notice->isVisible());

    // Out of sight (before its spring has quite settled): the line stands
    // where the row stood, fading in.
    for (int i = 0; i < 100 && !line(card)->isVisible(); ++i) design::testing::advance(0.01);
    AllClear* clear = line(card);
    ASSERT_TRUE(clear->isVisible());
    ASSERT_EQ(card.rows(), QList<QWidget*>{row});
    EXPECT_TRUE(row->isHidden());
    EXPECT_LT(leaving->look().opacity, 0.02);
    layOut(card);
    EXPECT_EQ(clear->mapTo(&card, QPoint()), place);
    // The line's brightest pixel, as drawn now.
    const auto ink = [&] {
      const QImage image = design::testing::grabPartWay(card);
      const QRect box(clear->mapTo(&card, QPoint()), clear->size());
      int best = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) best = std::max(best, image.pixelColor(x, y).lightness());
      return best;
    };
    // The notice with it, 12 under it, fading in the same.
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->mapTo(&card, QPoint()).y(), place.y() + clear->height() + 12);
    design::testing::advance(0.05);
    EXPECT_GT(clear->opacity(), 0.02);
    EXPECT_LT(clear->opacity(), 0.98);
    auto* fadingNotice = qobject_cast<design::StepEffect*>(notice->graphicsEffect());
    ASSERT_NE(fadingNotice, nullptr);
    EXPECT_NEAR(fadingNotice->look().opacity, clear->opacity(), 0.01);
    const int fading = ink();

    design::testing::advance(1);
    EXPECT_TRUE(card.rows().isEmpty());
    EXPECT_EQ(clear->opacity(), 1);
    EXPECT_EQ(clear->graphicsEffect(), nullptr);
    EXPECT_EQ(notice->graphicsEffect(), nullptr);
    EXPECT_LT(fading, ink() - 20);
    layOut(card);
    QWidget other;
    other.resize(520, 600);
    StartupCard& built = *new StartupCard(session, actions, &other);
    other.show();
    layOut(built);
    EXPECT_EQ(card.size(), built.size());
    EXPECT_EQ(grabAt(card), grabAt(built));
  }
}

// On the page, frame by frame: as the last risky row goes out, the card's
// height eases from what it was to what the all-clear line and the removal's
// notice take, never outside the two; the notice and the next card only
// ever move the one way; and the notice is not drawn at full strength while
// the row is still in sight. Settled, the page is the one built with
// nothing risky.
TEST_F(ProtectionPageTest, TheCardClosesBehindItsLastRow) {
  const QString notice = QStringLiteral("Nombre a ya no se abrirá al iniciar sesión.");
  const auto strength = [](QWidget* widget) {
    if (!widget || !widget->isVisible()) return 0.0;
    auto* effect = qobject_cast<design::StepEffect*>(widget->graphicsEffect());
    return effect ? effect->look().opacity : 1.0;
  };
  // Never turns back.
  const auto oneWay = [](const std::vector<int>& places) {
    int way = 0;
    for (std::size_t i = 1; i < places.size(); ++i) {
      const int step = places[i] - places[i - 1];
      if (step * way < 0) return false;
      if (step) way = step;
    }
    return true;
  };
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "less motion" : "motion");
    design::testing::ReducedMotion preference(reduce);
    session.show(kit::ProtectionPhaseKind::ready, true);
    session.setNotice(std::nullopt);
    session.setRisky({risky("a", true, {}, {kit::StartupRisk::knownAdware, kit::StartupRisk::unsignedCode})});
    ProtectionResults page(session, actions);
    page.show();
    grabAt(page, {1100, 900});
    StartupCard* card = page.startup();
    const auto below = [&] { return page.apps()->mapTo(&page, QPoint()).y(); };
    ASSERT_EQ(card->rows().size(), 1);
    QPointer<QWidget> row = card->rows()[0];
    const int fromHeight = card->height();

    session.setRisky({});
    session.setNotice(notice);
    std::vector<int> heights{fromHeight}, belows{below()}, notices;
    for (int frame = 0; frame < 90; ++frame) {
      design::testing::advance(1.0 / 60);
      for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
      heights.push_back(card->height());
      belows.push_back(below());
      auto* line = card->findChild<design::NoticeLine*>();
      if (line && line->isVisible()) notices.push_back(line->mapTo(&page, QPoint()).y());
      if (row && row->isVisible() && strength(row) > 0.02) {
        EXPECT_LT(strength(line), 0.98) << "frame " << frame;
      }
    }
    design::testing::advance(2);
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    const int toHeight = card->height();
    EXPECT_EQ(strength(card->findChild<design::NoticeLine*>()), 1.0);
    for (std::size_t i = 0; i < heights.size(); ++i) {
      EXPECT_GE(heights[i], std::min(fromHeight, toHeight)) << "frame " << i;
      EXPECT_LE(heights[i], std::max(fromHeight, toHeight)) << "frame " << i;
    }
    EXPECT_TRUE(oneWay(belows));
    EXPECT_TRUE(oneWay(notices));
    EXPECT_EQ(belows.back() - belows.front(), toHeight - fromHeight);

    ProtectionResults built(session, actions);
    built.show();
    grabAt(built, {1100, 900});
    EXPECT_EQ(built.startup()->height(), toHeight);
    EXPECT_EQ(built.apps()->mapTo(&built, QPoint()).y(), below());
  }
}

// A notice that comes while the rows stay (a removal that failed) fades in
// as its place opens under them: the card grows a little each frame.
TEST_F(ProtectionPageTest, ANoticeOpensItsPlace) {
  session.setNotice(std::nullopt);
  session.setRisky({risky("a", true, {})});
  QWidget page;
  page.resize(520, 600);
  auto* holder = new QVBoxLayout(&page);
  StartupCard& card = *new StartupCard(session, actions);
  holder->addWidget(&card);
  holder->addStretch(1);
  page.show();
  grabAt(page);
  const int from = card.height();

  session.setNotice(QStringLiteral("No se pudo quitar Nombre a."));
  std::vector<int> heights{from};
  std::vector<double> strengths;
  for (int frame = 0; frame < 60; ++frame) {
    design::testing::advance(1.0 / 60);
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    heights.push_back(card.height());
    auto* effect = qobject_cast<design::StepEffect*>(card.notice()->graphicsEffect());
    strengths.push_back(effect ? effect->look().opacity : 1.0);
  }
  const int to = from + 12 + card.notice()->height();
  EXPECT_EQ(heights.back(), to);
  EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
  EXPECT_TRUE(std::is_sorted(strengths.begin(), strengths.end()));
  EXPECT_LT(strengths.front(), 0.5);
  EXPECT_GT(std::count_if(heights.begin(), heights.end(), [&](int h) { return h > from && h < to; }), 3);
  EXPECT_EQ(card.notice()->graphicsEffect(), nullptr);
}

TEST_F(ProtectionPageTest, AppsCardListsFindingsThenTheHint) {
  AppsCard card(session, actions);
  card.show();
  session.setAppsChecked(86);
  grabAt(card, {520, 300});
  EXPECT_EQ(card.trailing(), QStringLiteral("86 revisadas"));
  EXPECT_TRUE(accessibleTexts(card).contains(AppsCard::allClearText));
  EXPECT_FALSE(accessibleTexts(card).contains(AppsCard::hintText));

  session.setApps({{QStringLiteral("/usr/share/applications/editor-pro.desktop"), kit::AppFinding::Issue::unsignedCode},
                   {QStringLiteral("/home/u/.local/share/applications/casera.desktop"),
                    kit::AppFinding::Issue::unidentified}});
  grabAt(card, {520, 300});
  const QStringList texts = accessibleTexts(card);
  EXPECT_TRUE(texts.contains(QStringLiteral("editor-pro")));
  EXPECT_TRUE(texts.contains(QStringLiteral("casera")));
  EXPECT_TRUE(texts.contains(AppsCard::hintText));
  const auto show = buttons(card, QStringLiteral("Mostrar"));
  ASSERT_EQ(show.size(), 2);
  show[1]->click();
  EXPECT_EQ(revealed, QStringList{"/home/u/.local/share/applications/casera.desktop"});

  // Nowhere to show a file (no file manager, no xdg-open): no "Mostrar".
  ProtectionActions noShower = actions;
  noShower.reveal = nullptr;
  AppsCard bare(session, noShower);
  bare.show();
  grabAt(bare, {520, 300});
  EXPECT_TRUE(accessibleTexts(bare).contains(QStringLiteral("casera")));
  EXPECT_TRUE(buttons(bare, QStringLiteral("Mostrar")).isEmpty());

  // An entry that is there is called by its name, as Aplicaciones calls it,
  // not by its file's id; one without a name keeps the id.
  QTemporaryDir folder;
  const QString named = folder.filePath(QStringLiteral("org.abuela.Recetas.desktop"));
  const QString nameless = folder.filePath(QStringLiteral("org.club.Calendario.desktop"));
  for (const auto& [path, text] : {std::pair{named, QByteArray("[Desktop Entry]\nName= Recetas de la abuela \n")},
                                   std::pair{nameless, QByteArray("[Desktop Entry]\nName=\nExec=cal\n")}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  session.setApps({{named, kit::AppFinding::Issue::unidentified}, {nameless, kit::AppFinding::Issue::unidentified}});
  grabAt(card, {520, 300});
  const QStringList shown = accessibleTexts(card);
  EXPECT_TRUE(shown.contains(QStringLiteral("Recetas de la abuela"))) << shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("org.abuela.Recetas")));
  EXPECT_TRUE(shown.contains(QStringLiteral("org.club.Calendario")));
}

TEST_F(ProtectionPageTest, PermissionsCardStates) {
  PermissionsCard card(session, actions);
  card.show();
  grabAt(card, {520, 300});
  EXPECT_EQ(card.trailing(), QString());
  QStringList texts = accessibleTexts(card);
  EXPECT_TRUE(texts.contains(PermissionsCard::needsAccessText));
  const auto ask = buttons(card, QStringLiteral("Dar acceso"));
  ASSERT_EQ(ask.size(), 1);
  // At the card's own height, the pill stands 12 under the explanation, on
  // its leading edge.
  grabAt(card, {520, card.heightForWidth(520)});
  const auto* pill = qobject_cast<design::PillButton*>(ask[0]);
  ASSERT_TRUE(pill);
  const QLabel* why = nullptr;
  for (const QLabel* label : card.findChildren<QLabel*>())
    if (label->text() == PermissionsCard::needsAccessText) why = label;
  ASSERT_TRUE(why);
  const QRect box(pill->mapTo(&card, pill->pillRect().topLeft().toPoint()), pill->pillRect().size().toSize());
  const QRect text(why->mapTo(&card, QPoint()), why->size());
  EXPECT_EQ(text.height(), why->heightForWidth(why->width()));
  EXPECT_EQ(box.top() - text.bottom() - 1, 12);
  EXPECT_EQ(box.left(), text.left());
  ask[0]->click();
  EXPECT_EQ(askedForAccess, 1);

  session.setGrants(std::vector<kit::PermissionGrant>{});
  grabAt(card, {520, 300});
  EXPECT_EQ(card.trailing(), QStringLiteral("0 apps"));
  EXPECT_TRUE(accessibleTexts(card).contains(PermissionsCard::allClearText));

  session.setGrants(std::vector<kit::PermissionGrant>{{"kTCCServiceMicrophone", "org.gnome.Cheese"},
                                                      {"kTCCServiceCamera", "org.gnome.Cheese"}});
  grabAt(card, {520, 300});
  EXPECT_EQ(card.trailing(), QStringLiteral("1 apps"));
  const auto rows = card.findChildren<PermissionRow*>();
  ASSERT_EQ(rows.size(), 2);
  const auto* camera = card.findChild<PermissionRow*>(QStringLiteral("kTCCServiceCamera"));
  const auto* microphone = card.findChild<PermissionRow*>(QStringLiteral("kTCCServiceMicrophone"));
  ASSERT_TRUE(camera && microphone);
  EXPECT_LT(camera->mapTo(&card, QPoint()).y(), microphone->mapTo(&card, QPoint()).y());
  buttons(const_cast<PermissionRow&>(*camera), QStringLiteral("Revisar"))[0]->click();
  EXPECT_EQ(opened, QStringList{"x-apple.systempreferences:com.apple.preference.security?Privacy_Camera"});

  std::vector<kit::PermissionGrant> six;
  for (const char* app : {"a.one", "b.two", "c.three", "d.four", "e.five", "f.six"}) six.push_back({"kTCCServiceScreenCapture", app});
  session.setGrants(six);
  grabAt(card, {520, 300});
  const auto screen = card.findChildren<PermissionRow*>();
  ASSERT_EQ(screen.size(), 1);
  EXPECT_EQ(screen[0]->iconCount(), 4);
  // The four icons overlap by 6, each later one over the one before.
  std::vector<QWidget*> icons;
  for (QWidget* w : screen[0]->findChildren<QWidget*>())
    if (w->size() == QSize(24, 24) && w->minimumSize() == QSize(24, 24)) icons.push_back(w);
  ASSERT_EQ(icons.size(), 4u);
  for (std::size_t n = 1; n < icons.size(); ++n) EXPECT_EQ(icons[n]->x() - icons[n - 1]->x(), 18) << n;
  EXPECT_TRUE(accessibleTexts(card).contains(QStringLiteral("One, Two, Three, Four, Five, Six")));
  EXPECT_EQ(card.trailing(), QStringLiteral("6 apps"));
}

TEST_F(ProtectionPageTest, PagePlacesArtHeaderAndCards) {
  ProtectionResults page(session, actions);
  session.show(kit::ProtectionPhaseKind::ready, true);
  page.show();
  const QImage shot = grabAt(page, {1100, 720});
  if (qEnvironmentVariableIsSet("PROTECTION_SHOT")) shot.save(qEnvironmentVariable("PROTECTION_SHOT"));
  // The artwork's slot, 420 px with the art at its middle, 48 px, then a
  // column as wide as the room left, up to 560 px: here 632 px are left.
  EXPECT_EQ(page.art()->x() + page.art()->width() / 2, 210);
  const QRect column(page.header()->mapTo(&page, QPoint()), page.header()->size());
  const QRect cards(page.scroller()->mapTo(&page, QPoint()), page.scroller()->size());
  EXPECT_EQ(cards.left(), 420 + 48);
  EXPECT_EQ(cards.width(), 560);
  EXPECT_EQ(page.defenses()->width(), 560);
  // The header's ring stands on the same edge, its glow spreading past it.
  const auto ringLeft = [&] {
    design::ScoreRing* ring = page.header()->ring();
    return ring->mapTo(&page, ring->ringRect().topLeft().toPoint()).x();
  };
  EXPECT_EQ(ringLeft(), 420 + 48);
  EXPECT_EQ(column.left(), 420 + 48 - design::ScoreRing::glowRoom);
  for (const auto& [pageWidth, columnWidth] : {std::pair{1300, 560}, std::pair{980, 512}}) {
    grabAt(page, {pageWidth, 720});
    EXPECT_EQ(page.scroller()->mapTo(&page, QPoint()).x(), 420 + 48) << pageWidth;
    EXPECT_EQ(ringLeft(), 420 + 48) << pageWidth;
    EXPECT_EQ(page.defenses()->width(), columnWidth) << pageWidth;
  }
  // With less room than the column needs beside the whole slot (a window at
  // its minimum size) the column keeps its least, reaching the page's
  // edge, and the slot narrows with the art in it.
  grabAt(page, {640, 720});
  const int least = page.defenses()->width();
  const int slot = page.scroller()->mapTo(&page, QPoint()).x() - 48;
  EXPECT_LT(slot, 420);
  EXPECT_EQ(slot + 48 + least, 640);
  EXPECT_EQ(page.art()->x() + page.art()->width() / 2, slot / 2);
  EXPECT_EQ(page.art()->artSize(), std::round(300.0 * slot / 420));
  EXPECT_EQ(ringLeft(), slot + 48);
  grabAt(page, {1100, 720});
  // The sample: the firewall off, two risky login items, one unsigned app.
  EXPECT_EQ(page.header()->titleText(), QStringLiteral("4 cosas que revisar"));
  // The cards scroll below the header, without scroll bars.
  EXPECT_GT(cards.top(), column.bottom() - design::ScoreRing::glowRoom);
  EXPECT_EQ(page.scroller()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // Something is drawn on both sides.
  const auto inked = [&](QRect area) {
    int n = 0;
    for (int y = area.top(); y < area.bottom(); y += 4)
      for (int x = area.left(); x < area.right(); x += 4)
        if (design::testing::distance(shot.pixelColor(x, y), design::Palette::night950) > 20) ++n;
    return n;
  };
  EXPECT_GT(inked(QRect(0, 0, 420, 720)), 50);
  EXPECT_GT(inked(QRect(468, 0, 560, 720)), 50);
  EXPECT_EQ(page.art()->mode(), design::HeroArt::Mode::idle);
  EXPECT_EQ(page.art()->artSize(), 300);
  // Nothing left to review: the artwork's done look.
  session.setSecurity({});
  session.setRisky({});
  session.setApps({});
  EXPECT_EQ(page.art()->mode(), design::HeroArt::Mode::done);
}

// The one-line text under `widget` that says `text`, shown.
const QWidget* lineOf(const QWidget& widget, const QString& text) {
  for (const QWidget* w : widget.findChildren<QWidget*>()) {
    const auto* kit = dynamic_cast<const design::KitAccessible*>(w);
    if (kit && kit->accessibleText() == text && w->isVisibleTo(&widget)) return w;
  }
  return nullptr;
}

// The page as wide as a window at its least size and at its default leave
// it, with a login item renamed after it was shown: the art gives way for
// the item's name, a list of apps and a short path, which it can show
// whole, and not for a path longer than all it could give, which stays cut
// in its middle. Nothing on the page is cut beside room.
TEST_F(ProtectionPageTest, TheArtGivesWayForNamesItCanShowWholeNotForLongPaths) {
  auto sync = risky("sync", false, QStringLiteral("/home/marta/.config/autostart/nextcloud.desktop"),
                    {kit::StartupRisk::unsignedCode});
  sync.item.label = QStringLiteral("Nextcloud");
  sync.item.program = QStringLiteral("/usr/bin/nextcloud --background");
  auto updater = risky("updater", true, {}, {kit::StartupRisk::unsignedCode, kit::StartupRisk::hiddenLocation});
  const QString longPath = QStringLiteral(
      "\"/home/marta/.local/share/.wk/updater\" --silent --interval=3600 --log=/home/marta/.local/share/.wk/log");
  updater.item.program = longPath;
  session.show(kit::ProtectionPhaseKind::ready, true);
  session.setRisky({sync, updater});
  ProtectionResults page(session, actions);
  page.show();
  grabAt(page, {684, 560});
  // The same item, named in full now: the score and the header stay.
  sync.item.label = QStringLiteral("Nextcloud Desktop Sync Client");
  session.setRisky({sync, updater});
  QCoreApplication::processEvents();
  const double leastArt = std::round(300.0 * design::HeroRow::leastSlot / design::HeroRow::slot);
  for (const int width : {684, 884}) {
    SCOPED_TRACE(width);
    grabAt(page, {width, 560});
    for (const QString& text : {QStringLiteral("Nextcloud Desktop Sync Client"), QStringLiteral("Zoom, Discord, Chrome"),
                                QStringLiteral("/usr/bin/nextcloud --background")}) {
      const QWidget* line = lineOf(page, text);
      ASSERT_TRUE(line) << text.toStdString();
      EXPECT_GE(line->width(), line->sizeHint().width()) << text.toStdString();
      EXPECT_LE(line->mapTo(&page, QPoint(line->width(), 0)).x(), width) << text.toStdString();
    }
    const QWidget* path = lineOf(page, longPath);
    ASSERT_TRUE(path);
    EXPECT_LT(path->width(), path->sizeHint().width());
    EXPECT_GT(page.art()->artSize(), leastArt);
    for (const devtools::LayoutFault& fault : devtools::layoutFaults(page))
      ADD_FAILURE() << devtools::describe(fault).toStdString();
  }
}

// On this desktop: a settings button only where the system has the page, and
// no request for disk access, which would not let the portal's store be read.
TEST_F(ProtectionPageTest, TheApplicationsActionsLeadOnlyWhereThereIsAPage) {
  const QString camera = kit::PermissionGrant{QStringLiteral("kTCCServiceCamera"), {}}.settingsURL();
  auto permissions = std::make_shared<kit::testing::FakePermissions>();
  permissions->opensEveryLink = false;
  permissions->openable = {camera};
  kit::AppModel model(kit::HistoryStore::open(dir.filePath(QStringLiteral("Sorvel.store"))),
                      kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))),
                      kit::testing::OwnMachine().services(&settings, &feedback, permissions));
  const ProtectionActions app = ProtectionActions::of(model);
  EXPECT_FALSE(app.askDiskAccess);

  PermissionsCard card(session, app);
  card.show();
  grabAt(card, {520, 300});
  QStringList texts = accessibleTexts(card);
  EXPECT_TRUE(texts.contains(PermissionsCard::unreadableText));
  EXPECT_TRUE(texts.contains(QStringLiteral("Sin datos")));
  EXPECT_FALSE(texts.contains(PermissionsCard::needsAccessText));
  EXPECT_TRUE(buttons(card, QStringLiteral("Dar acceso")).isEmpty());

  session.setGrants(std::vector<kit::PermissionGrant>{{"kTCCServiceMicrophone", "org.gnome.Cheese"},
                                                      {"kTCCServiceCamera", "org.gnome.Cheese"}});
  grabAt(card, {520, 300});
  const auto review = buttons(card, QStringLiteral("Revisar"));
  ASSERT_EQ(review.size(), 1);
  EXPECT_TRUE(card.findChild<PermissionRow*>(QStringLiteral("kTCCServiceCamera"))->isAncestorOf(review[0]));
  review[0]->click();
  EXPECT_EQ(permissions->calls, QStringList{QStringLiteral("open ") + camera});

  // A defence in warning whose settings the desktop does not have.
  session.setSecurity({defence("firewall", State::warning, *kit::SecurityCheck::parseFirewall({}).settingsURL)});
  DefensesCard defences(session, app);
  defences.show();
  grabAt(defences, {520, 200});
  EXPECT_TRUE(buttons(defences, QStringLiteral("Abrir Ajustes")).isEmpty());
}

}  // namespace
}  // namespace sorvel::protection
