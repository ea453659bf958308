#pragma once
// The Linux machine as a `SystemSource`: /proc, /sys and /dev under roots
// of the caller's choice (fixture trees in tests), and a statvfs stand-in.
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "kit/monitor/linux_processes.h"
#include "kit/monitor/linux_readers.h"
#include "kit/monitor/system_sampler.h"

namespace sorvel::kit {

class LinuxSystemSource : public SystemSource {
 public:
  struct Options {
    QString procRoot = QStringLiteral("/proc");
    QString sysRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
    LinuxReaders::StatvfsFunction space = LinuxReaders::statvfsSpace;
    QStringList applicationDirs = DesktopUnits::standardApplicationDirs();
    uid_t uid = 0;
    std::function<std::int64_t()> monotonicNanos;  // the steady clock when empty
  };
  // The real machine as the current user sees it.
  static Options realMachine();

  explicit LinuxSystemSource(Options options);
  SystemSnapshot sample(bool processes, int limit) override;

 private:
  NetworkRates readNetwork(std::int64_t nowNanos);

  Options options_;
  LinuxProcessTable processes_;
  std::optional<std::vector<CPUTicks>> lastTicks_;
  std::map<QString, LinuxReaders::Counters> lastNet_;
  std::optional<std::int64_t> lastNetNanos_;
};

}  // namespace sorvel::kit
