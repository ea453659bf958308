/*
 * Pure calculations for the monitor: processor load and counter rates from two readings, CPU
 * percentages, battery health and simple fractions. Also naming helpers that map a process path to
 * its app bundle or turn a reverse-DNS name into a readable one. `QuickHealth` scores one
 * snapshot. It starts from the boot disk's free share and then subtracts for memory pressure, heat
 * and a worn battery, recording a reason for each in that order. No function keeps state between
 * calls.
 */
#include "kit/monitor/monitor_math.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace sorvel::kit {

namespace MonitorMath {

// Each core's deltas are summed before dividing, so the load is weighted by ticks. For example,
// user + system + nice rising by 30 and idle by 70 gives 30 ÷ 100 = 0.3.
double load(const std::vector<CPUTicks>& previous, const std::vector<CPUTicks>& current) {
  if (current.empty() || previous.size() != current.size()) return 0;
  const auto delta = [](std::uint64_t before, std::uint64_t after) { return after > before ? after - before : 0; };
  double busy = 0;
  double total = 0;
  for (std::size_t i = 0; i < current.size(); ++i) {
    const CPUTicks& a = previous[i];
    const CPUTicks& b = current[i];
    const double work = static_cast<double>(delta(a.user, b.user)) + static_cast<double>(delta(a.system, b.system)) +
                        static_cast<double>(delta(a.nice, b.nice));
    busy += work;
    total += work + static_cast<double>(delta(a.idle, b.idle));
  }
  if (total <= 0) return 0;
  return std::min(1.0, busy / total);
}

double rate(std::uint64_t previous, std::uint64_t current, double seconds, std::uint64_t counterLimit) {
  // Written as a negation so that a `seconds` of NaN also returns 0.
  if (!(seconds > 0)) return 0;
  std::uint64_t delta = 0;
  if (current >= previous) {
    delta = current - previous;
  } else {
    const bool fullWidth = counterLimit == fullWidth64;
    const bool belowLimit = fullWidth || (previous < counterLimit && current < counterLimit);
    // 2^64 ÷ 4 × 3 for the full width.
    const std::uint64_t threshold = fullWidth ? (std::uint64_t{3} << 62) : counterLimit / 4 * 3;
    if (belowLimit && previous > threshold) {
      // Unsigned arithmetic. With a limit of 0 standing for 2^64, `0 - previous` wraps to 2^64 −
      // previous, the exact distance. As a restart case under the 32-bit limit, a previous of
      // 1,000 and a current of 500 give a delta of 500, because 1,000 is below the threshold.
      delta = current + (counterLimit - previous);  // modulo 2^64, exact for the full width
    } else {
      delta = current;
    }
  }
  return static_cast<double>(delta) / seconds;
}

std::optional<double> batteryHealth(std::optional<std::int64_t> maxCapacity, std::optional<std::int64_t> designCapacity) {
  if (!maxCapacity || !designCapacity || *maxCapacity < 1 || *designCapacity < 1) return std::nullopt;
  return std::min(1.0, static_cast<double>(*maxCapacity) / static_cast<double>(*designCapacity));
}

double cpuPercent(std::uint64_t deltaNanos, double seconds) {
  if (!(seconds > 0)) return 0;
  // For example, 500,000,000 ns over 0.5 s gives 100, one core fully busy. Several busy cores can
  // push the value above 100.
  return static_cast<double>(deltaNanos) / 1e9 / seconds * 100;
}

double fraction(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0;
  return std::min(1.0, static_cast<double>(part) / static_cast<double>(whole));
}

// The first ".app/" marks the outermost bundle, and the cut ends just after it. The trailing slash
// is then dropped. For example, "/Applications/Mail.app/Contents/MacOS/Mail" gives
// "/Applications/Mail.app".
std::optional<QString> appBundle(const QString& path) {
  static const QString marker = QStringLiteral(".app/");
  qsizetype end = path.indexOf(marker);
  if (end >= 0) {
    end += marker.size();
  } else if (path.endsWith(QStringLiteral(".app"))) {
    end = path.size();
  } else {
    return std::nullopt;
  }
  QString bundle = path.left(end);
  bundle.replace(marker, QStringLiteral(".app"));
  return bundle;
}

// Names with a space, or with at most two non-empty dot-separated pieces, come back unchanged. For
// example, "org.example.FooBarHelper" becomes "Foo Bar Helper".
QString displayName(const QString& name) {
  if (name.contains(QLatin1Char(' '))) return name;
  const QStringList pieces = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (pieces.size() <= 2) return name;
  const QString& last = pieces.last();

  QString out;
  bool endsLower = false;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, last);
  qsizetype start = 0;
  // Steps by grapheme, not by code unit, so a character built from several code points stays
  // whole. Only its first code point decides upper or lower case.
  for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
    const QStringView ch = QStringView(last).mid(start, end - start);
    start = end;
    const char32_t first = ch.toUcs4().value(0);
    // A space goes only where a lowercase grapheme is followed by an uppercase one. A run of
    // capitals such as "HTTPServer" therefore stays joined.
    if (QChar::isUpper(first) && endsLower) out += QLatin1Char(' ');
    out += ch;
    endsLower = QChar::isLower(first);
  }
  return out;
}

}  // namespace MonitorMath

namespace QuickHealth {

QString toString(Reason reason) {
  switch (reason) {
    case Reason::veryLowDisk: return QStringLiteral("veryLowDisk");
    case Reason::lowDisk: return QStringLiteral("lowDisk");
    case Reason::memoryPressure: return QStringLiteral("memoryPressure");
    case Reason::hot: return QStringLiteral("hot");
    case Reason::batteryWorn: return QStringLiteral("batteryWorn");
  }
  return {};
}

std::optional<Reason> reasonFromString(const QString& name) {
  // Tries every reason in turn, so an unknown name returns none.
  for (const Reason r : {Reason::veryLowDisk, Reason::lowDisk, Reason::memoryPressure, Reason::hot, Reason::batteryWorn}) {
    if (toString(r) == name) return r;
  }
  return std::nullopt;
}

HealthStatus statusFor(int score) {
  if (score >= 90) return HealthStatus::excellent;
  if (score >= 75) return HealthStatus::good;
  if (score >= 60) return HealthStatus::fair;
  if (score >= 40) return HealthStatus::attention;
  return HealthStatus::critical;
}

// The disk step sets the starting score; every later step subtracts from it. For example, 15 %
// free gives 80, warning pressure takes 6 (74) and serious heat takes 10, leaving 64, which reads
// as fair. The lowest possible score is 60 − 15 − 20 − 5 = 20. With no boot volume, or a total of
// 0, the score starts at 100.
Result evaluate(const SystemSnapshot& snapshot) {
  Result result;
  int score = 100;
  if (snapshot.boot && snapshot.boot->total > 0) {
    const double free = static_cast<double>(snapshot.boot->available) / static_cast<double>(snapshot.boot->total);
    if (free < 0.1) {
      score = 60;
      result.reasons.push_back(Reason::veryLowDisk);
    } else if (free < 0.2) {
      score = 80;
      result.reasons.push_back(Reason::lowDisk);
    } else if (free < 0.3) {
      // Between 20 % and 30 % free the score drops to 92 but adds no reason.
      score = 92;
    }
  }
  switch (snapshot.memory.pressure) {
    case MemoryPressure::warning: score -= 6; break;
    case MemoryPressure::critical: score -= 15; break;
    case MemoryPressure::normal: break;
  }
  // Warning and critical pressure both add the same single reason; only the deduction differs.
  if (snapshot.memory.pressure != MemoryPressure::normal) result.reasons.push_back(Reason::memoryPressure);
  switch (snapshot.cpu.thermal) {
    case ThermalLevel::serious: score -= 10; break;
    case ThermalLevel::critical: score -= 20; break;
    case ThermalLevel::nominal:
    case ThermalLevel::fair: break;
  }
  if (snapshot.cpu.thermal == ThermalLevel::serious || snapshot.cpu.thermal == ThermalLevel::critical) {
    result.reasons.push_back(Reason::hot);
  }
  if (snapshot.battery && snapshot.battery->health && *snapshot.battery->health < 0.8) {
    score -= 5;
    result.reasons.push_back(Reason::batteryWorn);
  }
  result.score = score;
  result.status = statusFor(score);
  return result;
}

}  // namespace QuickHealth

}  // namespace sorvel::kit
