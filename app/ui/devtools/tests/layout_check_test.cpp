// The wholeness check on small windows: one that is whole, and one fault
// of each kind, each found and named.
#include "ui/devtools/layout_check.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "ui/design/bleed.h"
#include "ui/design/figures.h"
#include "ui/design/line_text.h"
#include "ui/design/scrolling.h"
#include "ui/design/tests/grab.h"

namespace sorvel::devtools {
namespace {

using Kind = LayoutFault::Kind;

QWidget* box(QWidget* parent, QSize size) {
  auto* w = new QWidget(parent);
  w->setFixedSize(size);
  return w;
}

struct Case {
  const char* what;
  std::function<void(QWidget& window)> build;
  std::vector<Kind> faults;
};

TEST(LayoutCheck, FindsWhatIsCutOrOnTopOfSomethingElse) {
  const std::vector<Case> cases{
      {"a row of two, a stack of two in one cell, a glow past the edge, elided text",
       [](QWidget& window) {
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
         label->setFixedWidth(60);
       },
       {Kind::cutText}},
      {"a wrapping label shorter than its lines",
       [](QWidget& window) {
         auto* label = new QLabel(QStringLiteral("Archivos temporales que las apps guardan para ir más rápido."),
                                  &window);
         label->setWordWrap(true);
         label->setGeometry(0, 0, 80, 20);
       },
       {Kind::cutText}},
      {"a figure given less than its digits need",
       [](QWidget& window) {
         auto* figure = new design::BigNumber(35'000'000'000, QStringLiteral("Liberaste"), QString(), false, &window);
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
         cards->resize(160, 400);
         area->setWidget(cards);
       },
       {Kind::outside}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.resize(200, 120);
    c.build(window);
    window.show();
    design::testing::grabAt(window, {200, 120});
    std::vector<Kind> found;
    QStringList lines;
    for (const LayoutFault& fault : layoutFaults(window)) {
      found.push_back(fault.kind);
      lines << describe(fault);
    }
    EXPECT_EQ(found, c.faults) << lines.join(QLatin1Char('\n')).toStdString();
  }
}

}  // namespace
}  // namespace sorvel::devtools
