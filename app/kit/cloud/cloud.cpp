/*
 * Finds a home folder's synced folders, walks them for downloaded copies, and frees chosen copies,
 * all through a `CloudFs`. `CloudProvider::all` yields providers in a fixed order.
 * `CloudScanner::scan` walks each provider and turns every entry's values into one per-provider
 * summary plus a size-ordered list of large local copies. `evict` then takes any list of those
 * copies and tries each in order, keeping per-file outcomes and running totals. No state is shared
 * between calls; each returns a fresh value.
 */
#include "kit/cloud/cloud.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <QStringView>
#include <algorithm>
#include <array>
#include <utility>

namespace sorvel::kit {

namespace {

// A name in its canonical composed form, for comparing by code points.
icu::UnicodeString composed(const QString& name) {
  // The QString's UTF-16 units are handed to ICU as they are, since `UChar` is also a 16-bit code
  // unit.
  const icu::UnicodeString text(reinterpret_cast<const UChar*>(name.utf16()), static_cast<int32_t>(name.size()));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // If the normalizer can't be had or fails, the raw text is the key, so sorting still works, only
  // unnormalized.
  if (U_FAILURE(status)) return text;
  icu::UnicodeString normal = nfc->normalize(text, status);
  return U_FAILURE(status) ? text : normal;
}

// Progress fires at the 500th, 1000th, … regular file counted over the whole scan, not per
// provider.
constexpr std::uint64_t progressEvery = 500;

}  // namespace

// Trailing slashes go first: "/a/b//" becomes "/a/b" and gives "b"; "//" shrinks to "/" and gives
// "/"; a name without "/" gives itself, as lastIndexOf's -1 plus one is 0.
QString CloudFile::name() const {
  QStringView rest(path);
  while (rest.size() > 1 && rest.endsWith(QLatin1Char('/'))) rest.chop(1);
  if (rest == QLatin1String("/")) return rest.toString();
  return rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

// Sums the summaries, so small copies that were counted but not listed are included.
std::uint64_t CloudReport::localBytes() const {
  std::uint64_t total = 0;
  for (const CloudSummary& summary : summaries) total += summary.localBytes;
  return total;
}

std::vector<CloudProvider> CloudProvider::all(const QString& home, CloudFs& fs) {
  std::vector<CloudProvider> providers;
  const QString iCloud = home + QStringLiteral("/Library/Mobile Documents");
  if (fs.exists(iCloud)) providers.push_back({iCloud, QStringLiteral("iCloud Drive")});

  const QString storage = home + QStringLiteral("/Library/CloudStorage");
  std::vector<std::pair<icu::UnicodeString, QString>> names;
  // A folder that can't be listed becomes an empty list, so only iCloud Drive can remain.
  for (const QString& name : fs.list(storage).value_or(QStringList{})) {
    // Each sort key is kept beside the original spelling, and the path and display name use that
    // spelling.
    if (!name.startsWith(QLatin1Char('.'))) names.emplace_back(composed(name), name);
  }
  // Stable, so names whose NFC forms match, such as composed and decomposed accents, keep the
  // listing's order.
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return a.first.compareCodePointOrder(b.first) < 0; });
  for (const auto& [key, name] : names) providers.push_back({storage + QLatin1Char('/') + name, nameForFolder(name)});
  return providers;
}

QString CloudProvider::nameForFolder(const QString& folder) {
  static const std::array<std::pair<QLatin1String, QLatin1String>, 7> known{{
      {QLatin1String("GoogleDrive"), QLatin1String("Google Drive")},
      {QLatin1String("OneDrive"), QLatin1String("OneDrive")},
      {QLatin1String("Dropbox"), QLatin1String("Dropbox")},
      {QLatin1String("Box"), QLatin1String("Box")},
      {QLatin1String("CloudMounter"), QLatin1String("CloudMounter")},
      {QLatin1String("pCloud"), QLatin1String("pCloud")},
      {QLatin1String("ProtonDrive"), QLatin1String("Proton Drive")},
  }};
  // "GoogleDrive-Work" splits to "GoogleDrive" and shows as "Google Drive"; "-Dropbox" gives
  // "Dropbox" because empty pieces are skipped; "---" has no pieces and stays whole.
  QString prefix = folder;
  const QStringList pieces = folder.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  if (!pieces.isEmpty()) prefix = pieces.first();
  for (const auto& [key, display] : known) {
    // Exact, case-sensitive match; "googledrive" would come back unchanged.
    if (prefix == key) return display;
  }
  return prefix;
}

namespace CloudScanner {

bool isLocalCopy(bool ubiquitous, std::optional<CloudDownloadStatus> status, std::uint64_t allocated) {
  if (!ubiquitous) return false;
  // An absent status is not taken as cloud-only; such a file counts as local when it takes space.
  if (status == CloudDownloadStatus::notDownloaded) return false;
  // A synced file with zero allocated bytes, such as an empty one, is not a local copy.
  return allocated > 0;
}

CloudReport scan(CloudFs& fs, const std::vector<CloudProvider>& providers, std::uint64_t minBytes,
                 const CancelProbe& isCancelled, const Progress& progress) {
  std::int64_t filesSeen = 0;
  CloudReport report;
  for (const CloudProvider& provider : providers) {
    CloudSummary summary{provider};
    // A walk that can't start leaves this summary at zeros, but it is still appended below.
    if (std::unique_ptr<CloudWalk> walk = fs.walk(provider.root)) {
      while (const std::optional<QString> path = walk->next()) {
        // Only this provider's loop breaks; each later provider is still walked up to its first
        // entry and so gets a zero summary.
        if (isCancelled && isCancelled()) break;
        const std::optional<CloudEntryValues> values = walk->values();
        // Folders, links and entries whose values can't be read are neither counted nor reported.
        if (!values || values->isRegularFile != true) continue;
        ++filesSeen;
        if (filesSeen % progressEvery == 0 && progress) progress(filesSeen, provider.name);
        // A missing size reads as 0, which keeps the file from being a local copy.
        const std::uint64_t allocated = values->allocatedBytes.value_or(0);
        const bool ubiquitous = values->ubiquitous == true;
        if (isLocalCopy(ubiquitous, values->downloadingStatus, allocated)) {
          summary.localBytes += allocated;
          summary.localFiles += 1;
          // `minBytes` only limits the list; the summary above already counted this copy whatever
          // its size.
          if (allocated >= minBytes) report.files.push_back({*path, allocated, provider.root, values->modified});
        } else if (ubiquitous) {
          summary.cloudOnlyFiles += 1;
        }
      }
    }
    report.summaries.push_back(std::move(summary));
  }
  // Largest first; stable, so equal sizes stay in walk order, providers in their given order.
  std::stable_sort(report.files.begin(), report.files.end(),
                   [](const CloudFile& a, const CloudFile& b) { return a.bytes > b.bytes; });
  return report;
}

CloudEvictResult evict(CloudFs& fs, const std::vector<CloudFile>& files, const CancelProbe& isStopped,
                       const Freed& freed) {
  CloudEvictResult result;
  for (const CloudFile& file : files) {
    // Asked before each file, including the first, so a stop already set tries nothing.
    if (isStopped && isStopped()) break;
    if (fs.evict(file.path)) {
      // Adds the size from the scan, not what the eviction actually returned.
      result.freedBytes += file.bytes;
      result.freed.push_back(file.path);
      // Called only after a success, with the running totals, e.g. (bytes so far, 3) after the
      // third file freed.
      if (freed) freed(result.freedBytes, static_cast<std::int64_t>(result.freed.size()));
    } else {
      result.failures.push_back(file.path);
    }
  }
  return result;
}

}  // namespace CloudScanner

}  // namespace sorvel::kit
