#pragma once
// Desktop entries (".desktop" files): the one reading of their
// "[Desktop Entry]" group (the key-file rules of key_file.h) and the one
// rule of the program an entry's Exec value starts, which the engine
// follows when it tells that an installed application runs. Any thread.
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvel::kit {

struct DesktopEntry {
  QString path;
  QString name;  // Name=
  QString type;  // Type=
  bool noDisplay = false;
  bool hidden = false;
  QString icon;     // Icon=: a theme icon name or an absolute file
  QString exec;     // Exec=, as written: its backslashes are its quoting's (see execProgram)
  QString tryExec;  // TryExec=

  // A regular application a user can quit: Type=Application, shown in menus.
  bool isRegularApplication() const { return type == QLatin1String("Application") && !noDisplay && !hidden; }
  bool operator==(const DesktopEntry&) const = default;

  // Entries are small: a file larger than this is none.
  static constexpr qint64 maxBytes = 256 * 1024;

  // The entry in `text`; none when it has no "[Desktop Entry]" group.
  static std::optional<DesktopEntry> parse(const QString& text, QString path = {});
  // The entry in the regular file at `path`; none when it cannot be read,
  // is not valid UTF-8 or has no "[Desktop Entry]" group.
  static std::optional<DesktopEntry> read(const QString& path);

  // The first value of `key` in the "[Desktop Entry]" group of `text`, its
  // escapes undone; none when absent. (An Exec value is `exec`'s.)
  static std::optional<QString> value(const QString& text, const QString& key);
  // The same from the file at `path`; none when it cannot be read or is not
  // valid UTF-8.
  static std::optional<QString> fileValue(const QString& path, const QString& key);

  // The program an Exec value (as written) starts, as the engine tells it:
  // 1. The value is cut into words. Outside double quotes any white space
  //    (the Unicode White_Space characters) ends a word and empty words are
  //    dropped; a double quote turns quoting on or off and is no part of
  //    the word; inside quotes white space belongs to the word and a
  //    backslash makes the next character literal (one at the very end
  //    stops the cut); outside quotes a backslash is an ordinary character.
  // 2. Words that start with "%" (field codes) are skipped; the first other
  //    word is the program, unless it is "env" or ends with "/env": then
  //    the first later word that starts with neither "%" nor "-" and holds
  //    no "=" is, where the options of `env` that take a value take it:
  //    "-u", "-C" and "-S" (alone or last in a cluster such as "-iu") the
  //    rest of their word, else the next word; "--unset", "--chdir" and
  //    "--split-string" what follows their "=", else the next word. The
  //    value of "-S" is cut into words as above, read in its place. After
  //    "--" a word that starts with "-" is the program too.
  // None when there is no such word.
  static std::optional<QString> execProgram(const QString& exec);
  // Whether a program word only starts another program: a shell, `env`, or
  // a script interpreter ("python3.11", "perl"), named by its file name with
  // any version digits and dots at its end dropped, as the engine tells it.
  // Such a program tells nothing of which application runs: every shell
  // would be taken for an entry that starts `sh -c …`.
  static bool startsAnother(const QString& program);
  // The file names `startsAnother` knows, without versions.
  static const QStringList& launchers();
  // The argument vector that starts an Exec value with no files to open:
  // its words (cut as above) without the field codes: a word that starts
  // with "%" is left out, and in the others "%%" reads "%" and any other
  // "%" with the letter after it stands for nothing. None when no word is
  // left.
  static std::optional<QStringList> execArguments(const QString& exec);
};

// The file that runs when a program word starts: an absolute word names
// it; any other is looked for in each folder of a search path in turn
// ("PATH"), the first folder holding a regular file of that name (links
// followed) giving it, as the engine finds an entry's program.
struct ProgramFile {
  QString path;      // as written, or as found on the search path
  QString resolved;  // with every link resolved; empty when nothing is there

  // The file of `program`, `searchPath` being the folders to look in (this
  // process's PATH when none); none when a name is found in none of them.
  static std::optional<ProgramFile> find(const QString& program, const std::optional<QString>& searchPath = {});

  // Whether a process whose executable is `executable` (the system names a
  // running program by its path with its links resolved) runs this file.
  bool runBy(const QString& executable) const {
    return !executable.isEmpty() && (executable == path || executable == resolved);
  }
  bool operator==(const ProgramFile&) const = default;
};

}  // namespace sorvel::kit
