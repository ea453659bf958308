#include "ui/design/live_clock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QWidget>
#include <algorithm>
#include <numeric>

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
    restride();
    if (!timer_.isActive()) timer_.start();
  }
  void remove(LiveClock* clock) {
    std::erase(clocks_, clock);
    if (clocks_.empty())
      timer_.stop();
    else
      restride();
  }
  // The timer wakes only as often as some clock acts: every `stride` ticks,
  // the greatest common divisor of the moving clocks' steps (a window at
  // rest wakes ten times a second, not thirty).
  void restride() {
    int stride = 0;
    for (const LiveClock* c : clocks_) stride = std::gcd(stride, c->step_);
    stride = std::max(stride, 1);
    if (stride == stride_) return;
    stride_ = stride;
    ticks_ += (stride - ticks_ % stride) % stride;  // the clocks of a step keep acting together
    timer_.setInterval(LiveClock::tickMilliseconds * stride);
  }
  int count() const { return static_cast<int>(clocks_.size()); }
  // Every clock looks again at whether it moves (the active window or the
  // motion setting changed).
  void resyncAll() {
    for (LiveClock* c : std::vector<LiveClock*>(all_)) c->sync();
  }
  void track(LiveClock* clock) { all_.push_back(clock); }
  void untrack(LiveClock* clock) { std::erase(all_, clock); }
  bool inPass() const { return inPass_; }
  const std::vector<QPointer<QWidget>>& ticked() const { return ticked_; }

 private:
  // One tick: the clocks due move together, and their windows are painted
  // before it returns, apart from any other change.
  void pass() {
    ticks_ += static_cast<unsigned long long>(stride_);
    std::vector<QPointer<LiveClock>> due;
    std::vector<QPointer<QWidget>> windows;
    for (LiveClock* c : clocks_) {
      if (ticks_ % c->step_ != 0) continue;
      due.emplace_back(c);
      QWidget* window = c->host_->window();
      if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.emplace_back(window);
    }
    if (due.empty()) return;
    paint(windows);  // what changed since the last pass, on its own
    inPass_ = true;
    for (const QPointer<LiveClock>& c : due) {
      if (!c || std::find(clocks_.begin(), clocks_.end(), c.data()) == clocks_.end()) continue;
      ticked_.emplace_back(c->host_);
      c->tick();
    }
    paint(windows);
    inPass_ = false;
    ticked_.clear();
  }
  static void paint(const std::vector<QPointer<QWidget>>& windows) {
    for (const QPointer<QWidget>& window : windows)
      if (window) QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
  }

  LiveTicker() {
    timer_.setInterval(LiveClock::tickMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] { pass(); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      connect(app, &QGuiApplication::focusWindowChanged, this, [this] { resyncAll(); });
  }
  std::vector<LiveClock*> clocks_;
  std::vector<LiveClock*> all_;
  QTimer timer_;
  unsigned long long ticks_ = 0;
  int stride_ = 1;
  bool inPass_ = false;
  std::vector<QPointer<QWidget>> ticked_;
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

bool LiveClock::inTickPass() { return LiveTicker::instance().inPass(); }

const std::vector<QPointer<QWidget>>& LiveClock::tickedHosts() { return LiveTicker::instance().ticked(); }

void LiveClock::setTickStep(int step) {
  step = std::max(step, 1);
  if (step == step_) return;
  step_ = step;
  if (moving_) LiveTicker::instance().restride();
}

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
