#pragma once
// A temp test home driving the scripted stand-in engine (data/fake-engine.sh).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <vector>

#include "kit/core/engine_client.h"
#include "kit/core/json_decode.h"

namespace sorvel::kit::testing {

inline QString testData(const QString& name) { return QStringLiteral(SORVEL_TEST_DATA "/") + name; }

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << path.toStdString();
  return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << path.toStdString();
  f.write(bytes);
}

// `record` as one line of the engine's output.
inline QByteArray jsonLine(const Json& record) { return QByteArray::fromStdString(record.dump()) + '\n'; }

// The canned good result line of a subcommand's result event.
inline QByteArray resultLine(const QString& event) { return readFile(testData("results/" + event + ".json")); }

// Two items a clean removed (12288 and 24576 bytes), as the engine tells
// them (a run of `sorvel-engine --home H clean --rules system.user_caches`
// on a throwaway home).
inline const QByteArray twoCleanRemovals =
    R"({"event":"item_removed","rule_id":"system.user_caches","path":"/tmp/quit-h-m42B/.cache/fontconfig","bytes":12288})"
    "\n"
    R"({"event":"item_removed","rule_id":"system.user_caches","path":"/tmp/quit-h-m42B/.cache/thumbnails","bytes":24576})"
    "\n";

// Runs the event loop until `done()` holds or `timeoutMs` have passed;
// returns whether it holds.
template <class F>
bool waitUntil(F done, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// Runs the event loop for `ms` milliseconds.
inline void spin(int ms) {
  waitUntil([] { return false; }, ms);
}

// waitUntil with a generous limit, for runs that start many processes (a
// loaded machine starts them slowly).
template <class F>
bool waitLongUntil(F done, int timeoutMs = 30000) {
  return waitUntil(std::move(done), timeoutMs);
}

// Waits for the call with a watchdog, so a hanging call fails the test
// instead of blocking the suite.
template <class R>
EngineResult<R> finish(const EngineCall<R>& call, int timeoutMs = 10000) {
  if (!call.isFinished()) {
    QEventLoop loop;
    QObject::connect(call.request(), &EngineRequest::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  EXPECT_TRUE(call.isFinished()) << "the call did not finish";
  return call.result();
}

// Writes a line to the FIFO at `path` once a process reads it, letting a
// process held there go on; false when none came to read it within
// `timeoutMs`.
inline bool openFifoGate(const QString& path, int timeoutMs = 10000) {
  const QByteArray name = QFile::encodeName(path);
  QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    // Never blocks: without a reader, the open fails.
    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const bool written = ::write(fd, "go\n", 3) == 3;
      ::close(fd);
      return written;
    }
    if (deadline.hasExpired()) return false;
    QThread::msleep(10);
  }
}

class FakeEngine {
 public:
  FakeEngine() { EXPECT_TRUE(home_.isValid()); }
  // Lets every engine started so far write its output and end, so that none
  // writes into the home while it is removed.
  ~FakeEngine() {
    waitUntil(
        [this] {
          return runs().filter(QStringLiteral("begin ")).size() <= runs().filter(QStringLiteral("ready ")).size();
        },
        3000);
    waitUntil([] { return false; }, 50);
  }

  EngineClient client() const { return EngineClient(testData("fake-engine.sh"), home_.path()); }
  QString home() const { return home_.path(); }

  void setStdout(const QByteArray& bytes) const { writeFile(file("stdout"), bytes); }
  void setStderr(const QByteArray& bytes) const { writeFile(file("stderr"), bytes); }
  void setStatus(const QByteArray& status) const { writeFile(file("status"), status); }
  void setSleep(int seconds) const { writeFile(file("sleep"), QByteArray::number(seconds)); }

  // The same for one subcommand only; its files win over the ones above.
  void setStdout(const QString& sub, const QByteArray& bytes) const { writeFile(subFile(sub, "stdout"), bytes); }
  void setStderr(const QString& sub, const QByteArray& bytes) const { writeFile(subFile(sub, "stderr"), bytes); }
  void setStatus(const QString& sub, const QByteArray& status) const { writeFile(subFile(sub, "status"), status); }
  void setSleep(const QString& sub, int seconds) const {
    writeFile(subFile(sub, "sleep"), QByteArray::number(seconds));
  }
  void clearSleep(const QString& sub) const { QFile::remove(subFile(sub, "sleep")); }
  // The subcommand waits this long after its output, then ends on its own.
  void setHold(const QString& sub, double seconds) const {
    writeFile(subFile(sub, "hold"), QByteArray::number(seconds, 'f', 3));
  }
  void clearHold(const QString& sub) const { QFile::remove(subFile(sub, "hold")); }
  // The subcommand then waits until `openGate`, before any sleep or hold.
  void setGate(const QString& sub) const {
    QFile::remove(subFile(sub, "gate"));
    EXPECT_EQ(::mkfifo(QFile::encodeName(subFile(sub, "gate")).constData(), 0600), 0);
  }
  // Lets the run waiting at the gate go on; false when none came to it
  // within `timeoutMs`.
  bool openGate(const QString& sub, int timeoutMs = 10000) const {
    return openFifoGate(subFile(sub, "gate"), timeoutMs);
  }
  void clearGate(const QString& sub) const { QFile::remove(subFile(sub, "gate")); }

  // One run that ended on its own: its subcommand and when it started and
  // ended (nanoseconds of the wall clock).
  struct Span {
    QString sub;
    qint64 start = 0;
    qint64 end = 0;
    bool overlaps(const Span& other) const { return start < other.end && other.start < end; }
  };
  std::vector<Span> spans() const {
    std::vector<Span> out;
    if (!QFile::exists(file("spans"))) return out;
    for (const QString& line :
         QString::fromUtf8(readFile(file("spans"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const QStringList parts = line.split(QLatin1Char(' '));
      if (parts.size() == 3) out.push_back({parts[0], parts[1].toLongLong(), parts[2].toLongLong()});
    }
    return out;
  }

  // Every run so far: "begin ARGS" when one starts, "end SUBCOMMAND" when it
  // exits on its own.
  QStringList runs() const {
    // (Lines of one run end with "\n"; runs of several engines may interleave.)
    if (!QFile::exists(file("runs"))) return {};
    return QString::fromUtf8(readFile(file("runs"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // The subcommands started so far, in order.
  QStringList started() const {
    QStringList out;
    for (const QString& line : runs()) {
      if (line.startsWith(QLatin1String("begin "))) out << line.mid(6).section(QLatin1Char(' '), 0, 0);
    }
    return out;
  }

  bool ran() const { return QFile::exists(file("argv")); }
  // The arguments the engine received after --home.
  QStringList argv() const {
    QStringList out;
    const QByteArray bytes = readFile(file("argv"));
    for (const QByteArray& a : bytes.split('\0')) out << QString::fromUtf8(a);
    if (!out.isEmpty()) out.removeLast();  // after the last NUL
    return out;
  }

 private:
  QString file(const char* name) const { return home_.filePath(QString::fromLatin1(name)); }
  QString subFile(const QString& sub, const char* name) const {
    QDir().mkpath(home_.filePath(sub));
    return home_.filePath(sub + QLatin1Char('/') + QString::fromLatin1(name));
  }
  QTemporaryDir home_;
};

}  // namespace sorvel::kit::testing
