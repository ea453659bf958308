#include "ui/design/figures.h"
#include "ui/design/notice_line.h"
#include "ui/design/surface.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "kit/core/motion_preference.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

using testing::accessibleTexts;
using testing::distance;
using testing::grabAt;
using testing::ReducedMotion;

using testing::testClock;

TEST(Figures, ValuesThatCannotBeCountsNeverFail) {
  struct Row {
    double value;
    std::uint64_t bytes;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (Row r : {Row{999.5, 1000}, Row{0.49, 0}, Row{-3, 0}, Row{std::nan(""), 0}, Row{inf, 0}, Row{-inf, 0},
                Row{18446744073709551616.0, std::numeric_limits<std::uint64_t>::max()},
                Row{1e30, std::numeric_limits<std::uint64_t>::max()}, Row{12410000000.0, 12410000000}})
    EXPECT_EQ(figureBytes(r.value), r.bytes) << r.value;
}

TEST(BigNumber, CountsUpAfterTheEntranceDelayAndEndsOnItsFigure) {
  QWidget page;
  setEntranceDelay(&page, 0.18);
  auto* figure =
      new BigNumber(12410000000, QStringLiteral("Hasta"), QStringLiteral("listos para limpiar"), true, &page);
  page.resize(500, 120);
  page.show();
  // Starts at zero, holds through the delay, then rolls.
  EXPECT_EQ(figure->numberText() + " " + figure->unitText(), QStringLiteral("0 B"));
  testClock().advance(0.15);
  Animator::instance().tick();
  EXPECT_EQ(figure->numberText(), QStringLiteral("0"));
  testClock().advance(0.5);
  Animator::instance().tick();
  EXPECT_NE(figure->numberText(), QStringLiteral("0"));
  EXPECT_TRUE(figure->counting());

  grabAt(page);
  EXPECT_EQ(figure->numberText(), QStringLiteral("12,4"));
  EXPECT_EQ(figure->unitText(), QStringLiteral("GB"));
  EXPECT_EQ(accessibleTexts(page), QStringList{QStringLiteral("Hasta 12,4 GB, listos para limpiar")});
}

TEST(BigNumber, ZeroReducedMotionAndSnapshotRunsShowTheFigureAtOnce) {
  {
    BigNumber zero(0, std::nullopt, QStringLiteral("nada que limpiar"), true);
    zero.show();
    EXPECT_FALSE(zero.counting());
    EXPECT_EQ(zero.numberText() + " " + zero.unitText(), QStringLiteral("0 B"));
  }
  {
    ReducedMotion reduce(true);
    BigNumber figure(5000, std::nullopt, QString(), true);
    figure.show();
    EXPECT_FALSE(figure.counting());
    EXPECT_EQ(figure.numberText(), QStringLiteral("5,0"));
    figure.setBytes(7000);  // a change jumps too
    EXPECT_FALSE(figure.counting());
    EXPECT_EQ(figure.numberText(), QStringLiteral("7,0"));
  }
  {
    qputenv("APP_SNAPSHOT", "1");
    BigNumber figure(5000, std::nullopt, QString(), true);
    figure.show();
    qunsetenv("APP_SNAPSHOT");
    EXPECT_FALSE(figure.counting());
    EXPECT_EQ(figure.unitText(), QStringLiteral("KB"));
  }
}

TEST(BigNumber, ALaterChangeRollsFromTheOldFigure) {
  BigNumber figure(2000000, std::nullopt, QString(), false);
  figure.show();
  EXPECT_FALSE(figure.counting());
  figure.setBytes(4000000);
  EXPECT_TRUE(figure.counting());
  testClock().advance(0.1);
  Animator::instance().tick();
  const double shown = figure.numberText().replace(',', '.').toDouble();
  EXPECT_GT(shown, 2.0);
  EXPECT_LT(shown, 4.0);
  Animator::instance().finishAll();
  EXPECT_EQ(figure.numberText(), QStringLiteral("4,0"));
}

// A figure on its way (counting up as its page opens, rolling to a new
// number) is heard at the number it ends on, from its first step: a reader
// that meets it then never hears "Liberaste 0 B" under a page that shows
// 86,0 KB.
TEST(Figures, AFigureOnItsWayIsHeardAtItsEnd) {
  QWidget page;
  page.resize(500, 300);
  page.show();
  auto* counted =
      new BigNumber(86000, QStringLiteral("Liberaste"), QStringLiteral("Tu Mac está más ligero."), true, &page);
  auto* rolled = new BigNumber(2000000, std::nullopt, QStringLiteral("seleccionados"), false, &page);
  rolled->show();
  auto* counter = new CountingBytes(1000, KitType::headline, &page);
  counter->show();
  auto* label = new QLabel(&page);
  RollingFigure* labelFigure = nullptr;
  labelFigure = new RollingFigure(label, 4, [&] { label->setText(QString::number(labelFigure->value())); });
  labelFigure->tellAs([](double n) { return QStringLiteral("%1 ajustes aplicados").arg(n); });
  labelFigure->countUpOnShow(Motion::countUp);
  label->show();
  counted->show();
  rolled->setBytes(1600000000);
  counter->animateTo(86000, Motion::selection);
  labelFigure->rollTo(7, Motion::figureRoll);
  ASSERT_TRUE(counted->counting() && rolled->counting() && labelFigure->rolling());
  const std::pair<QWidget*, QString> figures[] = {{counted, "Liberaste 86,0 KB, Tu Mac está más ligero."},
                                                  {rolled, "1,6 GB, seleccionados"},
                                                  {counter, "86,0 KB"},
                                                  {label, "7 ajustes aplicados"}};
  for (const double step : {0.0, 0.1, 0.2}) {
    testClock().advance(step);
    Animator::instance().tick();
    for (const auto& [figure, said] : figures) EXPECT_EQ(readerName(figure), said) << step << " s on";
  }
  EXPECT_NE(counted->numberText(), QStringLiteral("86,0"));  // still on its way
  Animator::instance().finishAll();
  for (const auto& [figure, said] : figures) EXPECT_EQ(readerName(figure), said) << "at its end";
}

TEST(CountingBytes, RoundsBeforeChoosingTheUnitAndKeepsDigitsEqual) {
  CountingBytes counter(999.5, KitType::headline);
  counter.show();
  EXPECT_EQ(counter.text(), QStringLiteral("1,0 KB"));
  EXPECT_EQ(accessibleTexts(counter), QStringList{QStringLiteral("1,0 KB")});
  counter.setValue(-5);
  EXPECT_EQ(counter.text(), QStringLiteral("0 B"));

  // Equal-width digits: "111 MB" and "888 MB" draw their unit at the same x.
  auto unitLeft = [](double value) {
    CountingBytes c(value, KitType::number);
    const QImage image = grabAt(c, QSize(400, 80));
    for (int x = image.width() - 1; x >= 0; --x)
      for (int y = 0; y < image.height(); ++y)
        if (distance(image.pixelColor(x, y), Palette::night950) > 100) return x;
    return -1;
  };
  EXPECT_EQ(unitLeft(111e6), unitLeft(888e6));
}

TEST(WorldProgressBar, DotAtZeroFullAboveOneAndHonestPercents) {
  WorldProgressBar bar(0, WorldPalette::cleanup);
  QImage zero = grabAt(bar, QSize(200, 6));
  EXPECT_DOUBLE_EQ(bar.fillWidth(), 6);
  EXPECT_LT(distance(zero.pixelColor(3, 3), WorldPalette::cleanup.from), 40);  // the dot
  EXPECT_GT(distance(zero.pixelColor(20, 3), WorldPalette::cleanup.from), 100);

  bar.setValue(0.5);
  QImage half = grabAt(bar);
  EXPECT_DOUBLE_EQ(bar.fillWidth(), 100);
  EXPECT_GT(distance(half.pixelColor(150, 3), WorldPalette::cleanup.from), 100);

  bar.setValue(1.5);
  QImage full = grabAt(bar);
  EXPECT_DOUBLE_EQ(bar.fillWidth(), 200);
  EXPECT_LT(distance(full.pixelColor(190, 3), WorldPalette::cleanup.glow), 40);

  struct Row {
    double value;
    const char* text;
  };
  for (Row r : {Row{0.456, "45 %"}, Row{0.29, "29 %"}, Row{0.57, "57 %"}, Row{0.58, "58 %"}, Row{1.5, "100 %"},
                Row{-1, "0 %"}, Row{std::nan(""), "0 %"}, Row{1.0, "100 %"}, Row{0.999, "99 %"}}) {
    bar.setValue(r.value);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&bar)->text(QAccessible::Value), QString(r.text)) << r.value;
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&bar)->role(), QAccessible::ProgressBar);
}

TEST(NoticeLine, DrawsItsTextPlainAndInItsTint) {
  NoticeLine notice(QStringLiteral("<b>Chrome</b> está abierto"), Ink::danger);
  notice.show();
  const QImage image = grabAt(notice, notice.sizeHint());
  EXPECT_EQ(accessibleTexts(notice), QStringList{QStringLiteral("<b>Chrome</b> está abierto")});
  // Markup is not interpreted: the whole string, brackets included, is drawn.
  EXPECT_GT(notice.sizeHint().width(), KitText(QStringLiteral("Chrome está abierto"), KitType::meta).width() + 20);
  int tinted = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) tinted += distance(image.pixelColor(x, y), Ink::danger) < 30;
  EXPECT_GT(tinted, 20);
}

// How many pixels of a band of rows are drawn in a tint.
int tintedIn(const QImage& image, int top, int bottom, const QColor& tint) {
  int tinted = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < image.width(); ++x) tinted += distance(image.pixelColor(x, y), tint) < 60;
  return tinted;
}

// Narrower than its text, a notice takes more lines and keeps every word,
// each line inside its width; a word wider than a whole line (a path) breaks
// inside itself rather than run past the edge. A maximum width holds even
// where a layout offers more.
TEST(NoticeLine, ANarrowNoticeWrapsAndKeepsEveryWord) {
  const QString text = QStringLiteral("Cierra Safari Technology Preview para limpiar esto");
  NoticeLine notice(text, Ink::warning);
  notice.show();
  grabAt(notice, notice.sizeHint());
  EXPECT_EQ(notice.shownLines(), QStringList{text});
  const int oneLine = notice.height();
  EXPECT_EQ(notice.heightForWidth(notice.sizeHint().width()), oneLine);

  const int narrow = notice.sizeHint().width() / 2;
  const int twoLines = notice.heightForWidth(narrow);
  EXPECT_GE(twoLines, 2 * oneLine - 2);
  const QImage image = grabAt(notice, QSize(narrow, twoLines));
  const QStringList lines = notice.shownLines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.join(QLatin1Char(' ')), text);
  for (const QString& line : lines)
    EXPECT_LE(NoticeLine::glyphSize * 1.2 + NoticeLine::spacing + KitText(line, KitType::meta).width(), narrow + 0.5)
        << line.toStdString();
  // The last line is drawn, not cut off below the first.
  EXPECT_GT(tintedIn(image, twoLines - oneLine, twoLines, Ink::warning), 10);
  EXPECT_EQ(accessibleTexts(notice), QStringList{text});

  const QString path = QStringLiteral("Permiso denegado al leer /home/ana/.local/share/una-carpeta-muy-larga/Fotos");
  notice.setText(path);
  grabAt(notice, QSize(narrow, notice.heightForWidth(narrow)));
  const QStringList pieces = notice.shownLines();
  ASSERT_FALSE(pieces.isEmpty());
  EXPECT_TRUE(pieces.last().endsWith(QStringLiteral("Fotos"))) << pieces.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(pieces.join(QString()).remove(QLatin1Char(' ')), QString(path).remove(QLatin1Char(' ')));
  for (const QString& piece : pieces)
    EXPECT_LE(NoticeLine::glyphSize * 1.2 + NoticeLine::spacing + KitText(piece, KitType::meta).width(), narrow + 0.5)
        << piece.toStdString();

  notice.setMaximumWidth(narrow);
  EXPECT_EQ(notice.sizeHint(), QSize(narrow, notice.heightForWidth(narrow)));
  EXPECT_EQ(notice.heightForWidth(3 * narrow), notice.heightForWidth(narrow));
}

TEST(SurfaceFrame, SelectedAndHoveredUsesTheSelectedFillAndStrongStroke) {
  SurfaceFrame frame(16);
  frame.setSelected(true);
  frame.setHovering(true);
  auto* layout = new QVBoxLayout(&frame);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(true);  // content that covers the whole card
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::black);
  inner->setPalette(palette);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(inner);
  const QImage image = grabAt(frame, QSize(200, 100));
  auto over = [](double alpha, int base) { return static_cast<int>(std::lround(alpha * 255 + (1 - alpha) * base)); };
  // The stroke sits over the content: 0.24 white over black on the edge.
  EXPECT_NEAR(image.pixelColor(100, 0).red(), over(0.24, 0), 3);
  // Without content, the fill is the selected one (0.16), not the hovered one.
  inner->hide();
  const QImage bare = grabAt(frame);
  EXPECT_NEAR(bare.pixelColor(100, 50).red(), over(0.16, 0x04), 2);
  frame.setSelected(false);
  const QImage hovered = grabAt(frame);
  EXPECT_NEAR(hovered.pixelColor(100, 50).red(), over(0.10, 0x04), 2);
  EXPECT_NEAR(hovered.pixelColor(100, 0).red(), over(0.12 + 0.88 * 0.10, 0x04), 3);
}

// The hovered fill eases in over 0.15 s and back out, rather than jumping.
TEST(SurfaceFrame, HoverFillEasesInAndOut) {
  SurfaceFrame frame(16);
  frame.resize(200, 100);
  const auto fillAt = [&frame] {
    QImage drawn = frame.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage canvas(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter(&canvas).drawImage(QPointF(0, 0), drawn);
    return canvas.pixelColor(100, 50).red();
  };
  const int resting = fillAt();
  frame.setHovering(true);
  testClock().advance(0.05);
  Animator::instance().tick();
  const int partway = fillAt();
  Animator::instance().finishAll();
  const int hovered = fillAt();
  EXPECT_NEAR(resting, std::lround(0.06 * 255), 1);
  EXPECT_NEAR(hovered, std::lround(0.10 * 255), 1);
  EXPECT_GT(partway, resting);
  EXPECT_LT(partway, hovered);
  frame.setHovering(false);
  testClock().advance(0.05);
  Animator::instance().tick();
  EXPECT_GT(fillAt(), resting);
  Animator::instance().finishAll();
  EXPECT_EQ(fillAt(), resting);
}

}  // namespace
}  // namespace sorvel::design
