// Folder sizes on temporary folders: what the file system allocated, links,
// packages and cancellation.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "kit/monitor/folder_size.h"

namespace sorvel::kit {
namespace {

// The bytes the file system allocated for the path itself, without following a link: st_blocks
// counts 512-byte units, so 8 blocks give 4096 bytes.
std::uint64_t allocatedOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

void write(const QString& path, qint64 bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(bytes, 'x'));
}

TEST(FolderSize, CountsWhatRegularFilesAllocate) {
  QTemporaryDir tmp;
  const QString root = tmp.filePath("root");
  QDir().mkpath(root);
  EXPECT_EQ(FolderSize::allocated(root), 0u);  // empty

  write(root + "/one-byte", 1);
  write(root + "/.hidden/inside", 20'000);
  write(root + "/Thing.app/Contents/MacOS/thing", 9000);  // packages are entered
  write(root + "/Fotos.photoslibrary/originals/big", 300'000);  // except photo libraries
  write(tmp.filePath("outside/big"), 1'000'000);
  QFile sparse(root + "/sparse");
  ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
  ASSERT_TRUE(sparse.resize(50'000'000));  // a hole allocates nothing
  sparse.close();
  ASSERT_TRUE(QFile::link(tmp.filePath("outside/big"), root + "/link-to-big"));
  ASSERT_TRUE(QFile::link(tmp.filePath("outside"), root + "/link-to-folder"));
  ASSERT_EQ(::link(QFile::encodeName(root + "/one-byte").constData(), QFile::encodeName(root + "/hard").constData()), 0);

  const std::uint64_t oneByte = allocatedOf(root + "/one-byte");
  // One byte allocates more than one byte, which shows the total counts allocation and not length.
  EXPECT_GT(oneByte, 1u);
  // The hard link adds one-byte's allocation a second time; the two symbolic links, the photo
  // library and the outside file add nothing, and the 50 MB sparse file adds only what it
  // allocated.
  const std::uint64_t expected = 2 * oneByte + allocatedOf(root + "/.hidden/inside") +
                                 allocatedOf(root + "/Thing.app/Contents/MacOS/thing") + allocatedOf(root + "/sparse");
  EXPECT_EQ(FolderSize::allocated(root), expected);

  // The folder given may itself be a link.
  EXPECT_EQ(FolderSize::allocated(root + "/link-to-folder"), allocatedOf(tmp.filePath("outside/big")));
  // A missing path and a plain file give no value at all, while an empty folder gives 0.
  EXPECT_EQ(FolderSize::allocated(tmp.filePath("missing")), std::nullopt);
  EXPECT_EQ(FolderSize::allocated(root + "/one-byte"), std::nullopt);  // not a folder
}

TEST(FolderSize, UnreadableFoldersAddNothing) {
  // Root reads a folder whatever its mode, so the closed folder would be counted.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  QTemporaryDir tmp;
  write(tmp.filePath("open/a"), 5000);
  write(tmp.filePath("closed/b"), 5000);
  ASSERT_EQ(::chmod(QFile::encodeName(tmp.filePath("closed")).constData(), 0), 0);
  // The unreadable folder is skipped and the rest still totals; its mode is restored afterwards so
  // the temporary folder can be removed.
  EXPECT_EQ(FolderSize::allocated(tmp.path()), allocatedOf(tmp.filePath("open/a")));
  ::chmod(QFile::encodeName(tmp.filePath("closed")).constData(), 0700);
}

TEST(FolderSize, CancelledWalkGivesNoTotal) {
  QTemporaryDir tmp;
  // Six hundred ten-byte files spread over 30 folders by i % 30, file 31 landing in d1 as f31, so
  // the walk has many entries to pass.
  for (int i = 0; i < 600; ++i) write(tmp.filePath(QString("d%1/f").arg(i % 30) + QString::number(i)), 10);
  std::atomic<bool> cancel{false};
  EXPECT_TRUE(FolderSize::allocated(tmp.path(), &cancel).has_value());
  // With the flag already set when the walk begins, the result is no value rather than a partial
  // total.
  cancel = true;
  EXPECT_EQ(FolderSize::allocated(tmp.path(), &cancel), std::nullopt);
}

}  // namespace
}  // namespace sorvel::kit
