#include "kit/protection/protection_audit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

#include "kit/core/desktop_entry.h"
#include "kit/core/regular_file.h"

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>
#endif

namespace sorvel::kit {

// ---- Package database ----------------------------------------------------------

namespace {

// The folders that /usr-merge made links of: a file listed under one is the
// same file under the other.
constexpr std::array<std::string_view, 6> mergedFolders{"bin", "sbin", "lib", "lib32", "lib64", "libx32"};

std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

std::optional<std::string> mergeAlias(const std::string& path) {
  const std::string_view p(path);
  for (std::string_view folder : mergedFolders) {
    const std::string top = joined("/", folder, "/");
    if (p.substr(0, 4) == "/usr" && p.substr(4, top.size()) == top) return std::string(p.substr(4));
    if (p.substr(0, top.size()) == top) return joined("/usr", p);
  }
  return std::nullopt;
}

bool isHexSum(std::string_view s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::shared_ptr<const PackageIndex> PackageIndex::load(const QString& root) {
  const QString info = QDir::cleanPath(root + QStringLiteral("/var/lib/dpkg/info"));
  if (!QFileInfo(info).isDir()) return nullptr;
  auto index = std::make_shared<PackageIndex>();
  QDirIterator it(info, {QStringLiteral("*.md5sums")}, QDir::Files);
  while (it.hasNext()) {
    const auto bytes = RegularFile::read(it.next(), 64 * 1024 * 1024);
    if (!bytes) continue;
    std::string_view rest(bytes->constData(), static_cast<std::size_t>(bytes->size()));
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      // "<32 hex digits>  <path without its leading slash>"
      if (line.size() < 35) continue;
      const std::string_view sum = line.substr(0, 32);
      if (!isHexSum(sum) || line[32] != ' ') continue;
      std::string_view path = line.substr(33);
      while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
      if (!path.empty() && path.front() == '/') path.remove_prefix(1);
      if (path.empty()) continue;
      index->sums_.emplace(joined("/", path), std::string(sum));
    }
  }
  return index;
}

std::shared_ptr<const PackageIndex> PackageIndex::of(const std::vector<std::pair<QString, QString>>& sums) {
  auto index = std::make_shared<PackageIndex>();
  for (const auto& [path, sum] : sums) index->sums_.emplace(QFile::encodeName(path).toStdString(), sum.toStdString());
  return index;
}

const std::string* PackageIndex::sumOf(const std::string& path) const {
  if (auto it = sums_.find(path); it != sums_.end()) return &it->second;
  if (const auto alias = mergeAlias(path)) {
    if (auto it = sums_.find(*alias); it != sums_.end()) return &it->second;
  }
  return nullptr;
}

PackageIndex::Verdict PackageIndex::judge(const QString& path) const {
  const QString resolved = QFileInfo(path).canonicalFilePath();
  // Missing, or a link to nothing: listed or not, there is nothing to trust.
  if (resolved.isEmpty()) return Verdict::unreadable;
  const std::string* listed = sumOf(QFile::encodeName(resolved).toStdString());
  if (listed == nullptr) listed = sumOf(QFile::encodeName(QDir::cleanPath(path)).toStdString());
  if (listed == nullptr) return Verdict::unlisted;
  QCryptographicHash md5(QCryptographicHash::Md5);
  const bool read = RegularFile::stream(resolved, [&](const char* data, std::size_t size) {
    md5.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
  });
  if (!read) return Verdict::unreadable;
  return md5.result().toHex().toStdString() == *listed ? Verdict::intact : Verdict::altered;
}

// ---- Code signatures ------------------------------------------------------------

namespace {

#ifdef __APPLE__
// The macOS checks, answered for the bundle or program at `path`. Basic
// validation: kSecCSDoNotValidateExecutable | kSecCSDoNotValidateResources (6).
AppAudit::SignatureAnswers askSecurity(const QString& path, bool withRequirement) {
  AppAudit::SignatureAnswers answers;
  const QByteArray bytes = path.toUtf8();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8*>(bytes.constData()), bytes.size(), false);
  if (url == nullptr) return answers;
  SecStaticCodeRef code = nullptr;
  const OSStatus created = SecStaticCodeCreateWithPath(url, kSecCSDefaultFlags, &code);
  CFRelease(url);
  if (created != errSecSuccess || code == nullptr) return answers;
  answers.codeCreated = true;
  const SecCSFlags basic = 6;
  answers.basicValid = SecStaticCodeCheckValidity(code, basic, nullptr) == errSecSuccess;
  if (answers.basicValid && withRequirement) {
    SecRequirementRef requirement = nullptr;
    if (SecRequirementCreateWithString(CFSTR("anchor apple generic"), kSecCSDefaultFlags, &requirement) ==
            errSecSuccess &&
        requirement != nullptr) {
      answers.requirementCompiled = true;
      answers.requirementMet = SecStaticCodeCheckValidity(code, basic, requirement) == errSecSuccess;
      CFRelease(requirement);
    }
  }
  CFRelease(code);
  return answers;
}
#endif

}  // namespace

SignatureCheck::Predicate SignatureCheck::forSystem(std::shared_ptr<const PackageIndex> index) {
#ifdef __APPLE__
  (void)index;
  return [](const QString& path) { return askSecurity(path, false).basicValid; };
#else
  if (!index) return [](const QString&) { return true; };
  return [index](const QString& path) { return index->judge(path) == PackageIndex::Verdict::intact; };
#endif
}

// ---- Login items --------------------------------------------------------------------

namespace {

bool isAutostartEntry(const StartupItem& item) { return item.location.endsWith(QLatin1String("autostart")); }

}  // namespace

std::optional<QString> StartupAudit::programOf(const StartupItem& item) {
  if (!item.program || !isAutostartEntry(item)) return item.program;
  return DesktopEntry::execProgram(*item.program);
}

QString StartupAudit::labelOf(const StartupItem& item) {
  if (item.label) return *item.label;
  if (isAutostartEntry(item)) {
    const QString file = item.path.value_or(item.id);
    if (file.endsWith(QLatin1String(".desktop"))) return file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
  }
  return item.id;
}

std::vector<StartupRisk> StartupAudit::risks(const StartupItem& item, const SignatureCheck::Predicate& signatureValid,
                                             const QString& home) {
  std::vector<StartupRisk> found;
  const std::string label = labelOf(item).toLower().toStdString();
  for (std::string_view prefix : adwarePrefixes) {
    if (std::string_view(label).substr(0, prefix.size()) == prefix) {
      found.push_back(StartupRisk::knownAdware);
      break;
    }
  }

  const std::optional<QString> program = programOf(item);
  if (!program || !program->startsWith(QLatin1Char('/'))) return found;
  if (!QFileInfo::exists(*program)) {
    found.push_back(StartupRisk::missingProgram);
    return found;
  }

  bool hidden = program->startsWith(QLatin1String("/tmp/")) || program->startsWith(QLatin1String("/private/tmp/")) ||
                program->startsWith(QLatin1String("/var/tmp/"));
  if (!hidden) {
    // The folders of the home that hold the user's own programs and settings.
    QStringList ownDotFolders;
    const QString cleanHome = QDir::cleanPath(home);
    if (!home.isEmpty() && cleanHome != QLatin1String("/")) {
      ownDotFolders << cleanHome + QStringLiteral("/.local") << cleanHome + QStringLiteral("/.config");
    }
    const QStringList pieces = program->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString sofar;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
      sofar += QLatin1Char('/') + pieces[i];
      if (pieces[i].startsWith(QLatin1Char('.')) && !ownDotFolders.contains(sofar)) {
        hidden = true;
        break;
      }
    }
  }
  if (hidden) found.push_back(StartupRisk::hiddenLocation);

  if (signatureValid && !signatureValid(*program)) found.push_back(StartupRisk::unsignedCode);
  return found;
}

// ---- Applications -----------------------------------------------------------------------

std::optional<AppFinding::Issue> AppAudit::verdict(const SignatureAnswers& answers) {
  if (!answers.codeCreated || !answers.basicValid) return AppFinding::Issue::unsignedCode;
  if (!answers.requirementCompiled || answers.requirementMet) return std::nullopt;
  return AppFinding::Issue::unidentified;
}

std::optional<AppFinding::Issue> AppAudit::issue(const QString& path, const PackageIndex* index) {
#ifdef __APPLE__
  (void)index;
  return verdict(askSecurity(path, true));
#else
  if (index == nullptr) return std::nullopt;
  // An entry that cannot be read says nothing about what it starts.
  const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
  const std::optional<QString> word = entry ? DesktopEntry::execProgram(entry->exec) : std::nullopt;
  if (!word) return std::nullopt;  // nothing runs: nothing to judge
  // A name that is no absolute path runs from PATH, where it is found.
  const std::optional<ProgramFile> file = ProgramFile::find(*word);
  if (!file) return AppFinding::Issue::unsignedCode;
  const QString program = file->path;
  switch (index->judge(program)) {
    case PackageIndex::Verdict::intact:
      return std::nullopt;
    case PackageIndex::Verdict::altered:
    case PackageIndex::Verdict::unreadable:
      return AppFinding::Issue::unsignedCode;
    case PackageIndex::Verdict::unlisted:
      return AppFinding::Issue::unidentified;
  }
  return std::nullopt;
#endif
}

AppAudit::ScanResult AppAudit::scan(const QStringList& folders, const QString& suffix,
                                    const std::function<std::optional<AppFinding::Issue>(const QString& path)>& issueOf) {
  ScanResult result;
  for (const QString& folder : folders) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::NoSort);
    // Code-point order of the composed names.
    std::vector<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString& name : names) {
      const QString composed = name.normalized(QString::NormalizationForm_C);
      keyed.emplace_back(composed.toUcs4(), composed);
    }
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& [key, name] : keyed) names << std::move(name);
    for (const QString& name : names) {
      if (!name.endsWith(suffix, Qt::CaseSensitive)) continue;
      const QString path = folder + QLatin1Char('/') + name;
      ++result.checked;
      if (const auto found = issueOf(path)) result.findings.push_back(AppFinding{path, *found});
    }
  }
  return result;
}

QStringList AppAudit::folders(const QString& home) {
#ifdef __APPLE__
  return {QStringLiteral("/Applications"), home + QStringLiteral("/Applications")};
#else
  return {QStringLiteral("/usr/share/applications"), home + QStringLiteral("/.local/share/applications")};
#endif
}

QString AppAudit::suffix() {
#ifdef __APPLE__
  return QStringLiteral(".app");
#else
  return QStringLiteral(".desktop");
#endif
}

}  // namespace sorvel::kit
