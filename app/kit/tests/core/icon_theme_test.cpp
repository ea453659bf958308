#include "kit/core/icon_theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace sorvel::kit {
namespace {

// Two folders of themes (the user's first), a folder of loose pictures, and
// the user's theme "mine" inheriting "middle", which inherits "mine" again.
class IconThemeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  void write(const QString& file, const QByteArray& text = {}) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QFileInfo(dir_.filePath(file)).path()));
    QFile f(dir_.filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  QString path(const QString& file) const { return file.isEmpty() ? QString() : dir_.filePath(file); }

  QTemporaryDir dir_;
};

TEST_F(IconThemeFilesTest, PicksThePictureTheFreedesktopRuleDoes) {
  write(QStringLiteral("user/mine/index.theme"),
        "[Icon Theme]\nName=Mine\nInherits=middle\n"
        "Directories=16x16/apps,24x24@2/apps,32x32/apps,48x48/apps,scalable/apps,listed-nowhere\n\n"
        "# a comment\n[16x16/apps]\nSize=16\nType=Fixed\n\n"
        "[24x24@2/apps]\nSize=24\nScale=2\nType=Fixed\n\n"
        "[32x32/apps]\nSize=32\n\n"
        "[48x48/apps]\nSize=48\nType=Fixed\n\n"
        "[scalable/apps]\nSize=48\nMinSize=24\nMaxSize=256\nType=Scalable\n");
  write(QStringLiteral("system/mine/index.theme"), "[Icon Theme]\nName=Not read: the user's index comes first\n");
  write(QStringLiteral("system/middle/index.theme"),
        "[Icon Theme]\nInherits=mine\nDirectories=apps\n[apps]\nSize=48\nType=Scalable\nMinSize=1\nMaxSize=512\n");
  write(QStringLiteral("system/hicolor/index.theme"), "[Icon Theme]\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\n");
  for (const char* file : {"user/mine/16x16/apps/sized.png", "user/mine/scalable/apps/sized.svg",
                           "user/mine/32x32/apps/formats.svg", "user/mine/32x32/apps/formats.png",
                           "user/mine/32x32/apps/formats.xpm", "system/mine/32x32/apps/rooted.png",
                           "user/mine/32x32/apps/rooted.svg", "system/middle/apps/inherited.svg",
                           "system/hicolor/48x48/apps/inherited.png", "system/hicolor/48x48/apps/plain.png",
                           "pixmaps/loose.xpm", "user/mine/24x24@2/apps/scaled.png", "user/mine/48x48/apps/scaled.png",
                           "user/mine/listed-nowhere/unlisted.png"})
    write(QString::fromLatin1(file));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath(QStringLiteral("user/mine/32x32/apps/pipe.svg"))).constData(), 0600),
            0);

  IconThemeFiles files(QStringLiteral("mine"), {path(QStringLiteral("user")), path(QStringLiteral("system"))},
                       {path(QStringLiteral("pixmaps"))});
  const struct {
    const char* name;
    int size;
    const char* file;
  } rows[] = {
      {"sized", 16, "user/mine/16x16/apps/sized.png"},        // the folder made for the size
      {"sized", 28, "user/mine/scalable/apps/sized.svg"},     // a scalable folder covers it
      {"sized", 19, "user/mine/16x16/apps/sized.png"},        // else the closest folder
      {"sized", 512, "user/mine/scalable/apps/sized.svg"},    // from either side
      {"scaled", 48, "user/mine/48x48/apps/scaled.png"},      // a folder for the size at scale 1
      {"scaled", 50, "user/mine/24x24@2/apps/scaled.png"},    // else the closest, scale counted
      {"formats", 32, "user/mine/32x32/apps/formats.png"},    // a PNG before an SVG before an XPM
      {"formats", 34, "user/mine/32x32/apps/formats.png"},    // within the folder's threshold
      {"rooted", 32, "user/mine/32x32/apps/rooted.svg"},      // the first folder of themes first
      {"inherited", 48, "system/middle/apps/inherited.svg"},  // an inherited theme before hicolor
      {"plain", 20, "system/hicolor/48x48/apps/plain.png"},   // hicolor last of the themes
      {"loose", 48, "pixmaps/loose.xpm"},                     // then the loose pictures
      {"unlisted", 48, ""},                                   // a folder the index does not list
      {"pipe", 32, ""},                                       // no FIFO in a picture's place
      {"missing", 48, ""},                                    // through the cycle of inheritance, once
      {"../pixmaps/loose", 48, ""},                           // a name, never a path
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(row.size));
    EXPECT_EQ(files.find(QString::fromLatin1(row.name), row.size), path(QString::fromLatin1(row.file)));
  }
}

// Without a theme of the user's, hicolor still gives its pictures.
TEST_F(IconThemeFilesTest, HicolorServesWithoutAUserTheme) {
  write(QStringLiteral("system/hicolor/index.theme"),
        "[Icon Theme]\nDirectories=scalable/apps\n[scalable/apps]\nSize=128\nMinSize=1\nMaxSize=512\nType=Scalable\n");
  write(QStringLiteral("system/hicolor/scalable/apps/app.svg"));
  IconThemeFiles files(QString(), {path(QStringLiteral("system"))}, {});
  EXPECT_EQ(files.find(QStringLiteral("app"), 24), path(QStringLiteral("system/hicolor/scalable/apps/app.svg")));
  EXPECT_EQ(files.find(QString(), 24), QString());
}

}  // namespace
}  // namespace sorvel::kit
