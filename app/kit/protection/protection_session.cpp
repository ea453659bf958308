/*
 * Implements the machine side of a protection check and the session that runs it. `scan` chains
 * four steps through the shared `Check`, which collects their results: defences on the worker
 * thread, then the engine's login items, then their risks on the worker, then the applications,
 * then the privacy grants. Each step's result comes back on the main thread before the next step
 * starts. After a pause, `publish` writes every field at once. `LiveProtectionSystem` reads the
 * package index at most once per check; `beginCheck` resets it.
 */
#include "kit/protection/protection_session.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "kit/core/feedback.h"
#include "kit/core/write_queue.h"
#include "kit/protection/security_check.h"

namespace sorvel::kit {

// ---- The live system ----------------------------------------------------------

LiveProtectionSystem::LiveProtectionSystem(QString home, QString root) : home_(std::move(home)), root_(std::move(root)) {}

// Forgets the previous check's package database, so the next `index()` call reads the disk again
// and picks up packages installed or changed in the meantime.
void LiveProtectionSystem::beginCheck() {
  indexLoaded_ = false;
  index_.reset();
}

// `indexLoaded_` separates "not read yet" from "read, and there was none" (`load` gives null
// without a dpkg folder), so a missing database is looked for only once per check.
const PackageIndex* LiveProtectionSystem::index() {
  if (!indexLoaded_) {
    index_ = PackageIndex::load(root_);
    indexLoaded_ = true;
  }
  return index_.get();
}

std::vector<SecurityItem> LiveProtectionSystem::defences() { return SecurityCheck::run(SecurityCheck::Sources{root_}); }

std::vector<std::vector<StartupRisk>> LiveProtectionSystem::risks(const std::vector<StartupItem>& items) {
  // Called for its effect of filling `index_`; the predicate gets the shared pointer itself, which
  // may be null.
  index();
  const SignatureCheck::Predicate valid = SignatureCheck::forSystem(index_);
  std::vector<std::vector<StartupRisk>> out;
  out.reserve(items.size());
  for (const StartupItem& item : items) out.push_back(StartupAudit::risks(item, valid, home_));
  return out;
}

// The raw pointer stays valid because `scan` runs synchronously while `index_` still owns the
// index.
AppAudit::ScanResult LiveProtectionSystem::apps() {
  const PackageIndex* loaded = index();
  return AppAudit::scan(AppAudit::folders(home_), AppAudit::suffix(),
                        [loaded](const QString& path) { return AppAudit::issue(path, loaded); });
}

PrivacyGrants::Grants LiveProtectionSystem::grants() { return PrivacyGrants::readForSystem(home_); }

// ---- The session ------------------------------------------------------------------

// What one check has read so far.
struct ProtectionSession::Check {
  std::vector<SecurityItem> security;
  std::vector<Risky> risky;
  int startupChecked = 0;
  // Starts true; `auditStartup` sets it false when the engine call for the login items failed.
  bool startupReadable = true;
  AppAudit::ScanResult apps;
  PrivacyGrants::Grants grants;
};

ProtectionSession::ProtectionSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback,
                                     std::shared_ptr<ProtectionSystem> system, QObject* parent)
    : ModuleSession(parent),
      engine_(std::move(engine)),
      writes_(&writes),
      feedback_(&feedback),
      system_(system ? std::move(system) : std::make_shared<LiveProtectionSystem>(QDir::homePath())),
      removals_(*this, engine_, writes, [](const StartupItem& item) {
        // The name a removal notice uses: the owner application, else the label, else the name.
        return item.ownerApp.value_or(item.label.value_or(item.name));
      }) {
  // A single thread runs the steps one at a time, which is what `ProtectionSystem` requires; an
  // idle thread ends after five seconds.
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(5000);
}

ProtectionSession::~ProtectionSession() = default;

// Example: six defences with one in warning, one risky item and no unsigned app gives (5 + 0 + 1)
// ÷ 8 = 0.75. With no defences the divisor is still 2, never zero.
double ProtectionSession::score() const {
  const auto notWarning = std::count_if(security_.begin(), security_.end(),
                                        [](const SecurityItem& i) { return i.state != SecurityItem::State::warning; });
  const bool noUnsigned = std::none_of(apps_.begin(), apps_.end(), [](const AppFinding& f) {
    return f.issue == AppFinding::Issue::unsignedCode;
  });
  const double passed = static_cast<double>(notWarning) + (risky_.empty() ? 1 : 0) + (noUnsigned ? 1 : 0);
  return passed / static_cast<double>(security_.size() + 2);
}

int ProtectionSession::warnings() const {
  const auto inWarning = std::count_if(security_.begin(), security_.end(),
                                       [](const SecurityItem& i) { return i.state == SecurityItem::State::warning; });
  const auto unsignedApps = std::count_if(apps_.begin(), apps_.end(), [](const AppFinding& f) {
    return f.issue == AppFinding::Issue::unsignedCode;
  });
  return static_cast<int>(inWarning + static_cast<qsizetype>(risky_.size()) + unsignedApps);
}

template <class T>
void ProtectionSession::offMainThread(std::function<T()> work, std::function<void(T)> done) {
  // The work holds nothing of the session; its answer comes back to the main
  // thread, and is dropped if the session is gone by then.
  QPointer<ProtectionSession> self(this);
  worker_.start([self, work = std::move(work), done = std::move(done)]() mutable {
    // The answer is kept in a shared_ptr so the queued call can carry it to the main thread and
    // move it out once.
    auto value = std::make_shared<T>(work());
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(), [done = std::move(done), value]() mutable { done(std::move(*value)); }, Qt::QueuedConnection);
  });
}

void ProtectionSession::scan() {
  // A scan requested while one is running is ignored rather than queued.
  if (phase_.is(ProtectionPhaseKind::scanning)) return;
  setPhase(ProtectionPhaseKind::scanning);
  removals_.setNotice(std::nullopt);
  // Forgets removals from any earlier check, so only those made during this check are left out
  // when it publishes.
  removedDuringCheck_.clear();

  auto check = std::make_shared<Check>();
  setStatus(defencesStatus);
  // The worker holds its own reference to the system, so a `setSystem` call during a check leaves
  // the running steps untouched.
  std::shared_ptr<ProtectionSystem> system = system_;
  offMainThread<std::vector<SecurityItem>>(
      [system] {
        system->beginCheck();
        return system->defences();
      },
      [this, check](std::vector<SecurityItem> items) {
        check->security = std::move(items);
        setStatus(startupStatus);
        const auto call = engine_.startup();
        call.onFinished(this, [this, check](const EngineResult<StartupReport>& result) {
          if (result.value) {
            auditStartup(check, result.value->items, true);
          } else {
            // A failed engine call counts as zero items read and unreadable, so the page can tell
            // it apart from a clean list.
            auditStartup(check, {}, false);
          }
        });
      });
}

void ProtectionSession::auditStartup(std::shared_ptr<Check> check, std::vector<StartupItem> items, bool readable) {
  // Counts every login item the engine returned, not only the risky ones.
  check->startupChecked = static_cast<int>(items.size());
  check->startupReadable = readable;
  std::shared_ptr<ProtectionSystem> system = system_;
  offMainThread<std::vector<Risky>>(
      [system, items = std::move(items)] {
        const std::vector<std::vector<StartupRisk>> risks = system->risks(items);
        std::vector<Risky> kept;
        // Bounded by both sizes, so a system that answers for fewer items cannot be read past its
        // end; items with no risk are dropped.
        for (std::size_t i = 0; i < items.size() && i < risks.size(); ++i) {
          if (!risks[i].empty()) kept.push_back(Risky{items[i], risks[i]});
        }
        return kept;
      },
      [this, check](std::vector<Risky> kept) {
        check->risky = std::move(kept);
        scanApps(check);
      });
}

void ProtectionSession::scanApps(std::shared_ptr<Check> check) {
  setStatus(appsStatus);
  std::shared_ptr<ProtectionSystem> system = system_;
  offMainThread<AppAudit::ScanResult>([system] { return system->apps(); },
                                      [this, check](AppAudit::ScanResult apps) {
                                        check->apps = std::move(apps);
                                        readGrants(check);
                                      });
}

void ProtectionSession::readGrants(std::shared_ptr<Check> check) {
  setStatus(grantsStatus);
  std::shared_ptr<ProtectionSystem> system = system_;
  offMainThread<PrivacyGrants::Grants>([system] { return system->grants(); },
                                       [this, check](PrivacyGrants::Grants grants) {
                                         check->grants = std::move(grants);
                                         // `pauseMs_` (800 ms unless a test changes it) delays
                                         // publishing after the last step.
                                         QTimer::singleShot(pauseMs_, this, [this, check] { publish(check); });
                                       });
}

void ProtectionSession::publish(std::shared_ptr<Check> check) {
  // An item removed while the check ran is gone, whatever the check saw.
  std::erase_if(check->risky, [this](const Risky& r) { return removedDuringCheck_.contains(r.item.id); });
  removedDuringCheck_.clear();
  write(security_, std::move(check->security));
  write(risky_, std::move(check->risky));
  write(startupChecked_, check->startupChecked);
  write(startupReadable_, check->startupReadable);
  write(apps_, std::move(check->apps.findings));
  write(appsChecked_, check->apps.checked);
  write(grants_, std::move(check->grants));
  setPhase(ProtectionPhaseKind::ready);
  feedback_->success();
}

void ProtectionSession::remove(const Risky& risky) {
  const QString id = risky.item.id;
  removals_.remove(
      risky.item,
      [this, id] {
        // Recorded only while a check runs; `publish` reads the set and then clears it.
        if (phase_.is(ProtectionPhaseKind::scanning)) removedDuringCheck_.insert(id);
        std::vector<Risky> kept = risky_;
        std::erase_if(kept, [&](const Risky& r) { return r.item.id == id; });
        // `assignChanged` is true only when the item was in `risky_`; that value reaches the
        // callback as `listed` and decides whether `riskyRemoved` is emitted.
        return assignChanged(risky_, std::move(kept));
      },
      [this, id](bool listed) {
        if (listed) emit riskyRemoved(id);
      });
}

void ProtectionSession::show(ProtectionPhase phase, bool grantsReadable) {
  // Shows the sample results at once: no worker step runs and no feedback plays.
  write(security_, SampleProtection::security());
  write(risky_, SampleProtection::startup());
  write(startupChecked_, SampleProtection::startupChecked);
  write(startupReadable_, true);
  write(apps_, SampleProtection::apps());
  write(appsChecked_, SampleProtection::appsChecked);
  // An absent value stands for grants that could not be read.
  write(grants_, grantsReadable ? PrivacyGrants::Grants(SampleProtection::grants()) : std::nullopt);
  setStatus(appsStatus);
  setPhase(std::move(phase));
}

}  // namespace sorvel::kit

#include "moc_protection_session.cpp"
