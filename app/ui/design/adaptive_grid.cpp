#include "ui/design/adaptive_grid.h"

#include <QChildEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <map>

#include "ui/design/choreography.h"
#include "ui/design/live_clock.h"

namespace sorvel::design {

namespace {

// An item as it draws itself, on nothing (a grab would lay it on its
// palette's background).
QPixmap pictureOf(QWidget* item) {
  const double ratio = item->devicePixelRatioF();
  QPixmap picture(QSize(static_cast<int>(std::ceil(item->width() * ratio)),
                        static_cast<int>(std::ceil(item->height() * ratio))));
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  item->render(&picture, QPoint(), QRegion(item->rect()), QWidget::DrawChildren);
  return picture;
}

}  // namespace

// Draws the grid while it regroups: the items in their places, each as
// strongly as it is drawn now (from one picture of the grid, clipped to
// each place with the half of the spacing around it, room for a card that
// grows under the pointer), then the pictures of the old places on their
// way out.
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
    painter->save();
    painter->setWorldTransform(QTransform());
    const double base = painter->opacity();
    const int half = grid_->measures_.spacing / 2;
    const auto device = [&](const QRectF& r) { return toDevice.mapRect(r); };
    if (!source.isNull()) {
      // The items at full strength together, then those fading in.
      QRegion whole, entering;
      for (QWidget* item : grid_->items_) {
        if (!item->isVisibleTo(grid_)) continue;
        const QRect around =
            device(QRectF(item->geometry().adjusted(-half, -half, half, half))).toAlignedRect();
        (grid_->strength(item) >= 1 ? whole : entering) += around;
      }
      const auto drawIn = [&](const QRegion& region, double opacity) {
        if (region.isEmpty() || opacity <= 0) return;
        painter->save();
        painter->setClipRegion(region, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        painter->setOpacity(base * opacity);
        painter->drawPixmap(at, source);
        painter->restore();
      };
      drawIn(whole, 1);
      drawIn(entering, grid_->step_ == Step::in ? std::clamp(grid_->in_.value(), 0.0, 1.0) : 0.0);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Ghost& ghost : grid_->ghosts_) {
      const double opacity = ghost.from * std::clamp(grid_->out_.value(), 0.0, 1.0);
      if (opacity <= 0) continue;
      painter->setOpacity(base * opacity);
      painter->drawPixmap(device(grid_->ghostRect(ghost)), ghost.picture, QRectF(ghost.picture.rect()));
    }
    painter->restore();
  }

 private:
  AdaptiveGrid* grid_;
};

AdaptiveGrid::AdaptiveGrid(Measures measures, QWidget* parent)
    : QWidget(parent),
      measures_(measures),
      out_(0, [this] { stepped(); }),
      in_(1, [this] { stepped(); }),
      height_(1, [this] { stepped(); }) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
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

AdaptiveGrid::Layout AdaptiveGrid::layoutAt(int width) const {
  const int n = columns(width, measures_);
  const int spacing = measures_.spacing;
  // The columns share the width to the pixel, each edge rounded where it
  // falls: a resize moves no edge by more than it changes the width.
  const double pitch = std::max<double>(measures_.least + spacing, static_cast<double>(width + spacing) / n);
  const auto edge = [pitch](int i) { return static_cast<int>(std::lround(i * pitch)); };
  Layout out;
  int y = 0;
  for (std::size_t first = 0; first < items_.size(); first += static_cast<std::size_t>(n)) {
    const std::size_t last = std::min(items_.size(), first + static_cast<std::size_t>(n));
    int rowHeight = measures_.leastRowHeight;
    for (std::size_t i = first; i < last; ++i) {
      const int column = static_cast<int>(i - first);
      rowHeight = std::max(rowHeight, itemHeight(items_[i], edge(column + 1) - spacing - edge(column)));
    }
    for (std::size_t i = first; i < last; ++i) {
      const int column = static_cast<int>(i - first);
      out.places.emplace_back(edge(column), y, edge(column + 1) - spacing - edge(column), rowHeight);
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
  if (step_ == Step::rest) {
    // A width of other columns starts a regroup from the height shown now:
    // what lies under the grid does not jump before it begins.
    if (columns(width, measures_) != laidColumns_ && mayMove()) return height();
    return layoutAt(width).height;
  }
  return shownHeight(width);
}

int AdaptiveGrid::shownHeight(int width) const {
  const int natural = layoutAt(width).height;
  const int eased = static_cast<int>(std::lround(fromHeight_ + (natural - fromHeight_) * height_.value()));
  // The grid holds what it draws: the old places while they fade out, the
  // new ones while they fade in.
  if (step_ == Step::out) return std::max(eased, ghostsBottom());
  return std::max(eased, natural - measures_.bottom);
}

QSize AdaptiveGrid::sizeHint() const { return {measures_.least, layoutAt(measures_.least).height}; }

double AdaptiveGrid::ghostScale() const {
  int extent = 0;
  for (const Ghost& ghost : ghosts_) extent = std::max(extent, ghost.place.right() + 1);
  return extent > width() && extent > 0 ? static_cast<double>(width()) / extent : 1.0;
}

QRectF AdaptiveGrid::ghostRect(const Ghost& ghost) const {
  const double s = ghostScale();
  return {ghost.place.x() * s, ghost.place.y() * s, ghost.place.width() * s, ghost.place.height() * s};
}

int AdaptiveGrid::ghostsBottom() const {
  int bottom = 0;
  for (const Ghost& ghost : ghosts_) bottom = std::max(bottom, static_cast<int>(std::ceil(ghostRect(ghost).bottom())));
  return bottom;
}

double AdaptiveGrid::strength(const QWidget* item) const {
  if (step_ == Step::rest || !entering_.count(item)) return 1;
  return step_ == Step::in ? std::clamp(in_.value(), 0.0, 1.0) : 0.0;
}

std::vector<AdaptiveGrid::Drawn> AdaptiveGrid::drawn() const {
  std::vector<Drawn> out;
  for (const QWidget* item : items_) {
    const double opacity = strength(item);
    if (item->isVisibleTo(this) && opacity > 0) out.push_back({QRectF(item->geometry()), opacity, item, false});
  }
  for (const Ghost& ghost : ghosts_) {
    const double opacity = ghost.from * std::clamp(out_.value(), 0.0, 1.0);
    if (opacity > 0) out.push_back({ghostRect(ghost), opacity, ghost.item, true});
  }
  return out;
}

void AdaptiveGrid::setItems(const std::vector<QWidget*>& items, bool regroup) {
  const std::vector<QWidget*> previous = items_;
  items_ = items;
  for (QWidget* item : items_)
    if (item->parentWidget() != this) item->setParent(this);
  updateGeometry();
  lay(regroup, height(), previous);
}

void AdaptiveGrid::itemsChanged() {
  updateGeometry();
  lay(true, height(), items_);
}

void AdaptiveGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->oldSize().width() == width()) return;
  lay(event->oldSize().width() > 0, event->oldSize().height(), items_);
}

void AdaptiveGrid::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  if (event->type() != QEvent::ChildRemoved) return;
  // An item deleted or taken elsewhere leaves the grid (only its address
  // is used: it may be half destroyed).
  QObject* child = event->child();
  std::erase_if(items_, [child](const QWidget* item) { return item == child; });
  std::erase_if(entering_, [child](const QWidget* item) { return item == child; });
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

void AdaptiveGrid::lay(bool regroup, int shown, const std::vector<QWidget*>& previous) {
  const Layout next = layoutAt(width());
  if (!regroup || !mayMove()) {
    rest();
    place(next, previous);
    return;
  }
  const bool rearranged = columns() != laidColumns_ || previous != items_;
  // Where each item shown until now stands, and how strongly it is drawn.
  struct Before {
    QRect place;
    double strength;
  };
  std::map<const QWidget*, Before> before;
  for (QWidget* item : previous)
    if (item->isVisibleTo(this)) before[item] = {item->geometry(), strength(item)};
  std::vector<Ghost> fresh;
  std::set<const QWidget*> newcomers;
  const auto leaves = [&](QWidget* item, const Before& was) {
    if (was.strength > 0) fresh.push_back({pictureOf(item), was.place, was.strength, item});
  };
  for (std::size_t i = 0; i < items_.size(); ++i) {
    QWidget* item = items_[i];
    const auto was = before.find(item);
    if (was == before.end()) {
      newcomers.insert(item);
      continue;
    }
    if (was->second.place == next.places[i] && was->second.strength >= 1) continue;  // it stays
    // Within the same columns an item follows the width at once, unless
    // it would move beside pictures of old places still shown.
    if (!rearranged && (was->second.strength < 1 || ghosts_.empty())) continue;
    leaves(item, was->second);
    newcomers.insert(item);
  }
  for (QWidget* item : previous)
    if (std::find(items_.begin(), items_.end(), item) == items_.end())
      if (const auto was = before.find(item); was != before.end()) leaves(item, was->second);
  if (fresh.empty() && newcomers.empty()) {
    place(next, previous);
    if (step_ != Step::rest && effect_) effect_->changed();
    return;
  }

  laying_ = true;
  // The pictures still fading go on from where they are.
  if (step_ == Step::out)
    for (Ghost& ghost : ghosts_) ghost.from *= std::clamp(out_.value(), 0.0, 1.0);
  else
    ghosts_.clear();
  std::erase_if(ghosts_, [](const Ghost& ghost) { return ghost.from <= 0.001; });
  for (Ghost& ghost : fresh) ghosts_.push_back(std::move(ghost));
  std::erase_if(entering_, [this](const QWidget* item) {
    return std::find(items_.begin(), items_.end(), item) == items_.end();
  });
  entering_.insert(newcomers.begin(), newcomers.end());
  fromHeight_ = shown;
  shownBefore_ = -1;
  place(next, previous);
  step_ = Step::out;
  growing_ = next.height > fromHeight_;
  height_.jumpTo(0);
  if (growing_) height_.animateTo(1, Motion::rearrange);
  in_.jumpTo(0);
  out_.jumpTo(ghosts_.empty() ? 0 : 1);
  if (!ghosts_.empty()) out_.animateTo(0, Motion::phaseExit);
  if (!effect_) {
    effect_ = new Effect(this);
    setGraphicsEffect(effect_);  // takes ownership
  }
  laying_ = false;
  stepped();
}

void AdaptiveGrid::maybeFadeIn() {
  if (out_.value() > 0) return;
  ghosts_.clear();
  if (growing_ && height_.running()) {
    // The items fade in once the grid holds them, to a pixel: the height
    // takes that pixel at once, never cutting them.
    const int natural = layoutAt(width()).height;
    if (fromHeight_ + (natural - fromHeight_) * height_.value() < natural - measures_.bottom - 1) return;
  }
  step_ = Step::in;
  in_.animateTo(1, Motion::rearrange);
  if (!growing_) height_.animateTo(1, Motion::rearrange);
}

void AdaptiveGrid::stepped() {
  if (laying_ || step_ == Step::rest) return;
  laying_ = true;
  if (step_ == Step::out) maybeFadeIn();
  laying_ = false;
  if (step_ == Step::in && !in_.running() && !height_.running()) {
    rest();
    return;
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
  const bool was = step_ != Step::rest;
  step_ = Step::rest;
  ghosts_.clear();
  entering_.clear();
  out_.jumpTo(0);
  in_.jumpTo(1);
  height_.jumpTo(1);
  if (effect_) {
    effect_ = nullptr;
    setGraphicsEffect(nullptr);  // deletes it; what it drew is painted again
  }
  if (was) updateGeometry();
}

}  // namespace sorvel::design

#include "moc_adaptive_grid.cpp"
