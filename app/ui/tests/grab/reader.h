#pragma once
// A screen reader's hearing, for the tests of what a reader is told while
// the keyboard walks a page.
//
// Accessibility comes on in an application only where the desktop's
// accessibility services say so on its session bus, and only on a real X
// server (the offscreen platform has no bridge). So such a test runs twice:
// `ReaderDesktop::run`, in a test of this program, starts an X server and a
// session bus of its own, serves on that bus what the desktop's
// accessibility services serve (where the accessibility bus is, that
// accessibility and a screen reader are on), and runs this program again
// there, on the xcb platform, with a disabled test that does the work and
// holds a `KeepingReader`.
//
// `KeepingReader` hears what the application tells assistive technology, in
// the application's own process, as a reader on the accessibility bus does:
// it keeps each object's name, description and checked state from the
// moment it first meets the object (the focus coming to it, or a change told
// of it) and changes them only when told that they changed (a name's or a
// description's change event, a checked state's change), as every screen
// reader does. Where the focus comes it says what it keeps.
//
//   TEST(ListReader, EachRowIsHeardUnderItsOwnName) {
//     const ReaderDesktop::Run run = ReaderDesktop::run(QStringLiteral("ListReaderRun.*"));
//     if (!run.started) GTEST_SKIP() << run.why.toStdString();
//     EXPECT_TRUE(run.passed()) << run.said.toStdString();
//   }
//   TEST(ListReaderRun, DISABLED_Walk) {
//     KeepingReader reader;
//     ASSERT_TRUE(reader.listening());
//     … Tab along the list …
//     for (const auto& stop : reader.takeStops()) EXPECT_EQ(stop.heard, stop.shown);
//   }
//
// Main thread only; one reader at a time.
#include <QAccessible>
#include <QPointer>
#include <QString>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

class QWidget;

namespace sorvel::grab {

// What an object says to a reader: its role, its name, its description, and
// whether it is checked where it can be.
struct Said {
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QString description;
  std::optional<bool> checked;
  bool operator==(const Said&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Said& said);

// What `widget` says now, asked afresh; nothing for no widget.
Said saidNow(QWidget* widget);

class KeepingReader {
 public:
  // Waits up to 30 s for accessibility to come on, then listens.
  KeepingReader();
  ~KeepingReader();
  KeepingReader(const KeepingReader&) = delete;
  KeepingReader& operator=(const KeepingReader&) = delete;

  // Whether accessibility came on and the reader hears the application.
  bool listening() const { return listening_; }

  // One coming of the keyboard focus: where it came, what the reader said
  // there (what it keeps) and what the object said at that moment.
  struct Stop {
    QPointer<QObject> object;
    Said heard;
    Said shown;
  };
  // The stops since the last call, in order.
  std::vector<Stop> takeStops();
  // What the reader says of `widget` now, from what it keeps (meeting it
  // now if it has not yet).
  Said said(QWidget* widget);
  // How many times it was told of a name's change where the name stayed the
  // same (a reader may say it again).
  int samesTold() const { return samesTold_; }

 private:
  static void hear(QAccessibleEvent* event);
  Said& meet(QAccessibleInterface* face);

  bool listening_ = false;
  QAccessible::UpdateHandler before_ = nullptr;
  std::map<QAccessible::Id, Said> kept_;
  std::vector<Stop> stops_;
  int samesTold_ = 0;
};

class ReaderDesktop {
 public:
  struct Run {
    bool started = false;
    QString why;  // why it could not start
    int exitCode = -1;
    bool crashed = false;
    QString said;  // what it wrote
    // It ended normally, and at least one test ran and none failed.
    bool passed() const;
  };
  // Runs this program again as the application on an X server and a
  // session bus of the test's own, with accessibility on, running the
  // (disabled) tests of `filter` alone; waits for it to end.
  static Run run(const QString& filter, int timeoutMs = 280000);
};

}  // namespace sorvel::grab
