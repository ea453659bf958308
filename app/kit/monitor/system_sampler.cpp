#include "kit/monitor/system_sampler.h"

#include <QMetaObject>
#include <QThread>

namespace sorvel::kit {

SystemSampler::SystemSampler(std::unique_ptr<SystemSource> source) : source_(std::move(source)) {
  worker_.setMaxThreadCount(1);  // one sample at a time, in the order asked
  worker_.setExpiryTimeout(10'000);
  worker_.setThreadPriority(QThread::LowPriority);
}

SystemSampler::~SystemSampler() {
  worker_.clear();
  worker_.waitForDone();
}

void SystemSampler::sample(bool processes, int limit, QObject* context, std::function<void(SystemSnapshot)> done) {
  QPointer<QObject> target(context);
  worker_.start([source = source_, relay = &relay_, processes, limit, target, done = std::move(done)]() mutable {
    SystemSnapshot snapshot = source->sample(processes, limit);
    // The relay cannot go while this runs: the destructor waits for the worker first.
    QMetaObject::invokeMethod(
        relay,
        [target, snapshot = std::move(snapshot), done = std::move(done)]() mutable {
          if (target) done(std::move(snapshot));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace sorvel::kit
