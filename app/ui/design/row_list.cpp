#include "ui/design/row_list.h"

#include <QEvent>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "ui/design/choreography.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/live_clock.h"
#include "ui/design/notice_line.h"
#include "ui/design/row_focus.h"

namespace sorvel::design {

namespace {

// The height `widget` takes at `width`.
int heightAt(const QWidget* widget, int width) {
  return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// Draws `widget` at `strength` (and `offsetX` px along), or as it is at full
// strength in place unless `moving` (a row on its way keeps its effect); a
// row that `travels` is drawn over everything between it and its page
// (travel_layer.h).
void drawAt(QWidget* widget, double strength, double offsetX = 0, bool moving = false, bool travels = false) {
  auto* effect = qobject_cast<StepEffect*>(widget->graphicsEffect());
  if (strength >= 1 && offsetX == 0 && !moving) {
    if (effect) widget->setGraphicsEffect(nullptr);
    return;
  }
  if (!effect) {
    effect = new StepEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setTravels(travels);
  effect->setLook({0, 0, std::clamp(strength, 0.0, 1.0), offsetX});
}

}  // namespace

// One row and where it is on its way: `presence` runs from 0 (out, its place
// closed) to 1 (in place) on the list's spring.
struct RowList::Entry {
  Entry(RowList* list, QString key, QWidget* widget, Step step, double shown)
      : key(std::move(key)), widget(widget), step(step), presence(shown, [list, this] { list->stepped(this); }) {}
  QString key;
  QWidget* widget;  // a child of the list
  Step step;
  AnimatedValue presence;
};

RowList::RowList(int spacing, const Animation& animation, QWidget* parent)
    : QWidget(parent),
      spacing_(spacing),
      animation_(animation),
      emptyIn_(1, [this] { drawEmptyLine(); }),
      noticePlace_(1,
                   [this] {
                     updateGeometry();
                     Animator::instance().settleLayouts();
                     followView();
                     place();
                   }),
      noticeIn_(1, [this] {
        if (noticeStep_ == NoticeStep::fadingIn && !noticeIn_.running() && noticeIn_.value() >= 1)
          noticeStep_ = NoticeStep::steady;
        drawNotice();
      }) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Rows on their way out are no longer the list's ends.
  takeListEnds(this, [this] {
    std::vector<QWidget*> listed;
    for (const auto& e : entries_)
      if (isListed(*e)) listed.push_back(e->widget);
    return listed;
  });
}

RowList::~RowList() = default;

void RowList::follow(const QStringList& keys, const std::function<QWidget*(int)>& make, bool animate) {
  std::erase_if(entries_, [](const auto& e) { return e->step == Step::gone; });
  const int before = heightForWidth(width());
  const QSet<QString> listed(keys.begin(), keys.end());
  for (const auto& e : entries_) {
    const bool stays = listed.contains(e->key);
    if (!stays && (e->step == Step::arriving || e->step == Step::resting)) {
      e->step = Step::leaving;
      markLeaving(e->widget);
      start(*e, 0, animate);
    } else if (stays && (e->step == Step::leaving || e->step == Step::closing)) {
      // Listed again while going out: it comes back from where it is.
      e->step = Step::arriving;
      markStaying(e->widget);
      e->widget->show();
      start(*e, 1, animate);
    }
  }
  // The listed rows in their new order; a row going out stays after the
  // listed row that stood before it.
  std::map<QString, std::unique_ptr<Entry>> kept;
  std::map<QString, std::vector<std::unique_ptr<Entry>>> after;
  std::vector<std::unique_ptr<Entry>> ordered;
  QString anchor;
  for (auto& e : entries_) {
    if (e->step == Step::arriving || e->step == Step::resting) {
      anchor = e->key;
      kept[e->key] = std::move(e);
    } else if (anchor.isEmpty()) {
      ordered.push_back(std::move(e));
    } else {
      after[anchor].push_back(std::move(e));
    }
  }
  for (int i = 0; i < keys.size(); ++i) {
    const QString& key = keys[i];
    auto found = kept.find(key);
    if (found != kept.end()) {
      ordered.push_back(std::move(found->second));
    } else {
      QWidget* widget = make(i);
      widget->setObjectName(key);
      widget->setParent(this);
      widget->show();
      auto entry =
          std::make_unique<Entry>(this, key, widget, animate ? Step::arriving : Step::resting, animate ? 0 : 1);
      Entry* e = entry.get();
      ordered.push_back(std::move(entry));
      if (animate) start(*e, 1, true);
    }
    for (auto& going : after[key]) ordered.push_back(std::move(going));
  }
  entries_ = std::move(ordered);
  for (auto& e : entries_)
    if (!isListed(*e)) handFocusOn(*e);
  if (!animate) {
    // Nothing to see go: what goes out is gone at once.
    for (auto& e : entries_) {
      if (e->step == Step::leaving || e->step == Step::closing) {
        e->step = Step::gone;
        e->presence.jumpTo(0);
        retire(e->widget);
      }
    }
    std::erase_if(entries_, [](const auto& e) { return e->step == Step::gone; });
  }
  for (auto& e : entries_) lookAt(*e);
  if (animate) holdView(before);
  updateGeometry();
  place();
  followEmptyLine(animate);
  followNotice();
}

void RowList::start(Entry& entry, double to, bool animate) {
  if (animate)
    entry.presence.animateTo(to, animation_);
  else
    entry.presence.jumpTo(to);
}

void RowList::stepped(Entry* entry) {
  const bool wasLeaving = leaving();
  if (entry->step == Step::arriving && !entry->presence.running()) entry->step = Step::resting;
  if (entry->step == Step::leaving && entry->presence.value() < outOfSight) {
    entry->step = Step::closing;
    handFocusOn(*entry);
    entry->widget->hide();
  }
  lookAt(*entry);
  updateGeometry();
  Animator::instance().settleLayouts();
  followView();
  place();
  if (entry->step == Step::closing && !entry->presence.running()) {
    // Gone: its widget goes at once; the entry, whose value is stepping
    // now, once this step is over.
    entry->step = Step::gone;
    retire(entry->widget);
    QMetaObject::invokeMethod(
        this, [this] { std::erase_if(entries_, [](const auto& e) { return e->step == Step::gone; }); },
        Qt::QueuedConnection);
  }
  if (wasLeaving && !leaving()) {
    followEmptyLine(true);
    followNotice();
  } else if (noticeStep_ == NoticeStep::waiting) {
    drawNotice();  // the old notice fades with the rows
  }
}

void RowList::renew(const QString& key, QWidget* widget) {
  for (const auto& e : entries_) {
    if (e->key != key || !(e->step == Step::arriving || e->step == Step::resting)) continue;
    widget->setObjectName(key);
    widget->setParent(this);
    widget->show();
    retire(e->widget, focusPlace(widget));
    e->widget = widget;
    lookAt(*e);
    updateGeometry();
    place();
    return;
  }
  retire(widget);
}

bool RowList::isListed(const Entry& entry) { return entry.step == Step::arriving || entry.step == Step::resting; }

void RowList::handFocusOn(const Entry& entry) {
  if (!holdsFocus(entry.widget)) return;
  std::vector<QWidget*> staying;
  std::size_t at = 0;
  for (const auto& e : entries_) {
    if (e.get() == &entry)
      at = staying.size();
    else if (isListed(*e))
      staying.push_back(e->widget);
  }
  QWidget* place = neighbourPlace(staying, at, heading_);
  handFocus(entry.widget, place ? place : this);
}

RowList::Entry* RowList::entryOf(const QWidget* row) const {
  for (const auto& e : entries_)
    if (e->widget == row) return e.get();
  return nullptr;
}

QWidget* RowList::row(const QString& key) const {
  for (const auto& e : entries_)
    if (e->key == key && (e->step == Step::arriving || e->step == Step::resting)) return e->widget;
  return nullptr;
}

QList<QWidget*> RowList::rows() const {
  QList<QWidget*> out;
  for (const auto& e : entries_)
    if (e->step != Step::gone) out << e->widget;
  return out;
}

std::optional<RowList::Step> RowList::step(const QWidget* row) const {
  if (const Entry* e = entryOf(row); e && e->step != Step::gone) return e->step;
  return std::nullopt;
}

bool RowList::leaving() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e->step == Step::leaving; });
}

double RowList::leavingStrength() const {
  double most = 0;
  for (const auto& e : entries_)
    if (e->step == Step::leaving) most = std::max(most, std::clamp(e->presence.value(), 0.0, 1.0));
  return most;
}

void RowList::setEmptyLine(QWidget* line, std::function<void(double)> drawAt) {
  empty_ = line;
  drawEmpty_ = std::move(drawAt);
  line->setParent(this);
  followEmptyLine(false);
  updateGeometry();
  place();
}

void RowList::setNotice(NoticeLine* line, int gap) {
  notice_ = line;
  noticeGap_ = gap;
  line->setParent(this);
  line->hide();
  updateGeometry();
  place();
}

void RowList::showNotice(const std::optional<QString>& text, bool animate) {
  if (!notice_ || text == noticeWanted_) return;
  const int before = heightForWidth(width());
  // Its room eases from what it is now to the new text's.
  noticeFrom_ = static_cast<int>(std::lround(noticeRoom(width())));
  noticeWanted_ = text;
  if (animate) {
    holdView(before);
    noticePlace_.jumpTo(0);
    noticePlace_.animateTo(1, animation_);
    // The text waits for the rows going out, if any.
    noticeStep_ = NoticeStep::waiting;
    followNotice();
  } else {
    noticePlace_.jumpTo(1);
    noticeShown_ = text;
    noticeStep_ = NoticeStep::steady;
    noticeIn_.jumpTo(1);
  }
  drawNotice();
  updateGeometry();
  place();
}

void RowList::followNotice() {
  if (noticeStep_ != NoticeStep::waiting || leaving()) return;
  noticeShown_ = noticeWanted_;
  if (!noticeShown_) {
    noticeStep_ = NoticeStep::steady;
  } else {
    noticeStep_ = NoticeStep::fadingIn;
    noticeIn_.jumpTo(0);
    noticeIn_.animateTo(1, animation_);
  }
  drawNotice();
  place();
}

void RowList::drawNotice() {
  if (!notice_) return;
  notice_->setText(noticeShown_.value_or(QString()));
  notice_->setVisible(noticeShown_.has_value());
  switch (noticeStep_) {
    case NoticeStep::steady:
      drawAt(notice_, 1);
      break;
    case NoticeStep::waiting:
      drawAt(notice_, leavingStrength());
      break;
    case NoticeStep::fadingIn:
      drawAt(notice_, noticeIn_.value());
      break;
  }
}

void RowList::followEmptyLine(bool animate) {
  if (!empty_) return;
  const bool show = std::all_of(entries_.begin(), entries_.end(),
                                [](const auto& e) { return e->step == Step::closing || e->step == Step::gone; });
  if (show == !empty_->isHidden()) return;
  empty_->setVisible(show);
  if (show && animate) {
    emptyIn_.jumpTo(0);
    emptyIn_.animateTo(1, animation_);
  } else {
    emptyIn_.jumpTo(1);
  }
  drawEmptyLine();
  place();
}

void RowList::drawEmptyLine() {
  if (!empty_) return;
  if (drawEmpty_)
    drawEmpty_(emptyIn_.value());
  else
    drawAt(empty_, emptyIn_.value());
}

void RowList::lookAt(Entry& entry) {
  if (entry.step != Step::arriving && entry.step != Step::leaving) {
    drawAt(entry.widget, 1);
    return;
  }
  const double p = std::clamp(entry.presence.value(), 0.0, 1.0);
  // On its way a row is drawn whole, fading, wherever it goes: its list
  // (whose end closes over it), its card and its scrolled view cut nothing
  // of it sideways.
  drawAt(entry.widget, p, slides_ && !LiveClock::reduceMotion() ? -(1 - p) * width() : 0, true, true);
}

double RowList::rowsHeight(int width, bool resting) const {
  double rows = 0, weight = 0;
  for (const auto& e : entries_) {
    if (e->step == Step::gone) continue;
    const bool stays = e->step == Step::arriving || e->step == Step::resting;
    const double p = resting ? (stays ? 1.0 : 0.0) : std::clamp(e->presence.value(), 0.0, 1.0);
    rows += p * heightAt(e->widget, width);
    weight += p;
  }
  rows += spacing_ * std::max(0.0, weight - 1);
  // The empty line's room opens as the last rows' places close.
  if (empty_) rows += std::max(0.0, 1 - weight) * heightAt(empty_, width);
  return rows;
}

int RowList::noticeRoomFor(const std::optional<QString>& text, int width) const {
  if (!text || !notice_) return 0;
  return noticeGap_ + NoticeLine::heightFor(*text, std::min(width, notice_->maximumWidth()));
}

double RowList::noticeRoom(int width) const {
  const int to = noticeRoomFor(noticeWanted_, width);
  if (!noticePlace_.running()) return to;
  return noticeFrom_ + (to - noticeFrom_) * noticePlace_.value();
}

int RowList::restingHeight(int width) const {
  return static_cast<int>(std::lround(rowsHeight(width, true)) + noticeRoomFor(noticeWanted_, width));
}

void RowList::holdView(int before) {
  // A hold under way ends here, or starts again from where the view stands
  // now, its content keeping the room it has meanwhile.
  std::optional<ViewHold> under = std::exchange(hold_, std::nullopt);
  const auto release = [&] {
    if (under && under->view && under->view->widget()) under->view->widget()->setMinimumHeight(under->contentLeast);
  };
  const int after = restingHeight(width());
  // The scrolled view whose content holds the list.
  QScrollArea* view = nullptr;
  for (QWidget* w = parentWidget(); w && !view; w = w->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(w->parentWidget());
    if (area && area->viewport() == w) view = area;
  }
  if (after >= before || !view || !view->widget()) {
    release();
    return;
  }
  const QScrollBar* bar = view->verticalScrollBar();
  const int from = bar->value();
  const int to = std::clamp(bar->maximum() - (before - after), 0, from);
  // Where the view need not move, its content shortens under it as it will.
  if (to == from) {
    release();
    return;
  }
  const int least = under && under->view == view ? under->contentLeast : view->widget()->minimumHeight();
  if (under && under->view != view) release();
  hold_ = ViewHold{view, from, to, before, after, least};
}

void RowList::followView() {
  if (!hold_) return;
  QScrollArea* view = hold_->view;
  const bool moving = noticePlace_.running() || std::any_of(entries_.begin(), entries_.end(), [](const auto& e) {
                        return e->step != Step::gone && e->step != Step::resting && e->presence.running();
                      });
  if (!view || !view->widget() || !moving) {
    if (view && view->widget()) view->widget()->setMinimumHeight(hold_->contentLeast);
    hold_.reset();
    return;
  }
  // How far the list has come on its way, and the view with it.
  const double way = std::clamp(static_cast<double>(hold_->heightFrom - heightForWidth(width())) /
                                    (hold_->heightFrom - hold_->heightTo),
                                0.0, 1.0);
  const int at = static_cast<int>(std::lround(hold_->from + (hold_->to - hold_->from) * way));
  view->widget()->setMinimumHeight(std::max(hold_->contentLeast, view->viewport()->height() + at));
  Animator::instance().settleLayouts();
  view->verticalScrollBar()->setValue(at);
}

int RowList::heightForWidth(int width) const {
  return static_cast<int>(std::lround(rowsHeight(width)) + std::lround(noticeRoom(width)));
}

int RowList::widest(QSize (QWidget::*size)() const) const {
  int width = 0;
  for (const auto& e : entries_)
    if (e->step != Step::gone) width = std::max(width, (e->widget->*size)().width());
  if (empty_) width = std::max(width, (empty_->*size)().width());
  if (notice_ && noticeWanted_) width = std::max(width, (notice_->*size)().width());
  return width;
}

QSize RowList::sizeHint() const {
  const int width = widest(&QWidget::sizeHint);
  return {width, heightForWidth(width)};
}

QSize RowList::minimumSizeHint() const {
  // Its height follows its width (a layout asks `heightForWidth`): none is
  // its least, which a width that changes could not keep.
  return {widest(&QWidget::minimumSizeHint), 0};
}

bool RowList::event(QEvent* event) {
  // A row or a line asks for another size (other words, a wrap).
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  } else if (event->type() == QEvent::Show) {
    place();
  }
  return QWidget::event(event);
}

void RowList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void RowList::place() {
  const int w = width();
  double y = 0;
  for (const auto& e : entries_) {
    if (e->step == Step::gone) continue;
    const int h = heightAt(e->widget, w);
    e->widget->setGeometry(0, static_cast<int>(std::lround(y)), w, h);
    y += std::clamp(e->presence.value(), 0.0, 1.0) * (h + spacing_);
  }
  if (empty_) empty_->setGeometry(0, 0, w, heightAt(empty_, w));
  if (notice_) {
    const int top = static_cast<int>(std::lround(rowsHeight(w))) + noticeGap_;
    notice_->setGeometry(0, top, w, notice_->heightForWidth(w));
  }
}

}  // namespace sorvel::design

#include "moc_row_list.cpp"
