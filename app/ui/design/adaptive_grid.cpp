#include "ui/design/adaptive_grid.h"

#include <QApplication>
#include <QChildEvent>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "ui/design/focus_ring.h"
#include "ui/design/grid_crossing.h"
#include "ui/design/live_clock.h"
#include "ui/design/row_focus.h"

namespace sorvel::design {

namespace {

// A place on the way, on whole pixels: its edges rounded where they fall,
// so that two places side by side keep their gap.
QRect onPixels(const QRectF& r) {
  const int left = static_cast<int>(std::lround(r.left())), top = static_cast<int>(std::lround(r.top()));
  return {left, top, static_cast<int>(std::lround(r.right())) - left, static_cast<int>(std::lround(r.bottom())) - top};
}

QRectF between(const QRectF& a, const QRectF& b, double t) {
  const auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

double rightmost(const std::vector<QRectF>& places) {
  double out = 0;
  for (const QRectF& p : places) out = std::max(out, p.right());
  return out;
}

}  // namespace

AdaptiveGrid::AdaptiveGrid(Measures measures, QWidget* parent)
    : QWidget(parent), measures_(measures), progress_(0, [this] { stepped(); }) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  takeListEnds(this, [this] { return items_; });
  // A spring's last step that lands on its end exactly tells nobody: the
  // regroup ends once the animator rests, at the latest.
  connect(&Animator::instance(), &Animator::rested, this, [this] {
    if (regroup_ && !progress_.running()) rest();
  }, Qt::QueuedConnection);
}

AdaptiveGrid::~AdaptiveGrid() = default;

GridLayout AdaptiveGrid::layoutAt(int width) const {
  return layOutGrid(measures_, width, static_cast<int>(items_.size()), [this](int i, int columnWidth) {
    const QWidget* item = items_[static_cast<std::size_t>(i)];
    int height = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : -1;
    if (height < 0) height = item->sizeHint().height();
    return std::max(height, item->minimumHeight());
  });
}

QRect AdaptiveGrid::placeOf(const QWidget* item) const {
  const auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return {};
  const auto i = static_cast<std::size_t>(it - items_.begin());
  return i < laid_.places.size() ? laid_.places[i] : QRect();
}

bool AdaptiveGrid::mayMove() const { return seen_ && isVisible() && !LiveClock::reduceMotion(); }

void AdaptiveGrid::paintEvent(QPaintEvent*) { seen_ = true; }

void AdaptiveGrid::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  seen_ = false;
  rest();
}

int AdaptiveGrid::heightForWidth(int width) const {
  if (regroup_) return shownHeight(width);
  // A width of other columns starts a regroup from the height shown now:
  // what lies under the grid does not jump before it begins.
  if (columns(width, measures_) != laid_.columns && mayMove()) return height();
  return layoutAt(width).height;
}

QSize AdaptiveGrid::sizeHint() const { return {measures_.least, layoutAt(measures_.least).height}; }

int AdaptiveGrid::shownHeight(int width) const {
  const int to = width == this->width() ? laid_.height : layoutAt(width).height;
  if (!regroup_) return to;
  const double p = std::clamp(progress_.value(), 0.0, 1.0);
  return static_cast<int>(std::ceil(regroup_->fromHeight + (to - regroup_->fromHeight) * p - 1e-6));
}

void AdaptiveGrid::setItems(const std::vector<QWidget*>& items, bool regroup) {
  const std::vector<QWidget*> previous = items_;
  items_ = items;
  for (QWidget* item : items_)
    if (item->parentWidget() != this) item->setParent(this);
  for (QWidget* item : previous)
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) item->hide();
  // Tab walks the items in the order they are shown.
  chainInOrder(items_);
  updateGeometry();
  lay(regroup, previous);
}

void AdaptiveGrid::itemsChanged() {
  updateGeometry();
  lay(true, items_);
}

void AdaptiveGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->oldSize().width() == width()) return;
  lay(event->oldSize().width() > 0, items_);
}

void AdaptiveGrid::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  if (event->type() != QEvent::ChildRemoved) return;
  // An item deleted or taken elsewhere leaves the grid (only its address
  // is used: it may be half destroyed); the others take their places at once.
  const auto it = std::find(items_.begin(), items_.end(), event->child());
  if (it == items_.end()) return;
  const std::vector<QWidget*> previous = items_;
  items_.erase(it);
  lay(false, previous);
}

void AdaptiveGrid::lay(bool regroup, const std::vector<QWidget*>& previous) {
  const int columnsBefore = laid_.columns;
  laid_ = layoutAt(width());
  const bool sameItems = previous.size() == items_.size() &&
                         std::is_permutation(previous.begin(), previous.end(), items_.begin());
  if (!regroup || !sameItems || !mayMove()) {
    rest();
    return;
  }
  if (items_ != previous || laid_.columns != columnsBefore) {
    setOff();
  } else if (!regroup_) {
    rest();
    return;
  }
  // On their way, towards their places at this width.
  stepped();
}

void AdaptiveGrid::setOff() {
  auto r = std::make_unique<Regroup>();
  for (const QWidget* item : items_) r->from.emplace_back(item->geometry());
  r->fromHeight = height();
  if (regroup_) {
    r->stacking = std::move(regroup_->stacking);
  } else {
    for (QObject* child : children())
      if (child->isWidgetType()) r->stacking.emplace_back(static_cast<QWidget*>(child));
  }
  // Those that travel further are drawn over those that travel less, the
  // whole way.
  std::vector<double> travel;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const QPointF way = QRectF(laid_.places[i]).center() - r->from[i].center();
    travel.push_back(std::hypot(way.x(), way.y()));
  }
  std::vector<std::size_t> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return travel[a] < travel[b]; });
  for (std::size_t i : order) items_[i]->raise();

  regroup_ = std::move(r);
  progress_.jumpTo(0);
  progress_.animateTo(1, Motion::rearrange);
}

void AdaptiveGrid::stepped() {
  if (!regroup_) return;
  const double p = std::clamp(progress_.value(), 0.0, 1.0);
  // Places they set off from that the grid has narrowed past are narrowed
  // with it (not beyond where the places now reach: a grid narrower than
  // one column keeps its column whole).
  const double room = std::max<double>(width(), rightmost({laid_.places.begin(), laid_.places.end()}));
  const double extent = rightmost(regroup_->from);
  const double k = extent > room ? room / extent : 1.0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const QRectF& f = regroup_->from[i];
    items_[i]->setGeometry(onPixels(between({f.x() * k, f.y(), f.width() * k, f.height()}, laid_.places[i], p)));
  }
  hideBeneath(items_);
  const int shown = shownHeight(width());
  if (shown != heightShown_) {
    heightShown_ = shown;
    // What lies under the grid follows its height before the frame is drawn.
    updateGeometry();
    Animator::instance().settleLayouts();
  }
  if (!progress_.running() && progress_.value() >= 1) rest();
}

void AdaptiveGrid::rest() {
  // Ended first: the items' moves below may call back.
  const std::unique_ptr<Regroup> ended = std::move(regroup_);
  progress_.jumpTo(0);
  for (std::size_t i = 0; i < items_.size() && i < laid_.places.size(); ++i) {
    items_[i]->setGeometry(laid_.places[i]);
    if (!items_[i]->isVisibleTo(this)) items_[i]->show();
  }
  if (ended) {
    for (const QPointer<QWidget>& child : ended->stacking)
      if (child && child->parentWidget() == this) child->raise();
  }
  showWhole(items_);
  if (ended || heightShown_ != laid_.height) {
    heightShown_ = laid_.height;
    updateGeometry();
  }
  // A card the keyboard moved (a star pressed by Space) may have landed out
  // of view, the focus on it: it is brought into view once it has landed.
  QWidget* focused = QApplication::focusWidget();
  if (focused && isAncestorOf(focused) && keyboardFocusShown(focused)) {
    // Once what lies around the grid has taken its new height.
    QTimer::singleShot(0, focused, [focused] {
      if (focused->hasFocus()) scrollIntoViews(focused);
    });
  }
}

}  // namespace sorvel::design

#include "moc_adaptive_grid.cpp"
