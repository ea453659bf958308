// The kit's one reader of desktop entries and key files, and its one rule of
// the program an Exec value starts: on the tables of values and Exec lines
// the engine's tests read too (tests/data), so both tell the same name and
// program of an entry, and on files as installers write them.
#include "kit/core/desktop_entry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_engine.h"
#include "kit/core/key_file.h"

namespace sorvel::kit {
namespace {

using testing::writeFile;

// The shared table of Exec values and programs that only start another
// one, which the engine's tests read too.
nlohmann::json sharedExecCases() {
  const QByteArray bytes = testing::readFile(QStringLiteral(SORVEL_SHARED_TEST_DATA "/desktop_exec_cases.json"));
  const nlohmann::json doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  return doc.is_discarded() ? nlohmann::json::object() : doc;
}

TEST(DesktopEntry, ExecProgramTellsTheProgramTheEngineDoes) {
  const nlohmann::json doc = sharedExecCases();
  ASSERT_TRUE(doc.contains("exec_program"));
  ASSERT_GE(doc["exec_program"].size(), 10u);
  for (const auto& c : doc["exec_program"]) {
    const std::string exec = c.at("exec");
    SCOPED_TRACE(exec);
    const std::optional<QString> expected = c.at("program").is_null()
                                                ? std::nullopt
                                                : std::optional<QString>(QString::fromStdString(c.at("program")));
    EXPECT_EQ(DesktopEntry::execProgram(QString::fromStdString(exec)), expected);
  }
}

// The list is the table's: its launchers are exactly the cases that start
// another named without a folder or a version, so a launcher added to this
// list or the engine's alone fails one of the two programs' tests.
TEST(DesktopEntry, ProgramsThatOnlyStartAnotherAreTheEnginesOnes) {
  const nlohmann::json doc = sharedExecCases();
  ASSERT_TRUE(doc.contains("starts_another"));
  ASSERT_GE(doc["starts_another"].size(), 20u);
  QStringList named;
  for (const auto& c : doc["starts_another"]) {
    const QString program = QString::fromStdString(c.at("program"));
    const bool starts = c.at("starts").get<bool>();
    EXPECT_EQ(DesktopEntry::startsAnother(program), starts) << program.toStdString();
    const bool bare = !program.isEmpty() && !program.contains(QLatin1Char('/')) && !program.back().isDigit() &&
                      !program.endsWith(QLatin1Char('.'));
    if (starts && bare) named << program;
  }
  QStringList listed = DesktopEntry::launchers();
  listed.sort();
  named.sort();
  EXPECT_EQ(listed.join(QLatin1Char(' ')).toStdString(), named.join(QLatin1Char(' ')).toStdString());
}

// What reopening an application starts: the same words, without field
// codes, never through a shell.
TEST(DesktopEntry, ExecArgumentsAreTheWordsWithoutFieldCodes) {
  const struct {
    const char* exec;
    std::optional<QStringList> args;
  } cases[] = {
      {"gedit %U", QStringList{"gedit"}},
      {"/usr/bin/app --new-window %f", QStringList{"/usr/bin/app", "--new-window"}},
      {R"("/opt/My App/run" --name "a \"b\" \$c \\d")", QStringList{"/opt/My App/run", "--name", R"(a "b" $c \d)"}},
      {"app --ratio 100%% %i %c %k --file=%f", QStringList{"app", "--ratio", "100%", "--file="}},
      {"env LANG=C app %u", QStringList{"env", "LANG=C", "app"}},
      {"app \"\" x", QStringList{"app", "x"}},  // an empty word is no word, as for the program
      {"app; rm -rf ~", QStringList{"app;", "rm", "-rf", "~"}},  // no shell: just words
      {"\"unclosed", QStringList{"unclosed"}},
      {"", std::nullopt},
      {"  %U ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopEntry::execArguments(QString::fromUtf8(c.exec)), c.args) << c.exec;
}

// The cases of desktop-entry string values the engine reads too, as UTF-8
// bytes: (what, as written, as read).
std::vector<std::tuple<std::string, std::string, std::string>> sharedValueCases() {
  const QByteArray bytes = testing::readFile(QStringLiteral(SORVEL_SHARED_TEST_DATA "/desktop_entry_values.json"));
  const nlohmann::json doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  if (doc.is_discarded()) return out;
  for (const auto& c : doc.at("values")) out.emplace_back(c.at("what"), c.at("written"), c.at("read"));
  return out;
}

// A string value's escapes are undone as the engine undoes them, so both
// name an entry alike; an Exec value is kept as written.
TEST(DesktopEntry, StringValuesUndoTheirEscapesAsTheEngineDoes) {
  const auto cases = sharedValueCases();
  ASSERT_GE(cases.size(), 5u);
  for (const auto& [what, written, read] : cases) {
    SCOPED_TRACE(what);
    const QString raw = QString::fromStdString(written);
    const QString value = QString::fromStdString(read);
    EXPECT_EQ(KeyFile::unescape(raw), value);
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + raw + QStringLiteral("\nExec=") + raw +
                         QStringLiteral("\n");
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(text);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, value);
    EXPECT_EQ(entry->exec, raw);
  }
}

// One file per case, read as an entry: the "[Desktop Entry]" group only,
// the first value of a key, escapes undone, localised keys and comments
// left out; a file that is not UTF-8 or has no such group is none.
TEST(DesktopEntry, ReadsTheDesktopEntryGroupOfAFile) {
  struct Case {
    const char* what;
    QByteArray text;
    std::optional<QString> name;  // none: no entry
    QString exec;
  };
  const Case cases[] = {
      {"a plain entry", "[Desktop Entry]\nType=Application\nName=Notas\nExec=notas %U\n", "Notas", "notas %U"},
      {"the first value wins", "[Desktop Entry]\nName=Primero\nName=Segundo\nExec=a\nExec=b\n", "Primero", "a"},
      {"lines before any group and other groups",
       "Name=Suelto\n[Desktop Action nueva]\nName=Ventana nueva\n[Desktop Entry]\nName=Visor\n", "Visor", ""},
      {"a group named twice is one",
       "[Desktop Entry]\nType=Application\n[Desktop Action x]\nName=X\n[Desktop Entry]\nName=Tarde\n", "Tarde", ""},
      {"localised keys, comments and blank lines",
       "# Name=Comentario\n\n[Desktop Entry]\nName[es]=Editor en castellano\n  Name = Editor  \r\n", "Editor", ""},
      {"escapes undone, an Exec value as written",
       "[Desktop Entry]\nName=Uno\\sDos\\tTres\\\\\nExec=\"/opt/a\\\\\\\\b\" \\\"x\\\"\n", "Uno Dos\tTres\\",
       "\"/opt/a\\\\\\\\b\" \\\"x\\\""},
      {"a header without its bracket ends the group", "[Desktop Entry]\nName=A\n[Desktop Entry\nExec=x\n", "A", ""},
      {"no desktop entry group", "[Icon Theme]\nName=Tema\n", std::nullopt, ""},
      {"not UTF-8", "[Desktop Entry]\nName=Caf\xE9\n", std::nullopt, ""},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QStringLiteral("case.desktop"));
    writeFile(path, c.text);
    const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
    ASSERT_EQ(entry.has_value(), c.name.has_value());
    if (!entry) {
      EXPECT_FALSE(DesktopEntry::fileValue(path, QStringLiteral("Name")));
      continue;
    }
    EXPECT_EQ(entry->path, path);
    EXPECT_EQ(entry->name, *c.name);
    EXPECT_EQ(entry->exec, c.exec);
    EXPECT_EQ(DesktopEntry::fileValue(path, QStringLiteral("Name")), c.name);
  }
  EXPECT_FALSE(DesktopEntry::read(dir.filePath(QStringLiteral("missing.desktop"))));
  EXPECT_FALSE(DesktopEntry::read(dir.path()));  // a folder is no file
}

// An icon theme's index is a key file too: its groups by name, each key's
// first value.
TEST(KeyFile, GroupsOfAnIndexKeepTheirFirstValues) {
  const std::vector<KeyFile::Group> groups = KeyFile::read(QStringLiteral(
      "[Icon Theme]\nName=Mío\nDirectories=16x16/apps,scalable/apps\nName=Otro\n\n"
      "[16x16/apps]\nSize=16\n[scalable/apps]\nSize=48\nType=Scalable\n[16x16/apps]\nSize=99\nScale=2\n"));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(KeyFile::find(groups, u"Icon Theme")->value(u"Name"), QStringLiteral("Mío"));
  const KeyFile::Group* small = KeyFile::find(groups, QStringLiteral("16x16/apps"));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->value(u"Size"), QStringLiteral("16"));
  EXPECT_EQ(small->value(u"Scale"), QStringLiteral("2"));
  EXPECT_EQ(KeyFile::find(groups, u"scalable/apps")->value(u"Type"), QStringLiteral("Scalable"));
  EXPECT_FALSE(KeyFile::find(groups, u"32x32/apps"));
}

// A program word names a file: an absolute one itself, a bare name the first
// regular file of that name along the search path, links resolved beside it.
TEST(ProgramFile, ABareNameIsLookedForAlongTheSearchPath) {
  QTemporaryDir dir;
  const QString first = dir.filePath(QStringLiteral("first")), second = dir.filePath(QStringLiteral("second")),
                real = dir.filePath(QStringLiteral("real"));
  for (const QString& folder : {first, second, real}) QDir().mkpath(folder);
  writeFile(real + QStringLiteral("/visor-bin"), "x");
  QFile::link(real + QStringLiteral("/visor-bin"), second + QStringLiteral("/visor"));
  QDir().mkpath(first + QStringLiteral("/visor"));  // a folder of that name is no program
  writeFile(first + QStringLiteral("/notas"), "x");
  writeFile(second + QStringLiteral("/notas"), "x");
  const QString path = first + QStringLiteral("::") + second;
  const auto visor = ProgramFile::find(QStringLiteral("visor"), path);
  ASSERT_TRUE(visor);
  EXPECT_EQ(visor->path, second + QStringLiteral("/visor"));
  EXPECT_EQ(visor->resolved, real + QStringLiteral("/visor-bin"));
  EXPECT_TRUE(visor->runBy(real + QStringLiteral("/visor-bin")));
  EXPECT_TRUE(visor->runBy(second + QStringLiteral("/visor")));
  EXPECT_FALSE(visor->runBy(QString()));
  EXPECT_EQ(ProgramFile::find(QStringLiteral("notas"), path)->path, first + QStringLiteral("/notas"));
  EXPECT_FALSE(ProgramFile::find(QStringLiteral("nadie"), path));
  EXPECT_FALSE(ProgramFile::find(QStringLiteral("notas"), QString()));
  // An absolute program is its own file, there or not.
  const auto gone = ProgramFile::find(QStringLiteral("/opt/gone/app"), path);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->path, QStringLiteral("/opt/gone/app"));
  EXPECT_TRUE(gone->resolved.isEmpty());
  EXPECT_TRUE(gone->runBy(QStringLiteral("/opt/gone/app")));
}

}  // namespace
}  // namespace sorvel::kit
