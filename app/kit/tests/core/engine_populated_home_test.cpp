// The kit decoding the real engine's reports of a populated test home, on
// each platform the engine simulates: scan items, applications with their
// leftovers, startup items, duplicate groups, large files, and tweaks
// through listing, apply, journal and undo. The empty-home calls are in
// engine_integration_test.cpp; this file holds what needs something found.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_engine.h"
#include "kit/core/engine_client.h"

namespace sorvel::kit {
namespace {

using testing::finish;

// Builds a minimal Info.plist carrying the given bundle identifier, the name Editor and version
// 2.1, which the macOS apps test reads back.
QString infoPlist(const QString& bundleId) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
         "<key>CFBundleIdentifier</key><string>" +
         bundleId +
         "</string><key>CFBundleName</key><string>Editor</string>"
         "<key>CFBundleShortVersionString</key><string>2.1</string></dict></plist>";
}

// A test home with something for every report, and a client whose engine
// runs as on `platform` (the global option may follow the subcommand, so a
// small wrapper appends it).
class PopulatedHome : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    ASSERT_TRUE(bin_.isValid());
    const QString platform = GetParam();
    const QString wrapper = bin_.filePath("engine");
    // The wrapper execs the engine with every argument it was given and appends --platform last.
    // The platform text is spliced into the script unquoted; the parameter values used are plain
    // words.
    testing::writeFile(wrapper, "#!/bin/sh\nexec '" SORVEL_ENGINE_PATH "' \"$@\" --platform " + platform.toUtf8() + "\n");
    // Owner read, write and execute. The runner reports a file without the execute bit as a
    // missing engine.
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // client_ is optional so the client can be built here, only after the wrapper file exists.
    client_.emplace(wrapper, home_.path());

    // Scan: the ollama models folder lies at the same place on every platform.
    write(".ollama/models/blob", QByteArray(20000, 'm'));
    // Duplicates and large files.
    write("Documents/a.iso", QByteArray(2 * 1024 * 1024, 'd'));
    // Same size and content as Documents/a.iso, so the two make one duplicate group. At 2 MiB
    // each, both pass the 1 MB threshold the large-files test uses.
    write("Downloads/a copy.iso", QByteArray(2 * 1024 * 1024, 'd'));
    // Applications with leftovers, and startup items.
    if (platform == "macos") {
      // The bundle id links Editor.app to the cache folder of the same name, which the apps test
      // expects as a leftover.
      write("Applications/Editor.app/Contents/Info.plist", infoPlist("com.acme.editor").toUtf8());
      write("Applications/Editor.app/Contents/MacOS/editor", QByteArray(5000, 'e'));
      write("Library/Caches/com.acme.editor/c", "c");
      // The Label and RunAtLoad key become the label com.foo.agent and runAtLoad true checked by
      // the startup test.
      write("Library/LaunchAgents/com.foo.agent.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>com.foo.agent</string>"
            "<key>Program</key><string>/Applications/Foo.app/Contents/MacOS/foo</string>"
            "<key>RunAtLoad</key><true/></dict></plist>");
    } else if (platform == "linux") {
      // An application entry with a .config folder of the same name as its leftover, and one
      // autostart entry as the startup item.
      write(".local/share/applications/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
      write(".config/notes/n", "n");
      write(".config/autostart/sync.desktop", "[Desktop Entry]\nName=Sync\nExec=sync\n");
      // GNOME settings exist on the simulated system once seeded.
      write(".sorvel/sim-system.json",
            R"({"values": {"{\"kind\":\"gsettings\",\"schema\":\"org.gnome.desktop.privacy\",)"
            R"(\"key\":\"send-software-usage-stats\"}": {"state": "present", "value": "true"}}})");
    } else {
      // On Windows only a startup shortcut is written. The apps checks do not run for Windows.
      write("AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Chat.lnk", "l");
    }
  }

  // Creates missing parent folders first, then writes the file at its full path inside the home.
  void write(const QString& rel, const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(home_.filePath(rel)).path());
    testing::writeFile(home_.filePath(rel), bytes);
  }
  QString path(const QString& rel) const { return home_.filePath(rel); }
  const EngineClient& client() const { return *client_; }

  // Finishes the call within 60000 ms and records a failure on any error. It returns a
  // default-constructed R when no value came, so the test can read fields without dereferencing an
  // empty optional.
  template <class R>
  R ok(const EngineCall<R>& call) const {
    auto got = finish(call, 60000);
    EXPECT_FALSE(got.error) << (got.error ? got.error->description().toStdString() : "");
    return got.value.value_or(R{});
  }

 private:
  // home_ is the engine's home and bin_ holds the wrapper. QTemporaryDir removes both when the
  // fixture is destroyed.
  QTemporaryDir home_;
  QTemporaryDir bin_;
  std::optional<EngineClient> client_;
};

TEST_P(PopulatedHome, ScanItems) {
  const ScanReport report = ok(client().scan(200));
  // The report names the platform the engine simulated, which must be the one the wrapper
  // appended.
  EXPECT_EQ(report.platform, GetParam());
  const RuleReport* ollama = report.rule("ai.ollama");
  ASSERT_NE(ollama, nullptr);
  ASSERT_EQ(ollama->items.size(), 1u);
  const ScanItem& item = ollama->items[0];
  // The rule reports the models folder itself, not the blob inside it, as one directory item
  // holding one file.
  EXPECT_EQ(item.path, path(".ollama/models"));
  EXPECT_EQ(item.name, "models");
  EXPECT_TRUE(item.isDir);
  EXPECT_EQ(item.files, 1u);
  EXPECT_GE(item.bytes, 20000u);
  EXPECT_TRUE(item.modified.has_value());
  EXPECT_EQ(ollama->itemCount, 1);
  EXPECT_EQ(ollama->bytes, item.bytes);
  EXPECT_GE(report.totalBytes, item.bytes);
}

TEST_P(PopulatedHome, DuplicateGroupsAndLargeFiles) {
  const DuplicatesReport dupes = ok(client().duplicates(1));
  ASSERT_EQ(dupes.groups.size(), 1u);
  const DupGroup& group = dupes.groups[0];
  // The two copies are 2 MiB each and one of them is redundant, so wasted equals one file's size:
  // 2097152 bytes.
  EXPECT_EQ(group.bytes, 2u * 1024 * 1024);
  EXPECT_EQ(group.wasted, group.bytes);
  EXPECT_EQ(group.hash.size(), 64);
  ASSERT_EQ(group.files.size(), 2u);
  // Exactly one file is marked to keep, and exactly one lies in Downloads.
  EXPECT_EQ(std::count_if(group.files.begin(), group.files.end(), [](const DupFile& f) { return f.keep; }), 1);
  EXPECT_EQ(std::count_if(group.files.begin(), group.files.end(), [](const DupFile& f) { return f.inDownloads; }), 1);
  EXPECT_EQ(dupes.groupCount, 1);

  // Minimum 1 MB and no age limit, so both ISO files are listed and each is classed as a disk
  // image.
  const LargeFilesReport large = ok(client().largeFiles(1, 0));
  ASSERT_EQ(large.files.size(), 2u);
  EXPECT_EQ(large.totalCount, 2);
  for (const LargeFile& f : large.files) {
    EXPECT_EQ(f.kind, LargeFile::Kind::diskImage) << f.path.toStdString();
    EXPECT_GE(f.bytes, 2u * 1024 * 1024);
    EXPECT_TRUE(f.modified.has_value());
    EXPECT_FALSE(f.isPackage);
  }
}

TEST_P(PopulatedHome, ApplicationsWithLeftoversAndStartupItems) {
  const QString platform = GetParam();
  const AppsReport apps = ok(client().apps());
  if (platform != "windows") {  // a Windows test home lists no installed programs
    ASSERT_EQ(apps.apps.size(), 1u);
    const AppInfo& app = apps.apps[0];
    EXPECT_TRUE(app.removable);
    ASSERT_FALSE(app.leftovers.empty());
    EXPECT_GT(app.leftoversBytes, 0u);
    EXPECT_FALSE(app.leftovers[0].kind.isEmpty());
    EXPECT_FALSE(app.leftovers[0].matchedBy.isEmpty());
    if (platform == "macos") {
      EXPECT_EQ(app.bundleId, QString("com.acme.editor"));
      EXPECT_EQ(app.version, QString("2.1"));
      EXPECT_TRUE(app.leftovers[0].isCertain());
    }
  }

  const StartupReport startup = ok(client().startup());
  ASSERT_EQ(startup.items.size(), 1u);
  const StartupItem& item = startup.items[0];
  EXPECT_FALSE(item.name.isEmpty());
  EXPECT_FALSE(item.location.isEmpty());
  EXPECT_TRUE(item.removable);
  if (platform == "macos") {
    EXPECT_EQ(item.label, QString("com.foo.agent"));
    EXPECT_EQ(item.runAtLoad, true);
  }
}

TEST_P(PopulatedHome, TweaksThroughApplyJournalAndUndo) {
  const TweakListing listing = ok(client().tweakListing());
  ASSERT_FALSE(listing.tweaks.empty());
  EXPECT_FALSE(listing.machine.osName.isEmpty());
  // The first tweak the simulated system can take as it is.
  const auto fits = std::find_if(listing.tweaks.begin(), listing.tweaks.end(), [](const TweakStatus& t) {
    return !t.misfit && !t.needsAdmin && t.state == TweakState::notApplied;
  });
  ASSERT_NE(fits, listing.tweaks.end());

  // A restore point is requested with the apply, so the report must carry one.
  const TweakReport applied = ok(client().applyTweaks({fits->id}, true));
  ASSERT_EQ(applied.outcomes.size(), 1u);
  EXPECT_EQ(applied.outcomes[0].status, TweakOutcome::Status::applied);
  ASSERT_TRUE(applied.restorePoint.has_value());

  // The journal must now hold exactly this one tweak, with a non-zero appliedAt.
  const std::vector<TweakJournalEntry> journal = ok(client().tweakJournal());
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].tweakId, fits->id);
  EXPECT_GT(journal[0].appliedAt, 0u);

  // The plain tweak list must show the same id as applied and undoable.
  const std::vector<TweakStatus> after = ok(client().tweaks());
  const auto row = std::find_if(after.begin(), after.end(), [&](const TweakStatus& t) { return t.id == fits->id; });
  ASSERT_NE(row, after.end());
  EXPECT_EQ(row->state, TweakState::applied);
  EXPECT_TRUE(row->undoable);

  // Undo-all must undo exactly the one tweak applied, after which the journal is empty again.
  const TweakReport undone = ok(client().undoAllTweaks());
  ASSERT_EQ(undone.outcomes.size(), 1u);
  EXPECT_EQ(undone.outcomes[0].status, TweakOutcome::Status::undone);
  EXPECT_TRUE(ok(client().tweakJournal()).empty());
}

// Each test runs once per simulated platform and is named after it.
INSTANTIATE_TEST_SUITE_P(Platforms, PopulatedHome, ::testing::Values("linux", "macos", "windows"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace sorvel::kit
