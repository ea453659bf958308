#include "ui/design/busy_link.h"

#include <QResizeEvent>

#include "ui/design/controls.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/small_spinner.h"

namespace sorvel::design {

BusyLink::BusyLink(const QString& label, QWidget* parent)
    : QWidget(parent),
      link_(new LinkButton(label, this)),
      spinner_(new SmallSpinner(16, SmallSpinner::Speech::inFlight, this)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  spinner_->hide();
  connect(link_, &QAbstractButton::clicked, this, &BusyLink::clicked);
  place();
}

void BusyLink::setBusy(bool busy) {
  // The place keeps the focus while the spinner stands in it.
  if (busy) handFocus(link_, this);
  link_->setVisible(!busy);
  spinner_->setVisible(busy);
  if (!busy) handFocus(this, link_);
}

bool BusyLink::busy() const { return !spinner_->isHidden(); }

QSize BusyLink::sizeHint() const { return link_->sizeHint().expandedTo(spinner_->sizeHint()); }

void BusyLink::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void BusyLink::place() {
  link_->setGeometry(rect());
  QRect spinner(QPoint(), spinner_->sizeHint());
  spinner.moveCenter(rect().center());
  spinner_->setGeometry(spinner);
}

}  // namespace sorvel::design

#include "moc_busy_link.cpp"
