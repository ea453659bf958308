#include "ui/design/file_icons.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace sorvel::design {
namespace {

// An icon an entry names by its path is a picture only when a regular file
// is there: a FIFO in its place would hang the window that opens it.
TEST(NamedIcon, APathIsOpenedOnlyWhenARegularFileIsThere) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("app.png"))));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.png"))).constData(), 0600), 0);
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("fifo.png")), dir.filePath(QStringLiteral("link.png"))));
  const struct {
    const char* name;
    bool picture;
  } rows[] = {{"app.png", true}, {"fifo.png", false}, {"link.png", false}, {"folder.png", false}, {"none.png", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QIcon icon = namedIcon(dir.filePath(QString::fromLatin1(row.name)));
    EXPECT_EQ(!icon.isNull() && !icon.pixmap(16, 16).isNull(), row.picture);
  }
  EXPECT_TRUE(namedIcon(QString()).isNull());
}

// An application's icon is drawn by one rule wherever it is named from: an
// entry's own picture, and for an entry without one, or one naming an icon
// nobody has, the same generic application glyph as for a name given alone.
TEST(AppIcons, AnEntryWithoutAPictureGetsTheGenericGlyphWhateverNamesIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage red(28, 28, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(dir.filePath(QStringLiteral("own.png"))));
  const auto entry = [&](const QString& file, const QByteArray& icon) {
    QFile f(dir.filePath(file));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nName=X\nExec=x\n" + icon);
    return f.fileName();
  };
  const QString own = entry(QStringLiteral("own.desktop"), "Icon=" + dir.filePath(QStringLiteral("own.png")).toUtf8() + "\n");
  const QString none = entry(QStringLiteral("none.desktop"), {});
  const QString unknown = entry(QStringLiteral("unknown.desktop"), "Icon=an-icon-no-theme-has\n");
  ThemeAppIcons icons;
  const QImage generic = icons.named(QString(), 28, 1).toImage();
  EXPECT_EQ(icons.icon(none, none, 28, 1).toImage(), generic);
  EXPECT_EQ(icons.icon(unknown, unknown, 28, 1).toImage(), generic);
  EXPECT_EQ(icons.named(QStringLiteral("an-icon-no-theme-has"), 28, 1).toImage(), generic);
  const QImage picture = icons.icon(own, own, 28, 1).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(picture.pixelColor(14, 14), QColor(Qt::red));
  // The glyph is a picture, not a plain square.
  const QImage glyph = generic.convertToFormat(QImage::Format_ARGB32);
  QSet<QRgb> colours;
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x) colours.insert(glyph.pixel(x, y));
  EXPECT_GT(colours.size(), 2);
}

}  // namespace
}  // namespace sorvel::design
