// The wholeness check on small windows: ones that are whole, and faults of
// each kind, each found and named.
#include "ui/devtools/layout_check.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "ui/design/bleed.h"
#include "ui/design/figures.h"
#include "ui/design/hero_art.h"
#include "ui/design/hero_row.h"
#include "ui/design/line_text.h"
#include "ui/design/scrolling.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::devtools {
namespace {

using Kind = LayoutFault::Kind;

// A child held at `size`: no layout can shrink or grow it, so a row given less room than its boxes
// need must overlap them or push them out.
QWidget* box(QWidget* parent, QSize size) {
  auto* w = new QWidget(parent);
  w->setFixedSize(size);
  return w;
}

// One window to check: `what` names it in the failure trace, `build` fills the window, `faults`
// lists the kinds layoutFaults must report in its order (empty for a whole window), and `size` is
// the window's size from before building to the grab.
struct Case {
  const char* what;
  std::function<void(QWidget& window)> build;
  std::vector<Kind> faults;
  QSize size = {200, 120};
};

// A widget that paints what it is given, as a chart paints its labels.
class Painted : public QWidget {
 public:
  // `paint` gets the painter and the widget's own rectangle, so a case can draw text anywhere,
  // even outside that rectangle.
  Painted(std::function<void(QPainter&, const QRect&)> paint, QWidget* parent)
      : QWidget(parent), paint_(std::move(paint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint_(p, rect());
  }

 private:
  std::function<void(QPainter&, const QRect&)> paint_;
};

// `at` is in the parent's coordinates.
Painted* painted(QWidget* parent, QRect at, std::function<void(QPainter&, const QRect&)> paint) {
  auto* w = new Painted(std::move(paint), parent);
  w->setGeometry(at);
  return w;
}

// A strip of chips wider than itself, as a row of filters is: the kit's
// strip, or one with no bars and the wheel left to the scroll area's own
// ways, which move it only by its vertical bar.
template <class Area = QScrollArea>
Area* strip(QWidget& window, bool kit = false) {
  auto* area = new Area;
  area->setParent(&window);
  // The plain strip turns both bars off, so nothing but a wheel handler of its own can move its
  // chips sideways.
  if (kit) {
    design::makeClearStrip(area);
  } else {
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Six 50 px chips plus the row's spacing and margins take well over the strip's 160 px, so the
  // row always runs past the strip's end.
  area->setFixedSize(160, 40);
  auto* chips = new QWidget;
  auto* row = new QHBoxLayout(chips);
  for (int i = 0; i < 6; ++i) row->addWidget(box(chips, {50, 20}));
  area->setWidget(chips);
  return area;
}

// A strip that moves along by the wheel's turns, as a mouse's wheel is meant
// to move one.
class WheelStrip : public QScrollArea {
 protected:
  // Each wheel notch (an angle of 120) moves the bar by 120 the other way; accepting the event
  // keeps it from reaching an enclosing scroll area.
  void wheelEvent(QWheelEvent* event) override {
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - event->angleDelta().y());
    event->accept();
  }
};

// A line whose size hint asks for less than its text.
class ShortHinted : public design::LineText {
 public:
  using LineText::LineText;
  // Always asks for 40 px across whatever the text, keeping the height its text needs.
  QSize sizeHint() const override { return {40, LineText::sizeHint().height()}; }
};

// The tune-up's arrangement: the art beside a column of words, in a row as
// wide as the window; the column asks for `columnLeast` at the least, and
// is at most `columnMax` wide.
design::LineText* heroRow(QWidget& window, const QString& words, int columnLeast,
                          int columnMax = QWIDGETSIZE_MAX) {
  // The art and the column are both children of the window, which the HeroRow lays out side by
  // side; `columnMax` caps how far the column may widen.
  auto* art = new design::HeroArt(design::Art::module(kit::Module::tuneup), design::WorldPalette::tuneup,
                                  design::HeroArt::Mode::idle, 300, &window);
  auto* column = new QWidget(&window);
  auto* lines = new QVBoxLayout(column);
  lines->setContentsMargins(0, 0, 0, 0);
  auto* text = new design::LineText(words, design::KitType::meta, Qt::white, Qt::ElideRight, column);
  lines->addWidget(text);
  column->setMinimumWidth(columnLeast);
  new design::HeroRow(&window, art, column, columnMax);
  return text;
}

// One text for every hero-row case, so `wordsWidth` measures exactly what those columns must hold.
const QString words = QStringLiteral("Cachés de usuario, Registros de usuario");

TEST(LayoutCheck, FindsWhatIsCutOrOnTopOfSomethingElse) {
  // The width these words take unelided in the meta type, taken from a free-standing line's size
  // hint.
  const int wordsWidth = design::LineText(words, design::KitType::meta, Qt::white).sizeHint().width();
  const std::vector<Case> cases{
      {"a row of two, a stack of two in one cell, a glow past the edge, elided text",
       [](QWidget& window) {
         // A whole window: the two boxes stacked in one grid cell, the glow past the edge within
         // its bleed margins, and the elided line are all expected to pass with no fault.
         auto* row = new QHBoxLayout(&window);
         row->addWidget(new QLabel(QStringLiteral("Una etiqueta"), &window));
         row->addWidget(new design::LineText(QStringLiteral("Un texto mucho más largo que su sitio"),
                                             design::KitType::body, Qt::white, Qt::ElideRight, &window));
         auto* cell = new QWidget(&window);
         auto* stack = new QGridLayout(cell);
         stack->addWidget(box(cell, {40, 40}), 0, 0);
         stack->addWidget(box(cell, {20, 20}), 0, 0, Qt::AlignCenter);
         row->addWidget(cell);
         auto* glow = box(&window, {60, 60});
         design::setBleed(glow, QMargins(20, 20, 20, 20));
         glow->move(-20, -20);
       },
       {}},
      {"a child past its parent's edge",
       [](QWidget& window) { box(&window, {80, 20})->move(window.width() - 40, 10); },
       {Kind::outside}},
      {"a row given less than its neighbours need: they run onto each other and past its end",
       [](QWidget& window) {
         auto* holder = new QWidget(&window);
         auto* row = new QHBoxLayout(holder);
         // Without a size constraint the holder keeps its 80 px instead of growing to the 120 px
         // its two fixed boxes need, so they overlap and the second runs past the holder.
         row->setSizeConstraint(QLayout::SetNoConstraint);
         row->setContentsMargins(0, 0, 0, 0);
         row->addWidget(box(holder, {60, 20}));
         row->addWidget(box(holder, {60, 20}));
         holder->setGeometry(0, 0, 80, 20);
       },
       {Kind::overlap, Kind::outside}},
      {"a label narrower than its text",
       [](QWidget& window) {
         auto* label = new QLabel(QStringLiteral("Arregla webs que no cargan o cargan mal"), &window);
         // 60 px is far short of this sentence, and a QLabel does not elide, so the check reports
         // cut text.
         label->setFixedWidth(60);
       },
       {Kind::cutText}},
      {"a wrapping label shorter than its lines",
       [](QWidget& window) {
         auto* label = new QLabel(QStringLiteral("Archivos temporales que las apps guardan para ir más rápido."),
                                  &window);
         label->setWordWrap(true);
         // 20 px holds about one wrapped line of the several this sentence takes.
         label->setGeometry(0, 0, 80, 20);
       },
       {Kind::cutText}},
      {"a figure given less than its digits need",
       [](QWidget& window) {
         auto* figure = new design::BigNumber(35'000'000'000, QStringLiteral("Liberaste"), QString(), false, &window);
         // The height is the figure's own, so only the 120 px width falls short.
         figure->setGeometry(0, 0, 120, figure->sizeHint().height());
       },
       {Kind::squeezed}},
      {"a column that scrolls down, its cards too wide to fit across",
       [](QWidget& window) {
         auto* area = new QScrollArea(&window);
         area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         area->setGeometry(0, 0, 100, 100);
         auto* cards = new QWidget;
         // The cards are 160 px wide in a 100 px view with both bars off; the 400 px height is
         // what a column scrolls, and only the width is expected as a fault.
         cards->resize(160, 400);
         area->setWidget(cards);
       },
       {Kind::outside}},
      {"text painted past the widget's left edge, as a chart's first date",
       [](QWidget& window) {
         painted(&window, {20, 20, 100, 40}, [](QPainter& p, const QRect&) {
           // The text begins 6 px left of the widget, where nothing of it is drawn.
           p.drawText(QPointF(-6, 20), QStringLiteral("26 oct"));
         });
       },
       {Kind::cutText}},
      {"text laid into the widget's rectangle, longer than it: cut there",
       [](QWidget& window) {
         painted(&window, {20, 20, 60, 20}, [](QPainter& p, const QRect& r) {
           // Drawn into the rectangle without eliding, so the part past 60 px is lost.
           p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sin abrir en más de un año"));
         });
       },
       {Kind::cutText}},
      {"painted text inside, elided to fit, and clipped inside the widget on purpose",
       [](QWidget& window) {
         painted(&window, {20, 20, 100, 60}, [](QPainter& p, const QRect& r) {
           // Three draws the check must accept: text well inside, text elided to the rectangle
           // less 4 px each side, and a full line the painter itself clips to a 40 px box.
           p.drawText(QPointF(4, 16), QStringLiteral("26 oct"));
           const QString line = QStringLiteral("Sin abrir en más de un año");
           p.drawText(QPointF(4, 34), p.fontMetrics().elidedText(line, Qt::ElideRight, r.width() - 8));
           p.setClipRect(QRect(4, 40, 40, 20));
           p.drawText(QPointF(4, 54), line);
         });
       },
       {}},
      {"a strip of chips past its end that the wheel does not move",
       [](QWidget& window) { strip(window); },
       {Kind::unreachable}},
      {"strips of chips that the wheel moves along (ours and the kit's), and one that holds all its chips",
       [](QWidget& window) {
         // This strip moves by the wheel, the kit's strip is moved beside it at x 200, and a plain
         // strip widened to 400 px below them needs no moving, since all its chips fit.
         strip<WheelStrip>(window);
         strip(window, true)->move(200, 0);
         QScrollArea* wide = strip(window);
         wide->setFixedSize(400, 40);
         wide->move(0, 50);
       },
       {},
       {420, 120}},
      {"words elided in the column while the art beside them could give way",
       [](QWidget& window) { heroRow(window, words, 100); },
       {Kind::elidedBesideRoom},
       {520, 320}},
      {"a column whose least holds its words: the art gives way",
       [wordsWidth](QWidget& window) { heroRow(window, words, wordsWidth); },
       {},
       {520, 320}},
      {"a path longer than all the art could give: the ellipsis is the only way",
       [](QWidget& window) {
         // The path is far wider than the column could become even with all the art's room, so
         // eliding it is no fault.
         heroRow(window, QStringLiteral("/home/marta/.local/share/Steam/steamapps/common/Proton 8.0/dist"), 100);
       },
       {},
       {520, 320}},
      {"words a column near its maximum cannot show whole, however much the art gives",
       // The art could give 52 px, the words lack 46, and the column may
       // widen by 40 only.
       [wordsWidth](QWidget& window) { heroRow(window, words, wordsWidth - 46, wordsWidth - 6); },
       {},
       {design::HeroRow::leastSlot + 52 + design::HeroRow::gap + wordsWidth - 46, 320}},
      {"a line that asks for less than its text, elided beside empty room",
       [](QWidget& window) {
         auto* row = new QHBoxLayout(&window);
         // The layout gives the line its 40 px hint and the stretch the rest, so it is elided
         // beside room it could have used.
         row->addWidget(new ShortHinted(words, design::KitType::meta, Qt::white, Qt::ElideRight, &window));
         row->addStretch(1);
       },
       {Kind::elidedBesideRoom},
       {300, 40}},
      {"an elided line beside a stretch and a button, the window too narrow for both",
       [](QWidget& window) {
         auto* row = new QHBoxLayout(&window);
         // At 160 px the button and the line's least already fill the row, leaving the stretch
         // nothing to give, so the elision is no fault.
         row->addWidget(new design::LineText(words, design::KitType::meta, Qt::white, Qt::ElideRight, &window));
         row->addStretch(1);
         row->addWidget(box(&window, {60, 20}));
       },
       {},
       {160, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    // The size is set before `build`, since a build may place children by the window's width.
    window.resize(c.size);
    c.build(window);
    window.show();
    // The check runs on the window shown and grabbed at the case's size.
    design::testing::grabAt(window, c.size);
    std::vector<Kind> found;
    QStringList lines;
    for (const LayoutFault& fault : layoutFaults(window)) {
      found.push_back(fault.kind);
      lines << describe(fault);
    }
    // Kinds are compared in order; on a mismatch every fault's description is printed.
    EXPECT_EQ(found, c.faults) << lines.join(QLatin1Char('\n')).toStdString();
  }
}

// The check turns the wheel over a strip to see it move: the strip, and
// the page around it, are left where they were.
TEST(LayoutCheck, PutsBackWhatItScrolled) {
  QWidget window;
  window.resize(200, 120);
  auto* page = new QScrollArea(&window);
  page->setGeometry(0, 0, 200, 120);
  auto* content = new QWidget;
  content->resize(160, 400);
  page->setWidget(content);
  // The strip stands at y 150, below the page's 120 px view, so it is reachable only by scrolling
  // the page.
  WheelStrip* chips = strip<WheelStrip>(*content);
  chips->move(0, 150);
  window.show();
  design::testing::grabAt(window, {200, 120});
  // Both bars start away from zero, so a check that scrolled them and reset them to zero, not to
  // these values, would fail below.
  chips->horizontalScrollBar()->setValue(30);
  page->verticalScrollBar()->setValue(100);
  QStringList lines;
  for (const LayoutFault& fault : layoutFaults(window)) lines << describe(fault);
  // The wheel-driven strip is reachable, so this window is whole and any fault here comes from the
  // scrolling itself.
  EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(chips->horizontalScrollBar()->value(), 30);
  EXPECT_EQ(page->verticalScrollBar()->value(), 100);
}

}  // namespace
}  // namespace sorvel::devtools
