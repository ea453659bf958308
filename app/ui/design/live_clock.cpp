#include "ui/design/live_clock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>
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

// The timers behind every moving clock: one on the ticker's steps, one at
// the display's frame rate for the clocks that ask for it.
class LiveTicker : public QObject {
 public:
  static LiveTicker& instance() {
    static LiveTicker ticker;
    return ticker;
  }
  void add(LiveClock* clock) {
    if (clock->displayRate_) {
      if (std::find(framed_.begin(), framed_.end(), clock) == framed_.end()) framed_.push_back(clock);
      refreshFrames();
      return;
    }
    if (std::find(clocks_.begin(), clocks_.end(), clock) == clocks_.end()) clocks_.push_back(clock);
    restride();
    if (!timer_.isActive()) timer_.start();
  }
  void remove(LiveClock* clock) {
    if (std::erase(framed_, clock) > 0) refreshFrames();
    std::erase(clocks_, clock);
    if (clocks_.empty())
      timer_.stop();
    else
      restride();
  }
  // The frame timer runs at the fastest display among its clocks' hosts,
  // only while it has clocks.
  void refreshFrames() {
    if (framed_.empty()) {
      frameTimer_.stop();
      return;
    }
    int interval = std::numeric_limits<int>::max();
    for (const LiveClock* c : framed_) interval = std::min(interval, LiveClock::frameMilliseconds(c->host_));
    frameTimer_.setInterval(interval);
    if (!frameTimer_.isActive()) frameTimer_.start();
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
  int count() const { return static_cast<int>(clocks_.size() + framed_.size()); }
  // Every clock looks again at whether it moves (the active window or the
  // motion setting changed).
  void resyncAll() {
    for (LiveClock* c : std::vector<LiveClock*>(all_)) c->sync();
  }
  void track(LiveClock* clock) { all_.push_back(clock); }
  void untrack(LiveClock* clock) { std::erase(all_, clock); }
  bool inPass() const { return inPass_; }
  void passAll() {
    std::vector<QPointer<LiveClock>> due;
    std::vector<QPointer<QWidget>> windows;
    for (LiveClock* c : clocks_) due.emplace_back(c);
    for (LiveClock* c : framed_) due.emplace_back(c);
    for (const QPointer<LiveClock>& c : due) {
      QWidget* window = c->host_->window();
      if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.emplace_back(window);
    }
    run(due, windows);
  }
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
    run(due, windows);
  }
  // One frame of the display-rate clocks, the same way.
  void framePass() {
    std::vector<QPointer<LiveClock>> due;
    std::vector<QPointer<QWidget>> windows;
    for (LiveClock* c : framed_) {
      due.emplace_back(c);
      QWidget* window = c->host_->window();
      if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.emplace_back(window);
    }
    run(due, windows);
  }
  void run(const std::vector<QPointer<LiveClock>>& due, const std::vector<QPointer<QWidget>>& windows) {
    if (due.empty()) return;
    paint(windows);  // what changed since the last pass, on its own
    inPass_ = true;
    for (const QPointer<LiveClock>& c : due) {
      if (!c || !driven(c)) continue;
      ticked_.emplace_back(c->host_);
      c->tick();
    }
    paint(windows);
    inPass_ = false;
    ticked_.clear();
  }
  bool driven(const LiveClock* clock) const {
    return std::find(clocks_.begin(), clocks_.end(), clock) != clocks_.end() ||
           std::find(framed_.begin(), framed_.end(), clock) != framed_.end();
  }
  static void paint(const std::vector<QPointer<QWidget>>& windows) {
    for (const QPointer<QWidget>& window : windows)
      if (window) QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
  }

  LiveTicker() {
    timer_.setInterval(LiveClock::tickMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] { pass(); });
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { framePass(); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      connect(app, &QGuiApplication::focusWindowChanged, this, [this] { resyncAll(); });
  }
  std::vector<LiveClock*> clocks_;
  std::vector<LiveClock*> framed_;
  std::vector<LiveClock*> all_;
  QTimer timer_;
  QTimer frameTimer_;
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

void LiveClock::tickAllNow() { LiveTicker::instance().passAll(); }

const std::vector<QPointer<QWidget>>& LiveClock::tickedHosts() { return LiveTicker::instance().ticked(); }

void LiveClock::setTickStep(int step) {
  step = std::max(step, 1);
  if (step == step_) return;
  step_ = step;
  if (moving_) LiveTicker::instance().restride();
}

void LiveClock::setDisplayRate(bool displayRate) {
  if (displayRate == displayRate_) return;
  if (moving_) LiveTicker::instance().remove(this);
  displayRate_ = displayRate;
  if (moving_) LiveTicker::instance().add(this);
}

int LiveClock::frameMilliseconds(const QWidget* widget) {
  const QScreen* screen = widget->screen();
  const double rate = screen ? screen->refreshRate() : 0;
  // A display that does not say is taken as the common 60 Hz.
  return static_cast<int>(std::lround(1000 / (rate >= 1 ? rate : 60.0)));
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

#include "moc_live_clock.cpp"
