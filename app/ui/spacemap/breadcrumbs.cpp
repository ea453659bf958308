#include "ui/spacemap/breadcrumbs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/design/choreography.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/tokens.h"

namespace sorvel::spacemap {

namespace {
design::KitType typeOf(bool last) { return last ? design::KitType::headline : design::KitType::label; }
}  // namespace

Crumb::Crumb(const QString& title, bool last, bool cuttable, QWidget* parent)
    : KitButton(parent), last_(last), cuttable_(cuttable) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize Crumb::sizeHint() const {
  const design::KitText text(this->text(), typeOf(last_));
  return {static_cast<int>(std::ceil(text.width())), static_cast<int>(std::ceil(text.height()))};
}

QSize Crumb::minimumSizeHint() const {
  if (!cuttable_) return sizeHint();
  // Where the row has no room for long names, a letter and "…".
  const design::KitText least(QStringLiteral("W…"), typeOf(last_));
  return {std::min(sizeHint().width(), static_cast<int>(std::ceil(least.width()))), sizeHint().height()};
}

void Crumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const design::KitText text = design::fittedText(this->text(), typeOf(last_), width());
  p.setPen(last_ ? design::Ink::textPrimary : design::Ink::textSecondary);
  text.draw(p, QPointF(0, (height() - text.height()) / 2 + text.ascent()));
}

Breadcrumbs::Breadcrumbs(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(spacing);
  row_->addStretch(1);
}

QList<Crumb*> Breadcrumbs::crumbs() const { return findChildren<Crumb*>(Qt::FindDirectChildrenOnly); }

void Breadcrumbs::setStack(const std::vector<kit::LensNode>& stack) {
  // A crumb holding the focus (the one just pressed) hands it to the row,
  // which stays, and the row to the new crumb in its place.
  const QList<Crumb*> before = crumbs();
  const auto focused = std::find_if(before.begin(), before.end(), [](Crumb* c) { return design::holdsFocus(c); });
  const qsizetype position = focused == before.end() ? -1 : focused - before.begin();
  while (QLayoutItem* item = row_->takeAt(0)) {
    if (QWidget* widget = item->widget()) design::retire(widget, this);
    delete item;
  }
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) {
      auto* chevron = new design::KitIconView(design::KitIcon::mark(design::KitIcon::Mark::chevron), chevronSize,
                                              QFont::DemiBold, this);
      chevron->setColor(design::Ink::textTertiary);
      chevron->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      row_->addWidget(chevron, 0, Qt::AlignVCenter);
      chevron->show();
    }
    auto* crumb = new Crumb(i == 0 ? rootTitle : stack[i].name, i + 1 == stack.size(), i > 0, this);
    const int position = static_cast<int>(i);
    connect(crumb, &QAbstractButton::clicked, this, [this, position] { emit go(position); });
    row_->addWidget(crumb, 0, Qt::AlignVCenter);
    crumb->show();
  }
  row_->addStretch(1);
  if (const QList<Crumb*> made = crumbs(); position >= 0 && !made.isEmpty())
    design::handFocus(this, made.at(std::min(position, made.size() - 1)));
}

}  // namespace sorvel::spacemap

#include "moc_breadcrumbs.cpp"
