/*
 * Keeps a link and a spinner in the same rectangle and shows one at a time; the size hint is the
 * larger of the two, so the place does not change size when they swap. The link fills the widget
 * and the spinner sits centred at its own hint size, both placed again on every resize.
 */
#include "ui/design/busy_link.h"

#include <QResizeEvent>

#include "ui/design/accessibility.h"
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

void BusyLink::setItem(const QString& item) {
  nameItemAction(link_, item);
  // The spinner's work takes the link's accessible name as nameItemAction has just set it, so the
  // two stay alike only when set through here.
  spinner_->setWork(link_->accessibleName());
}

void BusyLink::setBusy(bool busy) {
  // What comes in is shown before the focus goes to it from what leaves.
  QWidget* comes = busy ? static_cast<QWidget*>(spinner_) : link_;
  QWidget* goes = busy ? static_cast<QWidget*>(link_) : spinner_;
  comes->show();
  handFocus(goes, comes);
  goes->hide();
}

// Read from the spinner's own hidden flag, not its visibility, so the answer holds while the whole
// widget is hidden.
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
