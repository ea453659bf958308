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

}  // namespace sorvel::design
