#pragma once
// The application's closer in the tests, and a closer of a test's own for
// one scope.
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "kit/core/app_closer.h"

namespace sorvel::kit::testing {

// Finds every application it is asked for and reaches it, but asks nothing
// of the desktop's windows or processes: a request to quit is answered at
// once (from the event loop). The tests' mains install it; a test that
// closes something installs a closer of its own (`ClosingWith`).
class TestCloser : public AppCloser {
 public:
  void quit(const std::vector<RunningApp>&, std::function<void()> then) override {
    if (then) QTimer::singleShot(0, QCoreApplication::instance(), std::move(then));
  }
  std::vector<RunningApp> find(const QString& name) override { return {{name, QString(), {}}}; }
};

// A desktop of a test's own: it finds each application by its name as the
// processes `processes` gives, and reaches those among them with a window
// in `windows`; without `windows` it cannot tell, and reaches every one.
// Each look waits for `gate` when it is set. Any thread; set up before the
// first look. A request to quit asks nothing and is never answered.
class DesktopCloser : public AppCloser {
 public:
  std::map<QString, std::vector<std::int32_t>> processes;
  std::optional<std::set<std::int32_t>> windows;
  std::shared_future<void> gate;
  std::atomic<int> looks = 0;

  void quit(const std::vector<RunningApp>&, std::function<void()>) override {}
  std::vector<RunningApp> find(const QString& name) override {
    const auto at = processes.find(name);
    if (at == processes.end()) return {};
    return {{name, QString(), at->second}};
  }
  std::vector<bool> reachable(const std::vector<RunningApp>& apps) override {
    ++looks;
    if (gate.valid()) gate.wait();
    std::vector<bool> out;
    for (const RunningApp& app : apps)
      out.push_back(!windows || std::any_of(app.pids.begin(), app.pids.end(),
                                            [&](std::int32_t pid) { return windows->contains(pid); }));
    return out;
  }
};

// An answer a test holds back: `gate` opens when the test lets it, or
// after `latest` at the latest (a slow desktop's first answer), so that a
// caller that waits for it on the test's own thread makes the test fail
// rather than hang. Opened and done with when this goes.
class HeldAnswer {
 public:
  explicit HeldAnswer(std::chrono::milliseconds latest = std::chrono::seconds(3))
      : gate_(opened_.get_future().share()), clock_([this, latest] {
          if (gate_.wait_for(latest) == std::future_status::timeout) open(true);
        }) {}
  ~HeldAnswer() {
    open();
    clock_.join();
  }
  HeldAnswer(const HeldAnswer&) = delete;
  HeldAnswer& operator=(const HeldAnswer&) = delete;

  const std::shared_future<void>& gate() const { return gate_; }
  void open() { open(false); }
  // Whether the clock opened it, not the test.
  bool late() const { return late_; }

 private:
  void open(bool late) {
    std::call_once(once_, [&] {
      late_ = late;
      opened_.set_value();
    });
  }

  std::promise<void> opened_;
  std::shared_future<void> gate_;
  std::once_flag once_;
  std::atomic<bool> late_ = false;
  std::thread clock_;
};

// `closer` is the application's closer while this lives; the one before
// comes back afterwards.
class ClosingWith {
 public:
  explicit ClosingWith(AppCloser& closer) : before_(&AppCloser::shared()) { AppCloser::install(&closer); }
  ~ClosingWith() { AppCloser::install(before_); }
  ClosingWith(const ClosingWith&) = delete;
  ClosingWith& operator=(const ClosingWith&) = delete;

 private:
  AppCloser* before_;
};

}  // namespace sorvel::kit::testing
