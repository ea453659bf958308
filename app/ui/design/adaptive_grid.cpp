#include "ui/design/adaptive_grid.h"

#include <QChildEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "ui/design/choreography.h"
#include "ui/design/live_clock.h"
#include "ui/design/row_focus.h"

namespace sorvel::design {

namespace {

// An item as it draws itself, on nothing (a grab would lay it on its
// palette's background), without an effect of its own (its growth under
// the pointer): rendered into a picture, such an effect draws nothing.
QPixmap pictureOf(QWidget* item) {
  const double ratio = item->devicePixelRatioF();
  QPixmap picture(QSize(static_cast<int>(std::ceil(item->width() * ratio)),
                        static_cast<int>(std::ceil(item->height() * ratio))));
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QGraphicsEffect* own = item->graphicsEffect();
  const bool enabled = own && own->isEnabled();
  if (enabled) own->setEnabled(false);
  item->render(&picture, QPoint(), QRegion(item->rect()), QWidget::DrawChildren);
  if (enabled) own->setEnabled(true);
  return picture;
}

std::size_t indexIn(const std::vector<QWidget*>& items, const QWidget* item) {
  return static_cast<std::size_t>(std::find(items.begin(), items.end(), item) - items.begin());
}

}  // namespace

// Draws the grid while it regroups: each item's picture where it stands on
// its way. Its look now comes from one picture of the grid (each place
// with the half of the spacing around it, room for a card that grows under
// the pointer); its look before the change from the picture taken then.
class AdaptiveGrid::Effect : public ReachingEffect {
 public:
  explicit Effect(AdaptiveGrid* grid) : ReachingEffect(grid), grid_(grid) {}
  void changed() { lookChanged(); }

 protected:
  void draw(QPainter* painter) override {
    drawing();
    const QTransform toDevice = painter->worldTransform();
    QPoint at;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::NoPad);
    const double ratio = source.isNull() ? 1.0 : source.devicePixelRatio();
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const double half = grid_->measures_.spacing / 2.0;
    const QRectF whole(grid_->rect());
    for (const Piece& piece : grid_->pieces()) {
      if (piece.before) {
        painter->drawPixmap(toDevice.mapRect(piece.rect), *piece.before, QRectF(piece.before->rect()));
        continue;
      }
      const QRectF place(piece.item->geometry());
      if (source.isNull() || !whole.contains(place) || place.isEmpty()) {
        const QPixmap picture = pictureOf(piece.item);
        painter->drawPixmap(toDevice.mapRect(piece.rect), picture, QRectF(picture.rect()));
        continue;
      }
      // The place and what the item draws around it, as large as it is drawn.
      const QRectF around = place.adjusted(-half, -half, half, half) & whole;
      const double scale = piece.rect.width() / place.width();
      const QRectF shown(piece.rect.topLeft() + (around.topLeft() - place.topLeft()) * scale, around.size() * scale);
      const QRectF from = toDevice.mapRect(around).translated(-at);
      painter->drawPixmap(toDevice.mapRect(shown), source,
                          QRectF(from.topLeft() * ratio, from.size() * ratio));
    }
    painter->restore();
  }

 private:
  AdaptiveGrid* grid_;
};

AdaptiveGrid::AdaptiveGrid(Measures measures, QWidget* parent)
    : QWidget(parent), measures_(measures), progress_(0, [this] { stepped(); }) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // A spring's last step that lands on its end exactly tells nobody: the
  // regroup ends once the animator rests, at the latest.
  connect(&Animator::instance(), &Animator::rested, this, [this] {
    if (regroup_ && !progress_.running()) stepped();
  }, Qt::QueuedConnection);
}

AdaptiveGrid::~AdaptiveGrid() = default;

int AdaptiveGrid::columns(int width, const Measures& measures) {
  return std::max(1, (width + measures.spacing) / (measures.least + measures.spacing));
}

int AdaptiveGrid::itemHeight(const QWidget* item, int width) const {
  int height = item->hasHeightForWidth() ? item->heightForWidth(width) : -1;
  if (height < 0) height = item->sizeHint().height();
  return std::max(height, item->minimumHeight());
}

AdaptiveGrid::Layout AdaptiveGrid::layoutOf(const std::vector<QWidget*>& order, int columns, int width) const {
  const int n = std::max(1, columns);
  const int spacing = measures_.spacing;
  // The columns share the width to the pixel, each edge rounded where it
  // falls: a resize moves no edge by more than it changes the width. Only
  // the columns that fit keep their least width (a grid on its way to or
  // from other columns shares its width whatever they are).
  double pitch = static_cast<double>(width + spacing) / n;
  if (n == AdaptiveGrid::columns(width, measures_)) pitch = std::max<double>(measures_.least + spacing, pitch);
  const auto edge = [pitch](int i) { return static_cast<int>(std::lround(i * pitch)); };
  const auto columnWidth = [&](int column) { return std::max(1, edge(column + 1) - spacing - edge(column)); };
  Layout out;
  int y = 0;
  for (std::size_t first = 0; first < order.size(); first += static_cast<std::size_t>(n)) {
    const std::size_t last = std::min(order.size(), first + static_cast<std::size_t>(n));
    int rowHeight = measures_.leastRowHeight;
    for (std::size_t i = first; i < last; ++i)
      rowHeight = std::max(rowHeight, itemHeight(order[i], columnWidth(static_cast<int>(i - first))));
    for (std::size_t i = first; i < last; ++i) {
      const int column = static_cast<int>(i - first);
      out.places.emplace_back(edge(column), y, columnWidth(column), rowHeight);
    }
    y += rowHeight + spacing;
  }
  out.height = out.places.empty() ? measures_.bottom : out.places.back().bottom() + 1 + measures_.bottom;
  return out;
}

bool AdaptiveGrid::mayMove() const {
  return seen_ && isVisible() && !LiveClock::reduceMotion() && (!graphicsEffect() || graphicsEffect() == effect_);
}

void AdaptiveGrid::paintEvent(QPaintEvent*) { seen_ = true; }

void AdaptiveGrid::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  seen_ = false;
  rest();
}

int AdaptiveGrid::heightForWidth(int width) const {
  if (!regroup_) {
    // A width of other columns starts a regroup from the height shown now:
    // what lies under the grid does not jump before it begins.
    if (columns(width, measures_) != laidColumns_ && mayMove()) return height();
    return layoutAt(width).height;
  }
  return shownHeight(width);
}

QSize AdaptiveGrid::sizeHint() const { return {measures_.least, layoutAt(measures_.least).height}; }

std::vector<QRectF> AdaptiveGrid::fromPlacesAt(int width) const {
  // Old places the grid has narrowed past are drawn narrowed to its width
  // (not shorter: what lies under the grid stays where it was).
  const Regroup& r = *regroup_;
  const double k = r.fromExtent > width && r.fromExtent > 0 ? width / r.fromExtent : 1.0;
  std::vector<QRectF> out;
  out.reserve(r.fromPlaces.size());
  for (const QRectF& p : r.fromPlaces) out.emplace_back(p.x() * k, p.y(), p.width() * k, p.height());
  return out;
}

std::vector<QRectF> AdaptiveGrid::toPlacesAt(int width) const {
  return toPlacesIn(layoutOf(regroup_->to, regroup_->toColumns, width));
}

std::vector<QRectF> AdaptiveGrid::toPlacesIn(const Layout& layout) const {
  const Regroup& r = *regroup_;
  std::vector<QRectF> out;
  out.reserve(r.from.size());
  for (QWidget* item : r.from) out.emplace_back(layout.places[indexIn(r.to, item)]);
  return out;
}

std::vector<AdaptiveGrid::Piece> AdaptiveGrid::pieces() const {
  std::vector<Piece> out;
  if (!regroup_) {
    for (QWidget* item : items_)
      if (item->isVisibleTo(this)) out.push_back({item, QRectF(item->geometry()), nullptr});
    return out;
  }
  const Regroup& r = *regroup_;
  const double s = progress_.value();
  const std::vector<QRectF> way = r.paths.at(s, fromPlacesAt(width()), toPlacesAt(width()));
  const bool before = std::clamp(s, 0.0, 1.0) < r.paths.middle();
  for (std::size_t i = 0; i < r.from.size() && i < way.size(); ++i) {
    QWidget* item = r.from[i];
    if (!item->isVisibleTo(this)) continue;
    const QPixmap* picture = before ? &r.before[i] : nullptr;
    const QSizeF size = picture ? picture->deviceIndependentSize() : QSizeF(item->size());
    const QRectF& room = way[i];
    double scale = 1;
    if (size.width() > 0) scale = std::min(scale, room.width() / size.width());
    if (size.height() > 0) scale = std::min(scale, room.height() / size.height());
    const QSizeF shown = size * std::max(0.0, scale);
    out.push_back({item, QRectF(room.center() - QPointF(shown.width(), shown.height()) / 2, shown), picture});
  }
  return out;
}

std::vector<AdaptiveGrid::Drawn> AdaptiveGrid::drawn() const {
  std::vector<Drawn> out;
  for (const Piece& piece : pieces()) out.push_back({piece.rect, piece.item});
  return out;
}

int AdaptiveGrid::shownHeight(int width) const {
  if (!regroup_) return layoutAt(width).height;
  const Regroup& r = *regroup_;
  const double s = std::clamp(progress_.value(), 0.0, 1.0);
  // Measured once: the height the items need and their places in it.
  const Layout to = layoutOf(r.to, r.toColumns, width);
  // On the spring from the height shown to the one the items need, and
  // never less than what the grid draws.
  double shown = r.fromHeight + (to.height - r.fromHeight) * s;
  for (const QRectF& place : r.paths.at(s, fromPlacesAt(width), toPlacesIn(to)))
    shown = std::max(shown, place.bottom() + measures_.bottom);
  return static_cast<int>(std::ceil(shown - 1e-6));
}

void AdaptiveGrid::setItems(const std::vector<QWidget*>& items, bool regroup) {
  const std::vector<QWidget*> previous = items_;
  items_ = items;
  for (QWidget* item : items_)
    if (item->parentWidget() != this) item->setParent(this);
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
  // is used: it may be half destroyed); one on its way ends the regroup.
  QObject* child = event->child();
  const auto is = [child](const QWidget* item) { return item == child; };
  if (regroup_ && std::any_of(regroup_->from.begin(), regroup_->from.end(), is)) rest();
  std::erase_if(items_, is);
}

void AdaptiveGrid::place(const Layout& layout, const std::vector<QWidget*>& previous) {
  for (QWidget* item : previous)
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) item->hide();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    items_[i]->setGeometry(layout.places[i]);
    if (!items_[i]->isVisibleTo(this)) items_[i]->show();
  }
  laidColumns_ = columns();
}

void AdaptiveGrid::lay(bool regroup, const std::vector<QWidget*>& previous) {
  const Layout next = layoutAt(width());
  const bool sameItems = previous.size() == items_.size() &&
                         std::is_permutation(previous.begin(), previous.end(), items_.begin());
  if (!regroup || !sameItems || !mayMove()) {
    rest();
    place(next, previous);
    return;
  }
  if (regroup_) {
    if (items_ == regroup_->to && columns() == regroup_->toColumns) {
      if (regroup_->goal != 1) heading(1);
    } else if (items_ == regroup_->from && columns() == regroup_->fromColumns) {
      if (regroup_->goal != 0) heading(0);
    }
    // Otherwise they go on where they head, and from there to their places now.
    place(next, previous);
    stepped();
    return;
  }
  if (items_ == previous && columns() == laidColumns_) {
    place(next, previous);
    return;
  }
  // They set off from where they stand, as they look, before they move.
  std::vector<QRectF> places;
  std::vector<QPixmap> pictures;
  for (QWidget* item : previous) {
    places.emplace_back(item->geometry());
    pictures.push_back(pictureOf(item));
  }
  const int columnsBefore = laidColumns_;
  place(next, previous);
  begin(previous, columnsBefore, std::move(places), std::move(pictures));
}

void AdaptiveGrid::begin(const std::vector<QWidget*>& from, int columns, std::vector<QRectF> places,
                         std::vector<QPixmap> pictures) {
  auto r = std::make_unique<Regroup>();
  r->from = from;
  r->fromColumns = std::max(1, columns);
  r->to = items_;
  r->toColumns = this->columns();
  r->fromPlaces = std::move(places);
  for (const QRectF& p : r->fromPlaces) r->fromExtent = std::max(r->fromExtent, p.right());
  r->fromHeight = height();
  r->before = std::move(pictures);
  std::vector<GridSpot> fromSpots, toSpots;
  for (std::size_t i = 0; i < r->from.size(); ++i) {
    const int at = static_cast<int>(i), to = static_cast<int>(indexIn(r->to, r->from[i]));
    fromSpots.push_back({at / r->fromColumns, at % r->fromColumns});
    toSpots.push_back({to / r->toColumns, to % r->toColumns});
  }
  regroup_ = std::move(r);
  regroup_->paths =
      RegroupPaths(fromSpots, toSpots, fromPlacesAt(width()), toPlacesAt(width()), measures_.spacing / 2.0);
  shownBefore_ = -1;
  laying_ = true;
  progress_.jumpTo(0);
  laying_ = false;
  if (!effect_) {
    effect_ = new Effect(this);
    setGraphicsEffect(effect_);  // takes ownership
  }
  heading(1);
}

void AdaptiveGrid::heading(double goal) {
  regroup_->goal = goal;
  progress_.animateTo(goal, Motion::rearrange);
  // Already there (sent back before it left): nothing steps it.
  if (!progress_.running()) arrived();
}

void AdaptiveGrid::arrived() {
  const Regroup& r = *regroup_;
  const bool there = r.goal >= 1;
  const std::vector<QWidget*> end = there ? r.to : r.from;
  const int endColumns = there ? r.toColumns : r.fromColumns;
  if (end == items_ && endColumns == columns()) {
    rest();
    return;
  }
  // On from there, as the items stand and look there.
  const std::vector<QRectF> stood = there ? toPlacesAt(width()) : fromPlacesAt(width());
  std::vector<QRectF> places(end.size());
  std::vector<QPixmap> pictures(end.size());
  for (std::size_t i = 0; i < r.from.size(); ++i) {
    const std::size_t k = there ? indexIn(r.to, r.from[i]) : i;
    places[k] = stood[i];
    pictures[k] = there ? pictureOf(r.from[i]) : r.before[i];
  }
  begin(end, endColumns, std::move(places), std::move(pictures));
}

void AdaptiveGrid::stepped() {
  if (laying_ || !regroup_) return;
  if (!progress_.running()) {
    laying_ = true;
    arrived();
    laying_ = false;
    if (!regroup_) return;
  }
  if (effect_) effect_->changed();
  const int shown = shownHeight(width());
  if (shown == shownBefore_) return;
  shownBefore_ = shown;
  // What lies under the grid follows its height before the frame is drawn.
  updateGeometry();
  Animator::instance().settleLayouts();
}

void AdaptiveGrid::rest() {
  const bool was = regroup_ != nullptr;
  regroup_.reset();
  const bool laying = laying_;
  laying_ = true;
  progress_.jumpTo(0);
  laying_ = laying;
  if (effect_) {
    effect_ = nullptr;
    setGraphicsEffect(nullptr);  // deletes it; what it drew is painted again
  }
  if (was) updateGeometry();
}

}  // namespace sorvel::design

#include "moc_adaptive_grid.cpp"
