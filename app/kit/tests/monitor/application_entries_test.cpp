// The applications folders' entries followed while the program runs, over
// XDG folders of the test's own: entries added, replaced, removed and
// renamed into place, and folders that appear only later (a first per-user
// install), are all known once they land.
#include "kit/monitor/application_entries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fake_engine.h"

namespace sorvel::kit {
namespace {

using testing::waitUntil;
using testing::writeFile;

// XDG_DATA_HOME and XDG_DATA_DIRS pointed into a folder of the test's own
// for its length.
class OwnDataFolders {
 public:
  OwnDataFolders(const QString& home, const QStringList& dirs)
      : home_(qgetenv("XDG_DATA_HOME")), dirs_(qgetenv("XDG_DATA_DIRS")) {
    qputenv("XDG_DATA_HOME", home.toUtf8());
    qputenv("XDG_DATA_DIRS", dirs.join(QLatin1Char(':')).toUtf8());
  }
  ~OwnDataFolders() {
    qputenv("XDG_DATA_HOME", home_);
    qputenv("XDG_DATA_DIRS", dirs_);
  }

 private:
  QByteArray home_, dirs_;
};

QByteArray entry(const char* name, const char* exec) {
  return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + exec + "\n";
}

TEST(ApplicationEntries, FollowsTheFoldersAsEntriesComeAndGoAndFoldersAppear) {
  QTemporaryDir t;
  const QString home = t.filePath(QStringLiteral("home")), system = t.filePath(QStringLiteral("system")),
                later = t.filePath(QStringLiteral("later"));
  QDir().mkpath(system + QStringLiteral("/applications"));
  writeFile(system + QStringLiteral("/applications/org.app.Old.desktop"), entry("Viejo", "/usr/bin/old %U"));
  const OwnDataFolders folders(home, {system, later});
  const QStringList dirs = DesktopUnits::standardApplicationDirs();
  // Folders that do not exist yet are among them: the user's own first.
  ASSERT_EQ(dirs, (QStringList{home + QStringLiteral("/applications"), system + QStringLiteral("/applications"),
                               later + QStringLiteral("/applications")}));

  // Bare programs are found in a folder of the test's own.
  const QString bin = t.filePath(QStringLiteral("bin"));
  QDir().mkpath(bin);
  writeFile(bin + QStringLiteral("/moved"), "x");
  ApplicationEntries entries({dirs, 20, bin});
  int changes = 0;
  QObject::connect(&entries, &ApplicationEntries::changed, [&] { ++changes; });
  const auto name = [&](const QString& id) {
    const DesktopEntry* e = entries.find(DesktopUnits::Unit{QStringLiteral("app-x.scope"), {id}});
    return e ? e->name : QStringLiteral("-");
  };
  const auto program = [&](const QString& path) {
    const DesktopEntry* e = entries.forProgram(path);
    return e ? e->name : QStringLiteral("-");
  };
  const QString old = QStringLiteral("/usr/bin/old"), fresh = QStringLiteral("/opt/New App/bin/new"),
                moved = bin + QStringLiteral("/moved");
  EXPECT_EQ(program(old), QStringLiteral("Viejo"));
  EXPECT_EQ(program(fresh), QStringLiteral("-"));

  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> seen;
  };
  const QString user = home + QStringLiteral("/applications");
  const Step steps[] = {
      {"the user's folder made by a first install",
       [&] {
         QDir().mkpath(user);
         writeFile(user + QStringLiteral("/org.app.New.desktop"), entry("Nueva", "\"/opt/New App/bin/new\" %F"));
       },
       [&] {
         return program(fresh) == QStringLiteral("Nueva") && name(QStringLiteral("org.app.New")) == QStringLiteral("Nueva");
       }},
      {"a user's entry in front of the system's",
       [&] { writeFile(user + QStringLiteral("/org.app.Old.desktop"), entry("Mío", "/usr/bin/old")); },
       [&] {
         return name(QStringLiteral("org.app.Old")) == QStringLiteral("Mío") && program(old) == QStringLiteral("Mío");
       }},
      {"an entry removed",
       [&] { QFile::remove(user + QStringLiteral("/org.app.New.desktop")); },
       [&] {
         return program(fresh) == QStringLiteral("-") && name(QStringLiteral("org.app.New")) == QStringLiteral("-");
       }},
      {"a folder further down made, an entry renamed into place",
       [&] {
         QDir().mkpath(later + QStringLiteral("/applications"));
         writeFile(later + QStringLiteral("/applications/.tmp-x"), entry("Movida", "moved"));
         QFile::rename(later + QStringLiteral("/applications/.tmp-x"),
                       later + QStringLiteral("/applications/org.app.Moved.desktop"));
       },
       [&] {
         return program(moved) == QStringLiteral("Movida") &&
                entries.entry(later + QStringLiteral("/applications/org.app.Moved.desktop")) != nullptr;
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int before = changes;
    step.act();
    EXPECT_TRUE(waitUntil(step.seen));
    EXPECT_GT(changes, before);
  }
  // A file outside the folders is none of theirs.
  EXPECT_EQ(entries.entry(t.filePath(QStringLiteral("org.app.Moved.desktop"))), nullptr);
}

}  // namespace
}  // namespace sorvel::kit
