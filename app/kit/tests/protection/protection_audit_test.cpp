/*
 * Tests the protection audit's judgments: which program a startup item runs, which risks a login
 * item carries, how a package index loaded from dpkg md5sums lists judges files, how desktop
 * entries are scanned and judged by their program, and how signature answers become a verdict. The
 * fixtures are real files in temporary folders, including FIFOs and a symlink, so each check meets
 * the kinds of file it handles. A callback stands in for the signature check, and StubTools
 * narrows PATH to a stub folder.
 */
#include "kit/protection/protection_audit.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "stub_tools.h"

namespace sorvel::kit {
namespace {

using Risk = StartupRisk;
using testing::StubTools;

// Hex MD5 of the bytes, in the form written at the start of each md5sums line.
QString md5(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Creates any missing parent folders, then writes; a failed open fails the test and returns before
// writing.
void writeFileWithFolders(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// A startup item whose name repeats its id, with the label and program left empty unless given;
// the location defaults to a user launch agent.
StartupItem loginItem(QString id, std::optional<QString> label, std::optional<QString> program,
                      QString location = QStringLiteral("user_launch_agent")) {
  StartupItem item;
  item.id = std::move(id);
  item.name = item.id;
  item.label = std::move(label);
  item.program = std::move(program);
  item.location = std::move(location);
  return item;
}

// An autostart entry starts the program of its Exec value, as the engine
// tells it; another login item its program as given.
TEST(StartupAudit, TheProgramOfAnAutostartEntryIsItsExecsProgram) {
  // Wraps an Exec value in an autostart item, so only the Exec text changes from case to case.
  const auto programOf = [](const char* exec) {
    return StartupAudit::programOf(
        loginItem(QStringLiteral("/h/.config/autostart/a.desktop"), {}, QString::fromUtf8(exec), "user_autostart"));
  };
  EXPECT_EQ(programOf("/usr/bin/app --flag %U"), QStringLiteral("/usr/bin/app"));
  EXPECT_EQ(programOf(R"("/home/u/My Apps/run" -x)"), QStringLiteral("/home/u/My Apps/run"));
  EXPECT_EQ(programOf(R"("/opt/a\"b\\c\$d" "")"), QStringLiteral(R"(/opt/a"b\c$d)"));
  // A leading env and its VAR=value words are skipped to reach the program they start.
  EXPECT_EQ(programOf("env GDK_BACKEND=x11 /opt/tray/tray --hidden"), QStringLiteral("/opt/tray/tray"));
  EXPECT_EQ(programOf("   "), std::nullopt);
  // An item that is not autostart keeps its program whole, env and argument included.
  EXPECT_EQ(StartupAudit::programOf(loginItem(QStringLiteral("agent"), {}, QStringLiteral("/usr/bin/env x"))),
            QStringLiteral("/usr/bin/env x"));
}

TEST(StartupAudit, RisksOfOneLoginItem) {
  // The home lies outside /tmp, whose programs are hidden whatever their folders.
  const QString outside = testing::outsideTemporaryFolders();
  if (outside.isEmpty()) GTEST_SKIP() << "no folder outside the temporary ones";
  QTemporaryDir home(outside + QStringLiteral("/audit-home-XXXXXX"));
  ASSERT_TRUE(home.isValid());
  const QString h = home.path();
  writeFileWithFolders(h + "/.wk/updater", "x");
  writeFileWithFolders(h + "/bin/.agent", "x");
  writeFileWithFolders(h + "/.local/bin/sync", "x");
  writeFileWithFolders(h + "/.config/tool/run", "x");
  writeFileWithFolders(h + "/.local/.cache/run", "x");
  writeFileWithFolders(h + "/My Apps/run", "x");
  // A FIFO: an existing path that is not a regular file.
  ASSERT_EQ(::mkfifo(QFile::encodeName(h + "/bin/pipe").constData(), 0600), 0);

  // Stands in for the signature check: only paths ending in 'updater' count as unsigned.
  const auto valid = [](const QString& path) { return !path.endsWith(QLatin1String("updater")); };
  const QString autostart = QStringLiteral("user_autostart");
  // Labels, or the id when there is no label, match adware prefixes whatever their case; a prefix
  // without a trailing dot also matches longer words, while 'com.pcv.' needs its dot. A dot-folder
  // anywhere in the path is hidden, but the home's own .local and .config are not, and a dot on
  // the file name alone is not. Risks come in the listed order: knownAdware, missingProgram,
  // hiddenLocation, unsignedCode.
  const struct {
    const char* name;
    StartupItem item;
    std::vector<Risk> risks;
  } cases[] = {
      {"mixed-case adware label", loginItem("x", QStringLiteral("com.MacKeeper.Agent"), {}), {Risk::knownAdware}},
      {"a prefix without a dot continues the word", loginItem("x", QStringLiteral("com.genieoapp"), {}),
       {Risk::knownAdware}},
      {"com.pcv. needs its dot", loginItem("x", QStringLiteral("com.pcvx"), {}), {}},
      {"no label: the id", loginItem("com.weknow.helper", {}, {}), {Risk::knownAdware}},
      {"relative program", loginItem("com.zeobit.x", {}, QStringLiteral("bin/run")), {Risk::knownAdware}},
      {"adware with its program gone", loginItem("com.spigot.x", {}, h + "/gone"),
       {Risk::knownAdware, Risk::missingProgram}},
      {"hidden folder, unsigned", loginItem("a", {}, h + "/.wk/updater"), {Risk::hiddenLocation, Risk::unsignedCode}},
      {"hidden file name only", loginItem("a", {}, h + "/bin/.agent"), {}},
      {"the home's .local", loginItem("a", {}, h + "/.local/bin/sync"), {}},
      {"the home's .config", loginItem("a", {}, h + "/.config/tool/run"), {}},
      {"a dot-folder inside .local", loginItem("a", {}, h + "/.local/.cache/run"), {Risk::hiddenLocation}},
      {"a FIFO is a program that exists", loginItem("a", {}, h + "/bin/pipe"), {}},
      {"autostart Exec: first word, quoted",
       loginItem(h + "/.config/autostart/a.desktop", {}, "\"" + h + "/My Apps/run\" --start", autostart), {}},
      {"autostart without a label: the desktop-file id",
       loginItem(h + "/.config/autostart/com.weknow.updater.desktop", {}, "\"" + h + "/.wk/updater\" -q", autostart),
       {Risk::knownAdware, Risk::hiddenLocation, Risk::unsignedCode}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartupAudit::risks(c.item, valid, h), c.risks) << c.name;
  }

  // Anything under /tmp counts as hidden whatever its folders, so a plain file there still gets
  // hiddenLocation.
  QTemporaryDir tmp(QStringLiteral("/tmp/audit-XXXXXX"));
  ASSERT_TRUE(tmp.isValid());
  writeFileWithFolders(tmp.path() + "/updater", "x");
  EXPECT_EQ(StartupAudit::risks(loginItem("a", {}, tmp.path() + "/updater"), valid, h),
            (std::vector<Risk>{Risk::hiddenLocation, Risk::unsignedCode}));
}

// A package database of its own and the files it lists.
class PackageFixture {
 public:
  // Writes three regular files, a symlink and a FIFO, then a dpkg list with sums for intact,
  // altered, fifo and gone. The sum listed for altered is of other bytes, unlisted and link have
  // no line of their own, and a second list holds only malformed lines.
  PackageFixture() {
    bin_ = files_.path() + "/bin";
    writeFileWithFolders(bin_ + "/intact", "shipped");
    writeFileWithFolders(bin_ + "/altered", "changed");
    writeFileWithFolders(bin_ + "/unlisted", "mine");
    QFile::link(bin_ + "/intact", bin_ + "/link");
    EXPECT_EQ(::mkfifo(QFile::encodeName(bin_ + "/fifo").constData(), 0600), 0);
    QByteArray sums;
    for (const auto& [name, content] : std::vector<std::pair<QString, QByteArray>>{
             {"intact", "shipped"}, {"altered", "as shipped"}, {"fifo", "x"}, {"gone", "x"}}) {
      // Each line is the sum, two spaces and the path without its leading slash, as dpkg writes
      // them.
      sums += md5(content).toLatin1() + "  " + (bin_ + "/" + name).mid(1).toUtf8() + "\n";
    }
    writeFileWithFolders(root_.path() + "/var/lib/dpkg/info/fixture:amd64.md5sums", sums);
    // A list with no valid line does not keep load from succeeding with the other list.
    writeFileWithFolders(root_.path() + "/var/lib/dpkg/info/broken.md5sums", "not a sum line\n\n");
  }
  QString root() const { return root_.path(); }
  QString bin() const { return bin_; }

 private:
  // root_ holds only the dpkg database; the listed paths are the real paths of files under files_,
  // not paths under the root.
  QTemporaryDir root_;
  QTemporaryDir files_;
  QString bin_;
};

// A symlink is judged by the file it points to; the FIFO and the listed but missing file are
// unreadable, not altered.
TEST(PackageIndex, JudgesFilesByTheirListedSums) {
  PackageFixture fixture;
  const auto index = PackageIndex::load(fixture.root());
  ASSERT_TRUE(index);
  using V = PackageIndex::Verdict;
  const struct {
    const char* name;
    V verdict;
  } cases[] = {{"intact", V::intact},   {"link", V::intact},        {"altered", V::altered},
               {"unlisted", V::unlisted}, {"fifo", V::unreadable}, {"gone", V::unreadable}};
  for (const auto& c : cases) EXPECT_EQ(index->judge(fixture.bin() + "/" + c.name), c.verdict) << c.name;

  // A root without a dpkg database gives no index at all (nullptr).
  QTemporaryDir empty;
  EXPECT_EQ(PackageIndex::load(empty.path()), nullptr);
}

TEST(PackageIndex, UsrMergeAliasesAreOneFile) {
  // /bin is a link to /usr/bin here: a file listed under either path is found under both.
  if (QFileInfo(QStringLiteral("/bin")).canonicalFilePath() != QLatin1String("/usr/bin")) GTEST_SKIP();
  const QString shell = QFileInfo(QStringLiteral("/usr/bin/sh")).canonicalFilePath();
  QFile f(shell);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString sum = md5(f.readAll());
  const QString rel = shell.mid(QStringLiteral("/usr").size());  // "/bin/dash"
  // Listed by its /bin path and judged by the canonical /usr/bin one; the next check lists the
  // canonical path and judges the /bin/sh link.
  EXPECT_EQ(PackageIndex::of({{rel, sum}})->judge(shell), PackageIndex::Verdict::intact);
  EXPECT_EQ(PackageIndex::of({{shell, sum}})->judge(QStringLiteral("/bin/sh")), PackageIndex::Verdict::intact);
}

// Twelve files are written and ten are checked: neither UPPER.DESKTOP nor the entry in sub/ gives
// a finding, though both point at the altered file. The Link entry without Exec and the FIFO named
// .desktop are counted but give nothing, and a program that is missing, altered or a FIFO is
// unsignedCode, while one found only on PATH is unidentified.
TEST(AppAudit, DesktopEntriesJudgedByTheirProgram) {
  PackageFixture fixture;
  const auto index = PackageIndex::load(fixture.root());
  StubTools stubs;  // PATH: only the stub folder
  stubs.tool("onpath", "true");
  QTemporaryDir apps;
  const auto entry = [&](const QString& name, const QString& exec) {
    writeFileWithFolders(apps.path() + "/" + name, ("[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + "\n").toUtf8());
  };
  entry("a-intact.desktop", "\"" + fixture.bin() + "/intact\" %U");
  entry("b-altered.desktop", fixture.bin() + "/altered");
  entry("c-unlisted.desktop", fixture.bin() + "/unlisted --x");
  entry("d-gone.desktop", fixture.bin() + "/nothing-here");
  entry("e-onpath.desktop", "onpath");
  entry("f-link.desktop", fixture.bin() + "/link");
  entry("UPPER.DESKTOP", fixture.bin() + "/altered");
  entry("sub/g-nested.desktop", fixture.bin() + "/altered");
  writeFileWithFolders(apps.path() + "/h-noexec.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org\n");
  ASSERT_EQ(::mkfifo(QFile::encodeName(apps.path() + "/i-fifo.desktop").constData(), 0600), 0);
  entry("j-fifo-program.desktop", fixture.bin() + "/fifo");
  entry("k-env.desktop", "env LANG=C " + fixture.bin() + "/altered %U");  // the program past the launcher

  const auto judge = [&](const QString& path) { return AppAudit::issue(path, index.get()); };
  QTemporaryDir absent;
  // A folder in the list that does not exist is passed over, not treated as an error.
  const auto result = AppAudit::scan({apps.path(), absent.path() + "/none"}, QStringLiteral(".desktop"), judge);
  EXPECT_EQ(result.checked, 10);
  using I = AppFinding::Issue;
  const std::vector<AppFinding> expected{
      {apps.path() + "/b-altered.desktop", I::unsignedCode},
      {apps.path() + "/c-unlisted.desktop", I::unidentified},
      {apps.path() + "/d-gone.desktop", I::unsignedCode},
      {apps.path() + "/e-onpath.desktop", I::unidentified},
      {apps.path() + "/j-fifo-program.desktop", I::unsignedCode},
      {apps.path() + "/k-env.desktop", I::unsignedCode},
  };
  EXPECT_EQ(result.findings, expected);

  // Without a package database nothing is judged either way.
  const auto unjudged =
      AppAudit::scan({apps.path()}, QStringLiteral(".desktop"), [](const QString& p) { return AppAudit::issue(p, nullptr); });
  EXPECT_EQ(unjudged.checked, 10);
  EXPECT_TRUE(unjudged.findings.empty());
}

TEST(AppAudit, FoldersThatDoNotExistCheckNothing) {
  // Even a judge that flags every path finds nothing when no folder exists.
  const auto result = AppAudit::scan({QStringLiteral("/nonexistent/a"), QStringLiteral("/nonexistent/b")},
                                     QStringLiteral(".app"), [](const QString&) { return AppFinding::Issue::unsignedCode; });
  EXPECT_EQ(result.checked, 0);
  EXPECT_TRUE(result.findings.empty());
}

TEST(AppAudit, SignatureAnswersGiveTheVerdict) {
  using A = AppAudit::SignatureAnswers;
  using I = AppFinding::Issue;
  // All four answers false, or the second false with the rest true, give unsignedCode; with the
  // first two true, the third and fourth both false or both true give no issue, and the third true
  // with the fourth false gives unidentified.
  EXPECT_EQ(AppAudit::verdict(A{false, false, false, false}), I::unsignedCode);
  EXPECT_EQ(AppAudit::verdict(A{true, false, true, true}), I::unsignedCode);
  EXPECT_EQ(AppAudit::verdict(A{true, true, false, false}), std::nullopt);
  EXPECT_EQ(AppAudit::verdict(A{true, true, true, true}), std::nullopt);
  EXPECT_EQ(AppAudit::verdict(A{true, true, true, false}), I::unidentified);
}

}  // namespace
}  // namespace sorvel::kit
