#include "ui/design/live_clock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QWidget>
#include <algorithm>

#include "kit/core/kit_clock.h"
#include "kit/core/motion_preference.h"
#include "kit/core/run_switches.h"

namespace sorvel::design {

namespace {
std::optional<bool>& activeOverride() {
  static std::optional<bool> value;
  return value;
}
}  // namespace

// The one timer behind every moving clock.
class LiveTicker : public QObject {
 public:
  static LiveTicker& instance() {
    static LiveTicker ticker;
    return ticker;
  }
  void add(LiveClock* clock) {
    if (std::find(clocks_.begin(), clocks_.end(), clock) == clocks_.end()) clocks_.push_back(clock);
    if (!timer_.isActive()) timer_.start();
  }
  void remove(LiveClock* clock) {
    std::erase(clocks_, clock);
    if (clocks_.empty()) timer_.stop();
  }
  int count() const { return static_cast<int>(clocks_.size()); }
  // Every clock looks again at whether it moves (the active window or the
  // motion setting changed).
  void resyncAll() {
    for (LiveClock* c : std::vector<LiveClock*>(all_)) c->sync();
  }
  void track(LiveClock* clock) { all_.push_back(clock); }
  void untrack(LiveClock* clock) { std::erase(all_, clock); }

 private:
  LiveTicker() {
    timer_.setInterval(LiveClock::tickMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
      ++ticks_;
      for (LiveClock* c : std::vector<LiveClock*>(clocks_))
        if (std::find(clocks_.begin(), clocks_.end(), c) != clocks_.end() && ticks_ % c->step_ == 0) c->tick();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      connect(app, &QGuiApplication::focusWindowChanged, this, [this] { resyncAll(); });
  }
  std::vector<LiveClock*> clocks_;
  std::vector<LiveClock*> all_;
  QTimer timer_;
  unsigned long long ticks_ = 0;
};

LiveClock::LiveClock(QWidget* host) : QObject(host), host_(host) {
  host->installEventFilter(this);
  LiveTicker::instance().track(this);
  connect(&kit::MotionPreference::current(), &kit::MotionPreference::changed, this, &LiveClock::sync);
  sync();
}

LiveClock::~LiveClock() {
  LiveTicker::instance().remove(this);
  LiveTicker::instance().untrack(this);
}

bool LiveClock::reduceMotion() { return kit::MotionPreference::current().reduceMotion(); }

bool LiveClock::windowActive(const QWidget* widget) {
  if (activeOverride()) return *activeOverride();
  return widget->isActiveWindow();
}

void LiveClock::setActiveOverride(std::optional<bool> active) {
  activeOverride() = active;
  LiveTicker::instance().resyncAll();
}

int LiveClock::movingCount() { return LiveTicker::instance().count(); }

void LiveClock::setWanted(bool wanted) {
  if (wanted == wanted_) return;
  wanted_ = wanted;
  sync();
}

double LiveClock::wallTime() {
  if (moving_ || !frozenAt_) frozenAt_ = kit::kitClock().wallSeconds();
  return *frozenAt_;
}

void LiveClock::tick() {
  if (onTick_)
    onTick_();
  else
    host_->update();
}

bool LiveClock::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ActivationChange:
        sync();
        break;
      default:
        break;
    }
  }
  return false;
}

void LiveClock::sync() {
  // A snapshot run holds every animation.
  const bool moving = wanted_ && host_->isVisible() && windowActive(host_) && !reduceMotion() &&
                      !kit::RunSwitches::snapshotRequested();
  if (moving == moving_) return;
  moving_ = moving;
  if (moving)
    LiveTicker::instance().add(this);
  else
    LiveTicker::instance().remove(this);
  host_->update();
  emit movingChanged(moving);
}

}  // namespace sorvel::design
