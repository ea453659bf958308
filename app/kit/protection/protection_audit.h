#pragma once
// The login-item and application steps of the protection check: the risks
// of one login item, whether a program's code is what its maker shipped,
// and the applications whose code is not.
//
// What "signed" means depends on the system:
//   macOS  the code signature, by the Security framework's basic validation
//          ("anchor apple generic" for an identified developer)
//   Linux  the package database: a file is intact when one of dpkg's
//          info/*.md5sums lists its MD5 (under its own path or its /usr-merge
//          alias); intact is "signed", listed with another sum or unreadable
//          is broken, unlisted is "not identified". Without a package
//          database nothing is judged either way.
// Applications are bundles ("*.app") on macOS and the desktop entries
// ("*.desktop") of the application folders on Linux, judged by the program
// their "Exec" starts.
//
// Everything here is synchronous and may block on the disk: run it off the
// main thread. No state is shared; any thread.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/core/module_models.h"
#include "kit/protection/protection.h"

namespace sorvel::kit {

// ---- Package database (Linux) ----------------------------------------------

class PackageIndex {
 public:
  enum class Verdict {
    intact,      // listed, and its contents have the listed sum
    altered,     // listed with another sum
    unreadable,  // missing, not a regular file, or cannot be read
    unlisted,    // no package ships it (and it exists)
  };

  // dpkg's database under `root` ("<root>/var/lib/dpkg/info"), read once;
  // none when there is no such folder.
  static std::shared_ptr<const PackageIndex> load(const QString& root = QStringLiteral("/"));
  // An index of `sums` (absolute path → lower-case hex MD5), for tests.
  static std::shared_ptr<const PackageIndex> of(const std::vector<std::pair<QString, QString>>& sums);

  // Judges the file at `path` after resolving its links.
  Verdict judge(const QString& path) const;
  std::size_t size() const { return sums_.size(); }

 private:
  const std::string* sumOf(const std::string& path) const;
  std::unordered_map<std::string, std::string> sums_;  // "/usr/bin/ls" → hex MD5
};

// ---- Code signatures ---------------------------------------------------------

namespace SignatureCheck {

// Whether the program at a path is signed, as this system judges it.
using Predicate = std::function<bool(const QString& path)>;

// macOS: the Security framework's basic validation. Linux: intact in `index`;
// every program passes without an index.
Predicate forSystem(std::shared_ptr<const PackageIndex> index);

}  // namespace SignatureCheck

// ---- Login items ---------------------------------------------------------------

namespace StartupAudit {

// Lower-case label prefixes of known adware, checked in this order. Only
// "com.pcv." and "com.mackeeper." end in a dot; the others also match a
// label that continues the word.
inline constexpr std::array<std::string_view, 18> adwarePrefixes{
    "com.mughthesec", "com.genieo",     "com.crossrider", "com.vsearch",    "com.conduit",    "com.spigot",
    "com.bitgapp",    "com.installcore", "com.weknow",    "com.mykotlerino", "com.chumsearch", "com.searchmine",
    "com.adsfast",    "com.pcv.",       "com.mackeeper.", "com.zeobit",     "com.searchbaron", "com.myshopcoupon",
};

// The program a login item starts: for an autostart entry the program of
// its "Exec" as the engine tells it (DesktopEntry::execProgram), else
// `program`.
std::optional<QString> programOf(const StartupItem& item);

// The name the adware test reads: the label, else the desktop-file id of an
// autostart entry (its file name), else the item's id.
QString labelOf(const StartupItem& item);

// The risks of one login item, in this order, each at most once:
//   knownAdware     its label (lower-cased) starts with an adware prefix
//   missingProgram  its absolute program does not exist (nothing further)
//   hiddenLocation  the program is under /tmp/, /private/tmp/ or /var/tmp/,
//                   or a folder on its way starts with "." (the file's own
//                   name does not count, nor `home`'s own .local and .config)
//   unsignedCode    `signatureValid` says no
// A program that is not an absolute path gets at most knownAdware.
std::vector<StartupRisk> risks(const StartupItem& item, const SignatureCheck::Predicate& signatureValid,
                               const QString& home);

}  // namespace StartupAudit

// ---- Applications -----------------------------------------------------------------

namespace AppAudit {

// What the macOS checks answered for one bundle; the verdict follows from it.
struct SignatureAnswers {
  bool codeCreated = false;          // a static code object for the bundle
  bool basicValid = false;           // basic validation, no requirement
  bool requirementCompiled = false;  // "anchor apple generic"
  bool requirementMet = false;       // basic validation with the requirement
};
// unsigned when no code object or basic validation failed; nothing when the
// requirement does not compile or is met; unidentified otherwise.
std::optional<AppFinding::Issue> verdict(const SignatureAnswers& answers);

// The verdict on one application: a bundle on macOS; on Linux a desktop
// entry, by the package index (`index` none: no verdict).
std::optional<AppFinding::Issue> issue(const QString& path, const PackageIndex* index);

struct ScanResult {
  int checked = 0;
  std::vector<AppFinding> findings;
};

// Lists each folder one level deep, in the order given, names sorted by code
// point; every name ending in `suffix` (case-sensitive) is counted and
// judged by `issueOf`. Folders that cannot be listed add nothing.
ScanResult scan(const QStringList& folders, const QString& suffix,
                const std::function<std::optional<AppFinding::Issue>(const QString& path)>& issueOf);

// The application folders of this system under `home`: "/Applications" and
// "<home>/Applications" on macOS; "/usr/share/applications" and
// "<home>/.local/share/applications" on Linux.
QStringList folders(const QString& home);
// "*.app" on macOS, "*.desktop" on Linux.
QString suffix();

}  // namespace AppAudit
}  // namespace sorvel::kit
