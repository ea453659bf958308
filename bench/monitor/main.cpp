// Measures the system monitor against the machine's own tools:
//  - what one sample reads, beside free, df, top and /proc/stat;
//  - processor time per sample, without and with the process lists, beside
//    top's processor time per refresh;
//  - FolderSize's wall time beside du -sx on a folder tree.
// Usage: monitor-bench [TREE]   (bench/monitor/run.sh builds the tree)
#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <cstdio>
#include <vector>

#include "kit/monitor/folder_size.h"
#include "kit/monitor/linux_system_source.h"

using namespace sorvel::kit;

namespace {

// Counts only the calling thread's processor time, so other threads and child tools stay out of a
// sample's cost; for example, 1 s and 500,000,000 ns give 1000 + 500 = 1500 ms.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Waits up to 120 s and returns only standard output. If the tool fails or times out, whatever was
// read, possibly nothing, comes back, and the QStringList::value calls below then give empty
// strings.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(120'000);
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The processor time (user + system, ms) of the children that ended meanwhile.
double childrenCpuMs() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  // Seconds and microseconds are added separately; for example, 0 s + 1 s and 250,000 + 500,000 µs
  // give 1000 + 750 = 1750 ms.
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For an even count this takes the upper of the two middle values; with four values it takes
  // index 2.
  return v[v.size() / 2];
}

void agreement() {
  LinuxSystemSource source(LinuxSystemSource::realMachine());
  // This result is thrown away. The load printed later comes from `later`, taken two seconds after
  // `s`.
  source.sample(false, 6);
  // top's second iteration covers the same two seconds as the second sample.
  QProcess top;
  top.start("top", {"-b", "-n", "2", "-d", "2"});
  const SystemSnapshot s = source.sample(false, 6);
  QThread::msleep(0);
  // Two seconds match top's -d 2, so `later` and top's second refresh span about the same
  // interval.
  usleep(2'000'000);
  const SystemSnapshot later = source.sample(false, 6);
  top.waitForFinished(10'000);
  // Keeps only top's %Cpu(s) summary lines. Index 1, used below, is the second iteration's line.
  const QStringList topCpu = QString::fromLocal8Bit(top.readAllStandardOutput()).split('\n').filter("%Cpu(s)");

  // Splitting on runs of spaces leaves the label at 0, total at 1 and used at 2.
  const QString free = run("free", {"-b"}).split('\n').filter("Mem:").value(0);
  const QStringList freeFields = free.split(' ', Qt::SkipEmptyParts);
  const QStringList df = run("df", {"-B1", "--output=size,avail", "/"}).split('\n').value(1).split(' ', Qt::SkipEmptyParts);
  // Counts the per-core cpuN lines, which leaves out the aggregate cpu line, to set beside the
  // cores the source reports.
  const int cpuLines = run("grep", {"-c", "^cpu[0-9]", "/proc/stat"}).trimmed().toInt();

  std::printf("== agreement with the system's tools\n");
  std::printf("memory total   %llu   free: %s\n", static_cast<unsigned long long>(s.memory.total), qPrintable(freeFields.value(1)));
  std::printf("memory used    %llu   free: %s\n", static_cast<unsigned long long>(s.memory.used()), qPrintable(freeFields.value(2)));
  std::printf("cores          %d   /proc/stat cpuN lines: %d\n", s.cpu.cores, cpuLines);
  std::printf("load (2 s)     %.1f %%   top: %s\n", later.cpu.load * 100, qPrintable(topCpu.value(1).trimmed()));
  if (s.boot) {
    std::printf("boot \"%s\"  total %llu avail %llu   df: %s %s\n", qPrintable(s.boot->name),
                static_cast<unsigned long long>(s.boot->total), static_cast<unsigned long long>(s.boot->available),
                qPrintable(df.value(0)), qPrintable(df.value(1)));
  }
  std::printf("external %zu, battery %s, thermal %s, net up %.0f B/s down %.0f B/s\n", later.external.size(),
              later.battery ? "present" : "none", qPrintable(toString(later.cpu.thermal)), later.network.upBytesPerSecond,
              later.network.downBytesPerSecond);
}

void samplingCost() {
  const int n = 200;
  LinuxSystemSource source(LinuxSystemSource::realMachine());
  // This first sample is not timed, so each timed loop starts after a sample has already run.
  source.sample(true, 6);
  for (const bool processes : {false, true}) {
    std::vector<double> costs;
    for (int i = 0; i < n; ++i) {
      const double before = threadCpuMs();
      source.sample(processes, 6);
      costs.push_back(threadCpuMs() - before);
    }
    std::printf("sample %-19s median %.3f ms CPU, mean %.3f ms (%d samples)\n",
                processes ? "with processes" : "without processes", median(costs),
                std::accumulate(costs.begin(), costs.end(), 0.0) / n, n);
  }
  int processes = 0;
  // Only numeric /proc entries are processes; toInt gives 0 for names such as self.
  for (const QString& e : QDir("/proc").entryList(QDir::Dirs)) processes += e.toInt() > 0;

  const int refreshes = 50;
  const double before = childrenCpuMs();
  run("top", {"-b", "-n", QString::number(refreshes), "-d", "0.05"});
  // top's whole run of child processor time is split over its refreshes; for example, 500 ms over
  // 50 refreshes is 10 ms per refresh.
  const double topPer = (childrenCpuMs() - before) / refreshes;
  std::printf("top -b per refresh      %.3f ms CPU (%d refreshes, %d processes)\n", topPer, refreshes, processes);
}

void folderSize(const QString& tree) {
  const int runs = 5;
  std::vector<double> ours, du;
  std::optional<std::uint64_t> total;
  FolderSize::allocated(tree);  // warm the cache
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    // FolderSize and du take turns on the same tree in each run. du's time includes starting its
    // process.
    total = FolderSize::allocated(tree);
    ours.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    t.restart();
    run("du", {"-sx", tree});
    du.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  // `total` holds the last run's result, and an empty optional prints as 0.
  std::printf("FolderSize %-30s median %.1f ms wall (%llu bytes)\n", qPrintable(tree), median(ours),
              static_cast<unsigned long long>(total.value_or(0)));
  // du runs once more, untimed, only to print its byte total, the first tab-separated field.
  std::printf("du -sx                                    median %.1f ms wall (%s)\n", median(du),
              qPrintable(run("du", {"-sxB1", tree}).section('\t', 0, 0)));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  agreement();
  std::printf("\n== processor time\n");
  samplingCost();
  // The folder comparison runs only when a tree path is given as the first argument.
  if (argc > 1) {
    std::printf("\n== folder size\n");
    folderSize(QString::fromLocal8Bit(argv[1]));
  }
  return 0;
}
