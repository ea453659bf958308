// The Linux cloud file system on a folder of the build tree: attribute
// states, links, packages, and eviction that keeps length and mtime.
#include "kit/cloud/linux/linux_cloud_fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <map>

#include "kit/cloud/cloud.h"

namespace sorvel::kit {
namespace {

class LinuxCloudFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // tmpfs refuses user attributes before Linux 6.6: work beside the tests.
    dir_ = std::make_unique<QTemporaryDir>(QCoreApplication::applicationDirPath() + "/cloud-fs-XXXXXX");
    // If the temporary folder cannot be made, the test stops here.
    ASSERT_TRUE(dir_->isValid());
    // root sits under the home's Library/CloudStorage, which is where CloudProvider::all looks in
    // the end-to-end test.
    root = dir_->path() + "/Library/CloudStorage/Dropbox";
    ASSERT_TRUE(QDir().mkpath(root));
    const QString probe = write("probe", 1);
    // An empty value is set on a one-byte probe; if the file system rejects it, every test of the
    // fixture is skipped instead of failing.
    if (::setxattr(QFile::encodeName(probe).constData(), LinuxCloudFs::attribute.constData(), "", 0, 0) != 0)
      GTEST_SKIP() << "user attributes are refused here";
    QFile::remove(probe);
  }

  // A file of `bytes` bytes, flagged with `state` unless it is null.
  QString write(const QString& name, qint64 bytes, const char* state = nullptr) {
    const QString path = root + "/" + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    f.close();
    // A null state leaves the attribute off entirely, while "" sets it with zero length; plain.txt
    // and synced.txt rely on this difference.
    if (state != nullptr) {
      EXPECT_EQ(::setxattr(QFile::encodeName(path).constData(), LinuxCloudFs::attribute.constData(), state,
                           std::strlen(state), 0),
                0);
    }
    return path;
  }
  static struct stat statOf(const QString& path) {
    struct stat st {};
    // lstat, so a symlink reports itself and not its target; a failed call flags the test and
    // returns a zeroed stat.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st;
  }
  static QByteArray contents(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  std::map<QString, CloudEntryValues> walkAll() {
    std::map<QString, CloudEntryValues> seen;
    std::unique_ptr<CloudWalk> walk = fs.walk(root);
    EXPECT_NE(walk, nullptr);
    while (const auto path = walk->next()) {
      const auto values = walk->values();
      EXPECT_TRUE(values.has_value()) << path->toStdString();
      // Keys are made relative by skipping root and its slash, so root + "/sub/a.txt" becomes
      // "sub/a.txt"; entries without values are flagged and left out.
      if (values) seen[path->mid(root.size() + 1)] = *values;
    }
    return seen;
  }

  std::unique_ptr<QTemporaryDir> dir_;
  QString root;
  LinuxCloudFs fs;
};

TEST_F(LinuxCloudFsTest, TheAttributeGivesEachFileItsCloudState) {
  using S = CloudDownloadStatus;
  write("plain.txt", 5000);
  write("synced.txt", 5000, "");
  write("remote.txt", 0, "not_downloaded");
  write("sub/downloaded.txt", 5000, "downloaded");
  write("sub/current.txt", 5000, "current");
  write(".hidden/odd.txt", 5000, "pinned");
  const auto seen = walkAll();

  // No attribute means not ubiquitous; an empty value means ubiquitous with no status; an unknown
  // value such as "pinned" maps to other. Hidden folders are walked too.
  const struct {
    const char* name;
    bool ubiquitous;
    std::optional<S> status;
  } rows[] = {
      {"plain.txt", false, std::nullopt},     {"synced.txt", true, std::nullopt},
      {"remote.txt", true, S::notDownloaded}, {"sub/downloaded.txt", true, S::downloaded},
      {"sub/current.txt", true, S::current},  {".hidden/odd.txt", true, S::other},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(seen.count(row.name));
    const CloudEntryValues& v = seen.at(row.name);
    EXPECT_EQ(v.isRegularFile, true);
    EXPECT_EQ(v.ubiquitous, row.ubiquitous);
    EXPECT_EQ(v.downloadingStatus, row.status);
    const struct stat st = statOf(root + "/" + row.name);
    // Allocation counts st_blocks in 512-byte units, and the modified time is st_mtim cut to
    // milliseconds: 5 s and 999999999 ns give 5999 ms.
    EXPECT_EQ(v.allocatedBytes, std::uint64_t(st.st_blocks) * 512);
    EXPECT_EQ(v.modified->toMSecsSinceEpoch(), qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
  }
  // synced.txt is flagged but its 5000 bytes are on disk, so the allocation is above zero.
  EXPECT_GT(*seen.at("synced.txt").allocatedBytes, 0u);
  EXPECT_EQ(seen.at("sub").isRegularFile, false);
  EXPECT_EQ(seen.at(".hidden").isRegularFile, false);
}

TEST_F(LinuxCloudFsTest, LinksArePassedOverAndPackagesNotEntered) {
  const QString flagged = write("real.bin", 8192, "downloaded");
  ASSERT_EQ(::symlink("real.bin", QFile::encodeName(root + "/link.bin").constData()), 0);
  // A link to its own folder would recurse forever if the walk followed it.
  ASSERT_EQ(::symlink(".", QFile::encodeName(root + "/loop").constData()), 0);
  write("Song.logicx/Alternatives/000/Project", 8192, "downloaded");
  write("Talk.KEY/Data/slide.jpg", 8192, "downloaded");

  const auto seen = walkAll();
  EXPECT_EQ(seen.at("link.bin").isRegularFile, false);
  EXPECT_EQ(seen.at("loop").isRegularFile, false);
  EXPECT_EQ(seen.at("Song.logicx").isRegularFile, false);
  EXPECT_EQ(seen.count("Song.logicx/Alternatives"), 0u);
  EXPECT_EQ(seen.count("Talk.KEY/Data"), 0u);
  // Links show up as non-regular entries and are not followed; each package shows up once, with
  // nothing inside it.
  EXPECT_EQ(seen.size(), 5u);  // real.bin, link.bin, loop, Song.logicx, Talk.KEY

  const struct stat before = statOf(flagged);
  // Eviction through a link is refused, and the target's blocks stay.
  EXPECT_FALSE(fs.evict(root + "/link.bin"));
  EXPECT_EQ(statOf(flagged).st_blocks, before.st_blocks);
}

TEST_F(LinuxCloudFsTest, EvictionFreesTheBlocksAndKeepsLengthAndMtime) {
  const QString path = write("video.mov", 3 * 1024 * 1024, "current");
  // utimensat takes access time, then modification time; only the latter has nanoseconds, so the
  // checks below show eviction restores the exact mtime.
  const struct timespec old[2] = {{1600000000, 0}, {1600000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
  ASSERT_GT(statOf(path).st_blocks, 0);

  ASSERT_TRUE(fs.evict(path));
  const struct stat after = statOf(path);
  EXPECT_EQ(after.st_size, 3 * 1024 * 1024);
  // Same length with no blocks: the file is left sparse.
  EXPECT_EQ(after.st_blocks, 0);
  EXPECT_EQ(after.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(after.st_mtim.tv_nsec, 123456789);
  // A zeroed 32-byte buffer keeps any value up to 31 bytes NUL-terminated for the string
  // comparison.
  char state[32] = {};
  ASSERT_GT(::getxattr(QFile::encodeName(path).constData(), LinuxCloudFs::attribute.constData(), state, sizeof state),
            0);
  EXPECT_STREQ(state, "not_downloaded");
  EXPECT_FALSE(fs.evict(path));  // only in the cloud now
}

TEST_F(LinuxCloudFsTest, FilesThatAreNotLocalCopiesAreRefusedUnchanged) {
  const QString plain = write("plain.txt", 5000);
  const QString remote = write("remote.txt", 5000, "not_downloaded");
  const QString folder = root + "/flagged-folder";
  ASSERT_TRUE(QDir().mkpath(folder));
  ::setxattr(QFile::encodeName(folder).constData(), LinuxCloudFs::attribute.constData(), "current", 7, 0);
  const QString fifo = root + "/pipe";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

  // A plain file and a cloud-only file must keep their bytes, blocks and mtime nanoseconds, so a
  // refusal changes nothing.
  for (const QString& path : {plain, remote}) {
    const QByteArray bytes = contents(path);
    const struct stat before = statOf(path);
    EXPECT_FALSE(fs.evict(path)) << path.toStdString();
    EXPECT_EQ(contents(path), bytes);
    EXPECT_EQ(statOf(path).st_blocks, before.st_blocks);
    EXPECT_EQ(statOf(path).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
  EXPECT_FALSE(fs.evict(folder));
  EXPECT_FALSE(fs.evict(fifo));  // opened without blocking, then refused
  EXPECT_FALSE(fs.evict(root + "/missing"));
}

TEST_F(LinuxCloudFsTest, AHomeWithACloudFolderScansAndFreesEndToEnd) {
  // The home is the temporary folder itself, since root was made under its Library/CloudStorage.
  const QString home = dir_->path();
  write("big.iso", 6 * 1000 * 1000, "downloaded");
  write("small.txt", 10, "current");
  write("remote.iso", 0, "not_downloaded");
  write("mine.iso", 6 * 1000 * 1000);

  const std::vector<CloudProvider> providers = CloudProvider::all(home, fs);
  ASSERT_EQ(providers, (std::vector<CloudProvider>{{root, "Dropbox"}}));
  // With the 5000000 threshold only big.iso is listed: small.txt is too small, remote.iso is
  // cloud-only, and mine.iso has no attribute, so it is not among the two local files.
  const CloudReport report = CloudScanner::scan(fs, providers, 5000000);
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].path, root + "/big.iso");
  EXPECT_EQ(report.summaries[0].localFiles, 2);
  EXPECT_EQ(report.summaries[0].cloudOnlyFiles, 1);

  const CloudEvictResult result = CloudScanner::evict(fs, report.files);
  EXPECT_EQ(result.freed, std::vector<QString>{root + "/big.iso"});
  // After freeing, big.iso joins remote.iso as cloud-only, so the count goes from 1 to 2.
  EXPECT_EQ(CloudScanner::scan(fs, providers, 5000000).summaries[0].cloudOnlyFiles, 2);
}

TEST(LinuxCloudFs, AHomeWithoutCloudFoldersHasNoProviders) {
  QTemporaryDir home;
  // Only an unrelated Library folder exists, so there is no CloudStorage folder to find.
  ASSERT_TRUE(QDir().mkpath(home.path() + "/Library/Preferences"));
  LinuxCloudFs fs;
  EXPECT_TRUE(CloudProvider::all(home.path(), fs).empty());
  // Walking a folder that does not exist gives null, not an empty walk.
  EXPECT_EQ(fs.walk(home.path() + "/missing"), nullptr);
}

}  // namespace
}  // namespace sorvel::kit
