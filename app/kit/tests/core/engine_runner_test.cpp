// The engine runner against the scripted stand-in engine.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "kit/core/engine_client.h"
#include "kit/core/linux/proc_files.h"
#include "kit/core/quitting.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::FakeEngine;
using testing::finish;
using testing::resultLine;
using testing::spin;
using testing::waitUntil;

// One lens progress event with a null total. It is used both as a single event and, repeated, as
// filler.
const QByteArray lensProgressLine = R"({"event":"progress","task":"lens","done":1,"total":null,"detail":"/h"})"
                                "\n";

// Only lines that parse to an object with a known string "event" reach onEvent. Plain text,
// arrays, objects without a string event, blank lines and unknown kinds are skipped, and a
// trailing \r is accepted.
TEST(EngineRunner, SkipsLinesThatAreNotProgressAndReturnsTheResult) {
  FakeEngine fake;
  fake.setStdout("not json\n"
                 "[1,2]\n"
                 "{\"no_event\":1}\n"
                 "{\"event\":7}\n"
                 "\n"
                 "{\"event\":\"mystery\",\"rule_id\":\"x\"}\n"
                 "{\"event\":\"rule_started\",\"rule_id\":\"a\",\"index\":0,\"total\":2}\r\n" +
                 lensProgressLine + resultLine("rules"));
  QObject context;
  const auto call = fake.client().scan(200);
  // Rules are not what scan waits for: it ends without its result.
  const auto rules = fake.client().rules();
  std::vector<EngineEvent> events;
  call.onEvent(&context, [&](const EngineEvent& e) {
    // Handlers are expected to run on the application's main thread.
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    events.push_back(e);
  });
  // Events arrived, but without a scan result the call ends with noResult.
  EXPECT_EQ(finish(call).error, EngineError::noResult());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (EngineEvent{EngineEvent::RuleStarted{"a", 0, 2}}));
  EXPECT_EQ(events[1], (EngineEvent{EngineEvent::Progress{"lens", 1, std::nullopt, QString("/h")}}));

  // The second call gets the same output. Being a rules call, it decodes the final line into two
  // rules.
  const auto got = finish(rules);
  ASSERT_TRUE(got.ok()) << got.error->description().toStdString();
  ASSERT_EQ(got.value->size(), 2u);
  EXPECT_EQ((*got.value)[1].id, "trash.user");
}

TEST(EngineRunner, RepairsBadBytesAndReadsALastLineWithoutLineEnd) {
  FakeEngine fake;
  QByteArray last = resultLine("rules");
  // Dropping the newline leaves the result line unterminated at the end of the output, and it must
  // still be read.
  last.chop(1);
  // The 0xff byte is not valid UTF-8. It must be replaced, as the expected detail shows, and must
  // not cause the line to be rejected.
  fake.setStdout("{\"event\":\"progress\",\"task\":\"t\",\"done\":0,\"detail\":\"a\xff" "b\"}\n" + last);
  QObject context;
  const auto call = fake.client().lens(std::nullopt, 3, 10);
  std::vector<EngineEvent> events;
  call.onEvent(&context, [&](const EngineEvent& e) { events.push_back(e); });
  finish(call);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<EngineEvent::Progress>(events[0].value).detail, QString::fromUtf8("a\xEF\xBF\xBD" "b"));

  // A rules call on the same output confirms that the unterminated last line decodes as a result.
  const auto rules = fake.client().rules();
  EXPECT_TRUE(finish(rules).ok());
}

TEST(EngineRunner, FirstResultLineDecidesAndOutputAfterItIsDrained) {
  FakeEngine fake;
  QByteArray second = resultLine("rules");
  // The second result line's first rule has another id, so the check below shows which line won.
  second.replace("system.user_caches", "other");
  // Far more than a pipe holds: an engine whose output is no longer read
  // would block and never exit.
  QByteArray tail;
  while (tail.size() < 1024 * 1024) tail += lensProgressLine;
  fake.setStdout(resultLine("rules") + second + tail);
  const auto got = finish(fake.client().rules());
  ASSERT_TRUE(got.ok());
  // The first result line's id is kept. Neither the later line nor the megabyte after it changes
  // the value.
  EXPECT_EQ(got.value->front().id, "system.user_caches");
}

TEST(EngineRunner, ExitStatusesAndStandardError) {
  struct Case {
    const char* name;
    QByteArray out, err, status;
    EngineError expected;
  };
  // Standard error is trimmed into the detail. A result line does not rescue a listing that exits
  // non-zero, an exit of 0 without a result is noResult, and a run killed by a signal is expected
  // as exited with 9.
  const Case cases[] = {
      {"usage error", "", "\n  error: unknown option --bogus  \n", "2",
       EngineError::exited(2, "error: unknown option --bogus")},
      {"result then failure", resultLine("rules"), "", "3", EngineError::exited(3, "")},
      {"no result", "", "", "0", EngineError::noResult()},
      {"killed by a signal", "", "", "kill", EngineError::exited(9, "")},
  };
  for (const auto& c : cases) {
    FakeEngine fake;
    fake.setStdout(c.out);
    fake.setStderr(c.err);
    fake.setStatus(c.status);
    const auto got = finish(fake.client().rules());
    EXPECT_FALSE(got.value) << c.name;
    EXPECT_EQ(got.error, c.expected) << c.name;
  }
  // The text joins the status and the detail with a space, so an empty detail leaves a trailing
  // space.
  EXPECT_EQ(EngineError::exited(2, "bad").description(), "El motor terminó con el código 2. bad");
  EXPECT_EQ(EngineError::exited(3, "").description(), "El motor terminó con el código 3. ");
  EXPECT_EQ(EngineError::noResult().description(), "El motor no devolvió ningún resultado.");
}

TEST(EngineRunner, KeepsOnlyTheLastPartOfALongStandardError) {
  FakeEngine fake;
  QByteArray err;
  // Two-byte characters, so the cut can fall inside one.
  while (err.size() < 200 * 1024) err += "ñandú ";
  err += "\nthe last words";
  fake.setStderr(err);
  fake.setStatus("1");
  const auto got = finish(fake.client().rules());
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->kind, EngineError::Kind::exited);
  // The kept detail fits in maxErrorBytes of UTF-8, keeps its end, and still holds more than 30720
  // characters.
  EXPECT_LE(got.error->detail.toUtf8().size(), EngineRequest::maxErrorBytes);
  EXPECT_GT(got.error->detail.size(), 60 * 1024 / 2);
  EXPECT_TRUE(got.error->detail.endsWith("the last words"));
  // No replacement character means a cut that falls inside a two-byte character drops the whole
  // character.
  EXPECT_FALSE(got.error->detail.contains(QChar(0xFFFD)));
}

TEST(EngineRunner, BadResultFailsAtOnceWithoutWaitingForTheEngine) {
  FakeEngine fake;
  QByteArray line = resultLine("system");
  // Renaming the required health field makes the result fail to decode.
  line.replace("\"health\":", "\"wealth\":");
  fake.setStdout(line);
  // The engine then sleeps 3 s. Finishing within 2500 ms shows the error is reported at the bad
  // line, not when the engine exits.
  fake.setSleep(3);
  QElapsedTimer clock;
  clock.start();
  const auto call = fake.client().system();
  const auto got = finish(call);
  EXPECT_LT(clock.elapsed(), 2500);
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->kind, EngineError::Kind::badResult);
  EXPECT_TRUE(got.error->detail.contains("health")) << got.error->detail.toStdString();
}

TEST(EngineRunner, MissingOrUnlaunchableEngine) {
  QTemporaryDir dir;
  const QString missing = dir.filePath("nowhere/sorvel-engine");
  auto got = finish(EngineClient(missing).rules());
  EXPECT_EQ(got.error, EngineError::missingEngine(missing));
  EXPECT_EQ(got.error->description(), "No se encontró el motor en " + missing + ".");

  const QString notExecutable = dir.filePath("plain");
  testing::writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(finish(EngineClient(notExecutable).rules()).error, EngineError::missingEngine(notExecutable));

  const QString garbage = dir.filePath("garbage");
  // Arbitrary bytes marked executable cannot be launched and give launchFailed.
  testing::writeFile(garbage, QByteArray(64, '\x7f'));
  QFile::setPermissions(garbage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  got = finish(EngineClient(garbage).rules());
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->kind, EngineError::Kind::launchFailed);
}

TEST(EngineRunner, CancellingARunningEngineTerminatesIt) {
  FakeEngine fake;
  fake.setStdout(lensProgressLine);
  // The engine sleeps 30 s after its one event. Cancelling from the first handler must end the
  // call within 5 s, with no value and the cancelled error.
  fake.setSleep(30);
  QObject context;
  QElapsedTimer clock;
  clock.start();
  const auto call = fake.client().lens(std::nullopt, 2, 5);
  int events = 0;
  call.onEvent(&context, [&](const EngineEvent&) {
    ++events;
    call.cancel();
  });
  const auto got = finish(call);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(got.error, EngineError::cancelled());
  EXPECT_FALSE(got.value);
  EXPECT_LT(clock.elapsed(), 5000);
}

// The command lines of the processes below this one that are still running.
QStringList runningBelowUs() {
  QStringList out;
  for (std::int32_t pid : ProcFiles::descendants(std::int32_t(::getpid()))) {
    QByteArray line = ProcFiles::read(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // /proc cmdline separates arguments with NUL bytes. Turning them into spaces makes an entry
    // read like "sleep 30".
    line.replace('\0', ' ');
    out << QString::fromUtf8(line.trimmed());
  }
  return out;
}

// A stand-in engine whose output comes when the test says: once "go" is in
// its home it prints "lines", marks "printed" and waits to be stopped.
const QByteArray engineOnCue =
    "#!/bin/sh\nhome=${1#--home=}\n: > \"$home/started\"\n"
    "while [ ! -e \"$home/go\" ]; do /bin/sleep 0.02; done\n"
    "/bin/cat \"$home/lines\"\n: > \"$home/printed\"\nexec /bin/sleep 30\n";

// The quit ends each run as its kind allows: a look is stopped and
// completes nothing; a clean, which removes items one at a time, is
// stopped as a cancel stops it, and every removal it told of reaches its
// caller, those read only after the stop too; a tweak run, which cannot
// stop half-way, runs on to its end, which its caller hears; a request not
// started yet, asked for before the quit or after, never starts.
TEST(EngineRunner, QuittingEndsEachRunAsItsKindAllows) {
  // The quit looks through every request: those of earlier tests (one
  // answered before its engine ended, say) are let go first.
  ASSERT_TRUE(waitUntil([] {
    // Flushing deferred deletes frees requests left by earlier tests, until none is live.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return EngineRequest::live() == 0;
  }));
  FakeEngine fake;
  // duplicates sleeps 30 s, so it is still running at the quit. tweak-apply is held 1.5 and given
  // a tweak report to print.
  fake.setSleep(QStringLiteral("duplicates"), 30);
  fake.setHold(QStringLiteral("tweak-apply"), 1.5);
  fake.setStdout(QStringLiteral("tweak-apply"), resultLine("tweak_report"));
  QTemporaryDir cue;
  const QDir cued(cue.path());
  ASSERT_TRUE(testing::writeScript(cued.filePath("engine"), engineOnCue));
  testing::writeFile(cued.filePath("lines"), testing::twoCleanRemovals);
  QObject context;
  const auto looking = fake.client().duplicates(1);
  // The clean runs the script with the cue folder as home. The script takes that home from its
  // first argument and reads "go" and "lines" there.
  const auto cleaning = EngineClient(cued.filePath("engine"), cue.path()).clean({"system.user_caches"}, {}, false);
  const auto tweaking = fake.client().applyTweaks({"a"}, false);
  std::vector<EngineEvent> told;
  cleaning.onEvent(&context, [&](const EngineEvent& e) { told.push_back(e); });
  // Waits until all three runs have started, so the quit finds each one running.
  ASSERT_TRUE(waitUntil([&] {
    return fake.runs().contains(QStringLiteral("ready duplicates")) &&
           fake.runs().contains(QStringLiteral("ready tweak-apply")) && QFile::exists(cued.filePath("started"));
  }));
  // The clean tells of its removals, and nothing reads them before the quit.
  testing::writeFile(cued.filePath("go"), {});
  QDeadlineTimer printed(10000);
  while (!QFile::exists(cued.filePath("printed")) && !printed.hasExpired()) QThread::msleep(10);
  // Requested before the quit, after the three runs are going. The quit must keep it from ever
  // starting.
  const auto askedBefore = fake.client().games();

  {
    // Constructing Quitting begins the quit, and every check below runs while it is alive.
    Quitting quitting;
    const auto askedAfter = fake.client().startup();
    // One running request remains, matching the tweak run, the one kind the quit lets go on.
    EXPECT_EQ(EngineRequest::runningOn(), 1);
    const auto cleaned = finish(cleaning);
    EXPECT_EQ(cleaned.error, EngineError::cancelled());
    // Both removals printed before the quit reach the handler, even though they are read after it.
    EXPECT_EQ(told, (std::vector<EngineEvent>{
                        {EngineEvent::ItemRemoved{"system.user_caches", "/tmp/quit-h-m42B/.cache/fontconfig", 12288}},
                        {EngineEvent::ItemRemoved{"system.user_caches", "/tmp/quit-h-m42B/.cache/thumbnails", 24576}}}));
    const auto tweaked = finish(tweaking);
    EXPECT_TRUE(tweaked.ok());
    EXPECT_TRUE(fake.runs().contains(QStringLiteral("end tweak-apply")));
    EXPECT_EQ(finish(askedBefore).error, EngineError::cancelled());
    EXPECT_EQ(finish(askedAfter).error, EngineError::cancelled());
    // started() lists the subcommands that reached the engine. Neither pending request may appear.
    EXPECT_FALSE(fake.started().contains(QStringLiteral("games")));
    EXPECT_FALSE(fake.started().contains(QStringLiteral("startup")));
    // Gives the stopped look up to 3000 ms to end. Afterwards no process below this one may still
    // run "sleep 30".
    EXPECT_TRUE(quitting.waitForLooks(3000));
    const QStringList running = runningBelowUs();
    EXPECT_FALSE(running.contains(QStringLiteral("sleep 30"))) << running.join(QStringLiteral(", ")).toStdString();
    // The stopped look completes nothing: its caller's windows are gone.
    spin(100);
    // The stopped look never finishes, and no result is left undelivered.
    EXPECT_FALSE(looking.isFinished());
    EXPECT_EQ(EngineRequest::unheard(), 0);
  }
  // The look's request never finished, so the test deletes it itself.
  delete looking.request();
}

// A nested event loop in the first handler must not let later events overtake it: done ends as 0,
// 1, 2 and the call still succeeds.
TEST(EngineRunner, AHandlerThatRunsAnEventLoopKeepsTheOrder) {
  FakeEngine fake;
  QByteArray out;
  for (int i = 0; i < 3; ++i) {
    out += "{\"event\":\"progress\",\"task\":\"apps\",\"done\":" + QByteArray::number(i) + "}\n";
  }
  fake.setStdout(out + resultLine("apps_report"));
  QObject context;
  const auto call = fake.client().apps();
  std::vector<std::uint64_t> done;
  call.onEvent(&context, [&](const EngineEvent& e) {
    done.push_back(std::get<EngineEvent::Progress>(e.value).done);
    if (done.size() == 1) {
      // The engine ends while this handler is still busy.
      QEventLoop loop;
      // The nested loop lasts 300 ms, long enough for the engine to end meanwhile.
      QTimer::singleShot(300, &loop, &QEventLoop::quit);
      loop.exec();
    }
  });
  EXPECT_TRUE(finish(call).ok());
  EXPECT_EQ(done, (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(EngineRunner, CancelledBeforeStartStartsNothing) {
  FakeEngine fake;
  fake.setStdout(resultLine("rules"));
  const auto call = fake.client().rules();
  // Cancelled right after the request is made. The engine must never have run.
  call.cancel();
  EXPECT_EQ(finish(call).error, EngineError::cancelled());
  EXPECT_FALSE(fake.ran());
}

TEST(EngineRunner, ChangingCallsKeepTheirRecordWhenTheyFailAfterIt) {
  // Cancelled after the result line was read (the engine is still running).
  {
    FakeEngine fake;
    fake.setStdout(R"({"event":"item_removed","rule_id":"thumbnails","path":"/h/a","bytes":1000})"
                   "\n" +
                   resultLine("clean_report"));
    fake.setSleep(30);
    QObject context;
    const auto call = fake.client().clean({"thumbnails"}, {}, false);
    // singleShot(0) delays the cancel until after the handler returns, when the result line has
    // already been read.
    call.onEvent(&context, [&](const EngineEvent&) { QTimer::singleShot(0, &context, [&] { call.cancel(); }); });
    const auto got = finish(call);
    EXPECT_EQ(got.error, EngineError::cancelled());
    ASSERT_TRUE(got.value);
    // freedBytes comes from the result line, not from the single 1000-byte event.
    EXPECT_EQ(got.value->freedBytes, 3000u);
  }
  // Exited non-zero after a valid result line.
  {
    FakeEngine fake;
    fake.setStdout(resultLine("trash_report"));
    fake.setStatus("3");
    // trashFiles changes files, so its record is kept alongside the exit error.
    const auto got = finish(fake.client().trashFiles({"/h/a"}));
    EXPECT_EQ(got.error, EngineError::exited(3, ""));
    ASSERT_TRUE(got.value);
    EXPECT_EQ(got.value->removed, std::vector<QString>{"/h/a"});
  }
  // A listing loses it, as any call that changes nothing.
  {
    FakeEngine fake;
    fake.setStdout(resultLine("startup_report"));
    fake.setStatus("3");
    const auto got = finish(fake.client().startup());
    EXPECT_EQ(got.error, EngineError::exited(3, ""));
    EXPECT_FALSE(got.value);
  }
}

TEST(EngineRunner, CallsWithoutProgressDropTheirEventLines) {
  FakeEngine fake;
  fake.setStdout(R"({"event":"item_removed","rule_id":"x","path":"/h/a","bytes":1})"
                 "\n" +
                 resultLine("debloat_report"));
  QObject context;
  // removePreinstalled takes no progress, so the item_removed line before its result reaches no
  // handler.
  const auto call = fake.client().removePreinstalled({"p1"});
  int events = 0;
  call.onEvent(&context, [&](const EngineEvent&) { ++events; });
  const auto got = finish(call);
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got.value->size(), 1u);
  EXPECT_EQ(events, 0);
}

TEST(EngineRunner, UndoingNoTweaksUndoesNothing) {
  FakeEngine fake;
  fake.setStdout(resultLine("tweak_report"));
  // An empty id list is answered with an empty report without launching the engine. wait() returns
  // that outcome directly.
  const auto got = fake.client().undoTweaks({}).wait();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got.value, TweakReport{});
  EXPECT_FALSE(fake.ran());
}

TEST(EngineRunner, TheEngineReceivesEachArgumentWhole) {
  FakeEngine fake;
  fake.setStdout(resultLine("clean_report"));
  // Excludes with spaces, a leading '-' or an '=' each reach the engine as one argv entry.
  const auto call = fake.client().clean({}, {"-rf /", "/h/with space", "/h/a=b"}, true);
  ASSERT_TRUE(finish(call).ok());
  EXPECT_EQ(fake.argv(), (QStringList{"clean", "--rules", "", "--exclude=-rf /", "--exclude=/h/with space",
                                      "--exclude=/h/a=b", "--dry-run"}));
  // Flushing deferred deletes frees the ended request, after which the call's handle reads null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(call.request(), nullptr);  // gone once the engine has ended
}

TEST(EngineRunner, ThePlatformFollowsTheHomeAndNeverComesWithoutIt) {
  FakeEngine fake;
  fake.setStdout(resultLine("tweaks"));
  const EngineClient withHome(fake.client().executable(), fake.home(), QStringLiteral("macos"));
  ASSERT_TRUE(finish(withHome.tweaks()).ok());
  // The platform argument comes right before the subcommand.
  EXPECT_EQ(fake.argv(), (QStringList{"--platform=macos", "tweaks"}));
  // Without a home the engine acts on the real machine: no platform either.
  const EngineClient noHome(fake.client().executable(), std::nullopt, QStringLiteral("macos"));
  const auto call = noHome.tweaks();
  const auto request = call.request();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->arguments(), QStringList{"tweaks"});
  // Cancelled, then finished so that the request ends.
  call.cancel();
  finish(call);
}

TEST(EngineClientLookup, BundledEngine) {
  // The variable is saved here and restored at the end, so other tests keep their setting.
  const QByteArray saved = qgetenv("SORVEL_ENGINE");
  // An empty SORVEL_ENGINE counts as unset, and the engine is looked up beside the application
  // binary.
  qputenv("SORVEL_ENGINE", "");
  EXPECT_EQ(EngineClient::bundled().executable(),
            QDir(QCoreApplication::applicationDirPath()).filePath("sorvel-engine"));
  qputenv("SORVEL_ENGINE", "rel/engine");
  const auto client = EngineClient::bundled(QString("/tmp/h"));
  // A relative value resolves against the current directory.
  EXPECT_EQ(client.executable(), QDir::current().absoluteFilePath("rel/engine"));
  EXPECT_EQ(client.home(), QString("/tmp/h"));
  // No platform unless one is given.
  EXPECT_FALSE(client.platform());
  EXPECT_EQ(EngineClient::bundled(QString("/tmp/h"), QString("macos")).platform(), QString("macos"));
  qputenv("SORVEL_ENGINE", saved);
}

}  // namespace
}  // namespace sorvel::kit
