#include "ui/design/file_icons.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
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

}  // namespace
}  // namespace sorvel::design
