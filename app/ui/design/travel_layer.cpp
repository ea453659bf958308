#include "ui/design/travel_layer.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <algorithm>

#include "ui/design/choreography.h"
#include "ui/design/motion.h"

namespace sorvel::design {

namespace {

constexpr const char* areaKey = "sorvelTravelArea";
constexpr const char* layerName = "sorvelTravelLayer";

QWidget* areaOf(QWidget* widget) {
  for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
    if (w->property(areaKey).toBool()) return w;
  if (!widget || widget->isWindow()) return nullptr;
  return widget->window();
}

}  // namespace

void setTravelArea(QWidget* area) { area->setProperty(areaKey, true); }

TravelLayer::TravelLayer(QWidget* area) : QWidget(area) {
  setObjectName(QString::fromLatin1(layerName));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(area->rect());
  area->installEventFilter(this);
  hide();
}

TravelLayer* TravelLayer::of(QWidget* widget) {
  QWidget* area = areaOf(widget);
  if (!area) return nullptr;
  if (auto* layer = area->findChild<TravelLayer*>(QString::fromLatin1(layerName), Qt::FindDirectChildrenOnly))
    return layer;
  return new TravelLayer(area);
}

bool TravelLayer::carries(const StepEffect& effect) const {
  return std::any_of(travellers_.begin(), travellers_.end(),
                     [&](const Traveller& t) { return t.effect.data() == &effect; });
}

void TravelLayer::follow(StepEffect& effect) {
  auto* widget = qobject_cast<QWidget*>(effect.parent());
  auto it = std::find_if(travellers_.begin(), travellers_.end(),
                         [&](const Traveller& t) { return t.effect.data() == &effect; });
  if (!widget || !widget->isVisible() || !parentWidget()->isAncestorOf(widget)) {
    if (it != travellers_.end()) drop(it);
    return;
  }
  if (it == travellers_.end()) {
    travellers_.push_back({&effect, widget, {}, {}, 1, {}, {}});
    it = std::prev(travellers_.end());
    widget->installEventFilter(this);
    if (travellers_.size() == 1) connect(&Animator::instance(), &Animator::ticked, this, qOverload<>(&TravelLayer::place));
    show();
    raise();
  }
  it->picture = effect.pictureAsItIs();
  place(*it);
}

void TravelLayer::place() {
  for (Traveller& t : travellers_) place(t);
}

void TravelLayer::place(Traveller& t) {
  QWidget* area = parentWidget();
  if (!t.effect || !t.widget) return;
  const QRect before = t.drawn;
  // Where its look, and the looks of the step effects holding it, put it.
  QPointF at = t.widget->mapTo(area, QPoint());
  double opacity = 1;
  for (const QWidget* w = t.widget; w && w != area; w = w->parentWidget()) {
    const auto* step = qobject_cast<const StepEffect*>(w->graphicsEffect());
    if (!step || !step->isEnabled()) continue;
    at += QPointF(step->look().offsetX, step->look().offsetY);
    opacity *= step->look().opacity;
  }
  // The scrolled views it is in hide what lies above and below them.
  QRegion clip = rect();
  for (const QWidget* w = t.widget->parentWidget(); w && w != area; w = w->parentWidget()) {
    const auto* view = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    if (view && view->viewport() == w) clip &= QRect(0, w->mapTo(area, QPoint()).y() - y(), width(), w->height());
  }
  t.at = at - QPointF(pos());
  t.opacity = std::clamp(opacity, 0.0, 1.0);
  t.clip = clip;
  t.drawn = QRectF(t.at, QSizeF(t.widget->size())).toAlignedRect().adjusted(-1, -1, 1, 1) & clip.boundingRect();
  update(QRegion(before) + t.drawn);
}

void TravelLayer::forget(const StepEffect& effect) {
  const auto it = std::find_if(travellers_.begin(), travellers_.end(),
                               [&](const Traveller& t) { return t.effect.data() == &effect; });
  if (it != travellers_.end()) drop(it);
}

void TravelLayer::drop(std::vector<Traveller>::iterator it) {
  update(it->drawn);
  if (it->widget) it->widget->removeEventFilter(this);
  travellers_.erase(it);
  if (travellers_.empty()) {
    disconnect(&Animator::instance(), &Animator::ticked, this, nullptr);
    hide();
  }
}

bool TravelLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }
  // A travelling widget hidden (out of sight) or going: it is no longer drawn.
  if (event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete) {
    const auto it = std::find_if(travellers_.begin(), travellers_.end(),
                                 [&](const Traveller& t) { return t.widget.data() == watched; });
    if (it != travellers_.end()) drop(it);
  }
  return false;
}

void TravelLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (const Traveller& t : travellers_) {
    if (!t.effect || !t.widget || t.picture.isNull() || t.opacity <= 0) continue;
    p.save();
    p.setClipRegion(t.clip);
    p.setOpacity(t.opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(t.at, t.picture);
    p.restore();
  }
}

}  // namespace sorvel::design

#include "moc_travel_layer.cpp"
