#include "ui/design/file_icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "ui/design/kit_type.h"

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

// The share of a picture's pixels drawn in `colour`, give or take what
// smoothing does to it.
double shareIn(const QImage& picture, QColor colour) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      drawn += qAlpha(pixel) > 128 && std::abs(qRed(pixel) - colour.red()) < 40 &&
                       std::abs(qGreen(pixel) - colour.green()) < 40 && std::abs(qBlue(pixel) - colour.blue()) < 40
                   ? 1
                   : 0;
    }
  return image.isNull() ? 0 : double(drawn) / (image.width() * image.height());
}

// An SVG icon whose text takes its size from the painter's font, as xterm's
// do, is drawn under the application's own font (set by its pixel size),
// wherever its entry finds it, a theme or a path, and however a page draws
// it: the apps' pictures, game mode's label, the widget's painted row.
TEST(AppIcons, AnSvgWhoseTextTakesThePaintersSizeIsDrawnUnderTheApplicationsFont) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto write = [&](const QString& file, const QByteArray& text) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(file)).path()));
    QFile f(dir.filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">"
      "<text x=\"2\" y=\"44\" style=\"fill:#ff5e00\"><tspan style=\"font-size:56px\">X</tspan></text></svg>";
  write(QStringLiteral("icons/hicolor/index.theme"),
        "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
        "[scalable/apps]\nSize=48\nMinSize=1\nMaxSize=512\nType=Scalable\n");
  write(QStringLiteral("icons/hicolor/scalable/apps/lettered.svg"), svg);
  write(QStringLiteral("lettered.svg"), svg);
  write(QStringLiteral("themed.desktop"), "[Desktop Entry]\nType=Application\nName=X\nExec=x\nIcon=lettered\n");
  write(QStringLiteral("path.desktop"),
        "[Desktop Entry]\nType=Application\nName=X\nExec=x\nIcon=" + dir.filePath(QStringLiteral("lettered.svg")).toUtf8() +
            "\n");

  const QStringList searchPaths = QIcon::themeSearchPaths();
  const QString themeName = QIcon::themeName();
  const QFont font = QApplication::font();
  QIcon::setThemeSearchPaths({dir.filePath(QStringLiteral("icons"))});
  QIcon::setThemeName(QStringLiteral("hicolor"));
  QApplication::setFont(applicationFont());

  const struct {
    const char* way;
    std::function<QImage(const QString& entry)> draw;
  } ways[] = {
      {"the apps' picture", [](const QString& entry) { return ThemeAppIcons().icon(entry, entry, 48, 1).toImage(); }},
      {"at twice the pixels", [](const QString& entry) { return ThemeAppIcons().icon(entry, entry, 48, 2).toImage(); }},
      {"a label's picture",
       [](const QString& entry) {
         return namedIcon(ThemeAppIcons::iconName(entry, entry)).pixmap(48, 48).toImage();
       }},
      {"painted in a row", [](const QString& entry) {
         QImage row(48, 48, QImage::Format_ARGB32_Premultiplied);
         row.fill(Qt::transparent);
         QPainter p(&row);
         namedIcon(ThemeAppIcons::iconName(entry, entry)).paint(&p, row.rect());
         return row;
       }}};
  for (const char* entry : {"themed.desktop", "path.desktop"}) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(entry) + ", " + way.way);
      // The letter covers about a quarter of the square; a blank picture has
      // a few stray pixels at most.
      EXPECT_GT(shareIn(way.draw(dir.filePath(QString::fromLatin1(entry))), QColor(0xff, 0x5e, 0x00)), 0.15);
    }
  }

  QApplication::setFont(font);
  QIcon::setThemeName(themeName);
  QIcon::setThemeSearchPaths(searchPaths);
}

}  // namespace
}  // namespace sorvel::design
