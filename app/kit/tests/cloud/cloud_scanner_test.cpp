// The cloud scanner over a fake file system: discovery, the local-copy
// rules, the counts, progress, order, stopping and eviction.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kit/cloud/cloud.h"
#include "kit/tests/fake_cloud_fs.h"

namespace sorvel::kit {
namespace {

using testing::cloudOnly;
using testing::FakeCloudFs;
using testing::FakeEntry;
using testing::folder;
using testing::localCopy;
using testing::plainFile;

const QString home = QStringLiteral("/home/ana");
const QString storage = home + QStringLiteral("/Library/CloudStorage");

QStringList names(const std::vector<CloudProvider>& providers) {
  QStringList out;
  for (const CloudProvider& p : providers) out << p.name;
  return out;
}
// Strips the storage folder and its slash, leaving bare folder names to compare.
QStringList roots(const std::vector<CloudProvider>& providers) {
  QStringList out;
  for (const CloudProvider& p : providers) out << p.root.mid(storage.size() + 1);
  return out;
}

// The home exists but has neither cloud folder, so there are no providers, and scanning none gives
// a default report.
TEST(CloudDiscovery, AHomeWithoutCloudFoldersHasNoProvidersAndAnEmptyReport) {
  FakeCloudFs fs;
  fs.existing << home;
  EXPECT_TRUE(CloudProvider::all(home, fs).empty());
  EXPECT_EQ(CloudScanner::scan(fs, {}, 1), CloudReport{});
}

TEST(CloudDiscovery, ICloudFirstThenStorageEntriesByCodePointWithoutHiddenOnes) {
  FakeCloudFs fs;
  fs.existing << home + QStringLiteral("/Library/Mobile Documents");
  // Dot entries are dropped and the rest sort by code point, so every uppercase ASCII name comes
  // before a lowercase one. The Mobile Documents folder, found on its own, leads.
  fs.folders[storage] = {
      QStringLiteral("OneDrive-Personal"),
      QStringLiteral("GoogleDrive-someone"),
      QStringLiteral(".hidden"),
      QStringLiteral("Dropbox"),
      QStringLiteral("Box-x"),
      QStringLiteral("onedrive-x"),
      QStringLiteral("notes.txt"),  // a file is a provider too: nothing checks
      // Code points, not UTF-16 units: U+FF21 sorts before U+1F600.
      QString::fromUtf8("\xF0\x9F\x98\x80-cloud"),
      QString::fromUtf8("\xEF\xBC\xA1-cloud"),
      // Compared composed: "E" + combining acute sorts as "É" (U+00C9),
      // after every ASCII letter and before U+FF21.
      QString::fromUtf8("E\xCC\x81mile"),
  };
  const std::vector<CloudProvider> providers = CloudProvider::all(home, fs);
  // Ten storage entries minus .hidden, plus iCloud, make ten.
  ASSERT_EQ(providers.size(), 10u);
  EXPECT_EQ(providers.front(),
            (CloudProvider{home + QStringLiteral("/Library/Mobile Documents"), QStringLiteral("iCloud Drive")}));
  const std::vector<CloudProvider> rest(providers.begin() + 1, providers.end());
  EXPECT_EQ(roots(rest),
            (QStringList{"Box-x", "Dropbox", "GoogleDrive-someone", "OneDrive-Personal", "notes.txt", "onedrive-x",
                         QString::fromUtf8("E\xCC\x81mile"), QString::fromUtf8("\xEF\xBC\xA1-cloud"),
                         QString::fromUtf8("\xF0\x9F\x98\x80-cloud")}));
  // Display names cut the folder name at its first hyphen and map known prefixes, so a name
  // without a hyphen stays whole.
  EXPECT_EQ(names(rest), (QStringList{"Box", "Dropbox", "Google Drive", "OneDrive", "notes.txt", "onedrive",
                                      QString::fromUtf8("E\xCC\x81mile"), QString::fromUtf8("\xEF\xBC\xA1"),
                                      QString::fromUtf8("\xF0\x9F\x98\x80")}));
}

// Storage has no listing here, which simply yields no providers from it, not a failure.
TEST(CloudDiscovery, AnUnlistableStorageFolderGivesOnlyICloud) {
  FakeCloudFs fs;
  fs.existing << home + QStringLiteral("/Library/Mobile Documents");
  EXPECT_EQ(names(CloudProvider::all(home, fs)), QStringList{"iCloud Drive"});
}

TEST(CloudDiscovery, DisplayNames) {
  const struct {
    const char* folder;
    const char* name;
  } rows[] = {
      {"GoogleDrive-ana@example.com", "Google Drive"},
      {"OneDrive-Personal", "OneDrive"},
      {"Dropbox", "Dropbox"},
      {"-Box-x", "Box"},
      {"CloudMounter-s3", "CloudMounter"},
      {"pCloud", "pCloud"},
      {"ProtonDrive-x", "Proton Drive"},
      {"Nextcloud-someone", "Nextcloud"},
      {"onedrive-x", "onedrive"},
      {"", ""},
      {"---", "---"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CloudProvider::nameForFolder(QString::fromUtf8(row.folder)), QString::fromUtf8(row.name)) << row.folder;
}

TEST(CloudScanner, LocalCopyRules) {
  using S = CloudDownloadStatus;
  const struct {
    bool ubiquitous;
    std::optional<S> status;
    std::uint64_t allocated;
    bool local;
  } rows[] = {
      {false, S::current, 4096, false},       // not synced, wherever it lies
      {true, std::nullopt, 4096, true},       // synced without a status
      {true, std::nullopt, 0, false},         //   taking no space
      {true, S::notDownloaded, 4096, false},  // only in the cloud
      {true, S::downloaded, 4096, true},     {true, S::current, 4096, true},
      {true, S::other, 4096, true},          {true, S::downloaded, 0, false},  // marked downloaded, taking no space
  };
  for (const auto& row : rows)
    EXPECT_EQ(CloudScanner::isLocalCopy(row.ubiquitous, row.status, row.allocated), row.local)
        << row.ubiquitous << " " << row.allocated;
}

TEST(CloudScanner, CountsEveryLocalCopyButListsOnlyThoseOfTheMinimum) {
  FakeCloudFs fs;
  const QString root = storage + QStringLiteral("/OneDrive-Personal");
  const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
  fs.trees[root] = {
      folder(root + "/Docs"),
      plainFile(root + "/Docs/plain.bin", 6000000),  // neither local nor cloud-only
      localCopy(root + "/Docs/under.bin", 4999999),
      localCopy(root + "/Docs/at.bin", 5000000, CloudDownloadStatus::downloaded, when),
      localCopy(root + "/Docs/empty.bin", 0),  // cloud-only
      cloudOnly(root + "/Docs/remote.bin"),
      {root + "/Docs/unreadable.bin", std::nullopt},  // skipped, not counted
  };
  const CloudProvider provider{root, QStringLiteral("OneDrive")};
  // With a minimum of 5000000, at.bin meets it and is listed, while under.bin, one byte short, is
  // only counted. Local bytes are 4999999 + 5000000 = 9999999 over two files. The empty copy joins
  // remote.bin as cloud-only.
  const CloudReport report = CloudScanner::scan(fs, {provider}, 5000000);
  ASSERT_EQ(report.summaries.size(), 1u);
  EXPECT_EQ(report.summaries[0], (CloudSummary{provider, 9999999, 2, 2}));
  EXPECT_EQ(report.files, (std::vector<CloudFile>{{root + "/Docs/at.bin", 5000000, root, when}}));
  EXPECT_EQ(report.localBytes(), 9999999u);
}

TEST(CloudScanner, ProgressEveryFiveHundredRegularFilesOverTheWholeScan) {
  const auto tree = [](const QString& root, int files) {
    std::vector<FakeEntry> entries{folder(root + "/sub")};
    for (int i = 0; i < files; ++i) entries.push_back(plainFile(root + "/sub/" + QString::number(i), 1));
    return entries;
  };
  struct Call {
    std::int64_t count;
    QString provider;
    bool operator==(const Call&) const = default;
  };
  const struct {
    std::vector<int> files;
    std::vector<Call> calls;
  } rows[] = {
      {{300, 300}, {{500, "Second"}}},
      {{1499}, {{500, "First"}, {1000, "First"}}},
  };
  for (const auto& row : rows) {
    FakeCloudFs fs;
    std::vector<CloudProvider> providers;
    const QStringList providerNames{"First", "Second"};
    for (std::size_t i = 0; i < row.files.size(); ++i) {
      const QString root = storage + "/" + providerNames[int(i)];
      fs.trees[root] = tree(root, row.files[i]);
      providers.push_back({root, providerNames[int(i)]});
    }
    std::vector<Call> calls;
    // A minimum of 1 so that every local copy is listed; the stop callback is left empty.
    CloudScanner::scan(fs, providers, 1, {}, [&](std::int64_t n, const QString& p) { calls.push_back({n, p}); });
    EXPECT_EQ(calls, row.calls) << row.files.size();
  }
}

TEST(CloudScanner, ListsLargestFirstKeepingTheOrderFoundForEqualSizes) {
  FakeCloudFs fs;
  const QString a = storage + "/A", b = storage + "/B";
  fs.trees[a] = {localCopy(a + "/small", 10), localCopy(a + "/tie1", 50)};
  fs.trees[b] = {localCopy(b + "/big", 90), localCopy(b + "/tie2", 50)};
  // Sizes 10 and 50 in A, 90 and 50 in B: the list sorts by size descending, and the tie keeps
  // walk order, so tie1 from A precedes tie2.
  const CloudReport report = CloudScanner::scan(fs, {{a, "A"}, {b, "B"}}, 1);
  QStringList order;
  for (const CloudFile& f : report.files) order << f.name();
  EXPECT_EQ(order, (QStringList{"big", "tie1", "tie2", "small"}));
}

TEST(CloudScanner, AStopGivesEveryProviderAZeroSummaryAndAWalkThatCannotStartOneToo) {
  FakeCloudFs fs;
  const QString a = storage + "/A", b = storage + "/B", missing = storage + "/Gone";
  fs.trees[a] = {localCopy(a + "/x", 10), cloudOnly(a + "/y")};
  fs.trees[b] = {localCopy(b + "/z", 10)};
  const std::vector<CloudProvider> providers{{a, "A"}, {missing, "Gone"}, {b, "B"}};

  int probes = 0;
  // The stop asks to stop at every probe. It is only probed on a walk's first entry, so the
  // missing root, whose walk never opens, is not probed, and every provider still gets an empty
  // summary.
  const CloudReport stopped = CloudScanner::scan(fs, providers, 1, [&] {
    ++probes;
    return true;
  });
  EXPECT_EQ(stopped.summaries, (std::vector<CloudSummary>{{providers[0]}, {providers[1]}, {providers[2]}}));
  EXPECT_TRUE(stopped.files.empty());
  EXPECT_EQ(probes, 2);  // the first entry of each walk that opened

  // Without a stop, the missing root still gets a zero summary while the others are counted.
  const CloudReport full = CloudScanner::scan(fs, providers, 1);
  EXPECT_EQ(full.summaries[1], CloudSummary{providers[1]});
  EXPECT_EQ(full.summaries[0].cloudOnlyFiles, 1);
  EXPECT_EQ(full.summaries[2].localFiles, 1);
}

TEST(CloudScanner, EvictionTriesEveryFileAndCountsOnlyTheFreed) {
  FakeCloudFs fs;
  // Nothing to evict gives a default result.
  EXPECT_EQ(CloudScanner::evict(fs, {}), CloudEvictResult{});

  const std::vector<CloudFile> files{
      {"/c/1", 100, "/c", std::nullopt}, {"/c/2", 200, "/c", std::nullopt}, {"/c/3", 300, "/c", std::nullopt}};
  // The fake refuses /c/2, so that file fails while the others are freed.
  fs.refused << "/c/2";
  std::vector<std::pair<std::uint64_t, std::int64_t>> soFar;  // told after each file freed
  const CloudEvictResult result = CloudScanner::evict(
      fs, files, {}, [&](std::uint64_t bytes, std::int64_t freed) { soFar.emplace_back(bytes, freed); });
  EXPECT_EQ(result, (CloudEvictResult{400, {"/c/1", "/c/3"}, {"/c/2"}}));
  EXPECT_EQ(fs.tried(), (QStringList{"/c/1", "/c/2", "/c/3"}));
  // The callback carries running totals: 100 after /c/1, then 100 + 300 = 400 after /c/3. The
  // refused /c/2 makes no call, and all three were tried in order.
  EXPECT_EQ(soFar, (std::vector<std::pair<std::uint64_t, std::int64_t>>{{100, 1}, {400, 2}}));
}

}  // namespace
}  // namespace sorvel::kit
