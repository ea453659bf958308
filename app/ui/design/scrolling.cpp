#include "ui/design/scrolling.h"

namespace sorvel::design {

void makeClear(QScrollArea* area, Qt::ScrollBarPolicy vertical) {
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(vertical);
  area->setWidgetResizable(true);
  area->viewport()->setAutoFillBackground(false);
}

void setClearWidget(QScrollArea* area, QWidget* content) {
  area->setWidget(content);
  content->setAutoFillBackground(false);
}

QScrollArea* cardColumn(QWidget* parent, int spacing, QVBoxLayout*& cards) {
  auto* area = new QScrollArea(parent);
  makeClear(area);
  auto* content = new QWidget();
  cards = new QVBoxLayout(content);
  cards->setContentsMargins(0, 0, 0, 16);
  cards->setSpacing(spacing);
  cards->addStretch(1);
  setClearWidget(area, content);
  return area;
}

}  // namespace sorvel::design
