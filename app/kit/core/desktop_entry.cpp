/*
 * Reads the "[Desktop Entry]" group of desktop files and works out, from an Exec value, the
 * program it starts and the arguments it runs with. `parse`, `read`, `value` and `fileValue` all
 * go through `desktopGroupOf`, and the file-reading two first load the text with
 * `KeyFile::fileText`, capped at `maxBytes`. `execWords` is the one tokenizer behind `execProgram`
 * and `execArguments`. `execProgram` calls it a second time on the value of env's split-string
 * option.
 */
#include "kit/core/desktop_entry.h"

#include <QDir>
#include <QFileInfo>

#include "kit/core/key_file.h"

namespace sorvel::kit {
namespace {

const QString desktopGroup = QStringLiteral("Desktop Entry");

// Takes the first group with that name; any later group of the same name is ignored.
std::optional<KeyFile::Group> desktopGroupOf(const QString& text) {
  std::vector<KeyFile::Group> groups = KeyFile::read(text);
  for (KeyFile::Group& group : groups)
    if (group.name == desktopGroup) return std::move(group);
  return std::nullopt;
}

// The length of the character at `i`: a surrogate pair is one.
qsizetype charLength(const QString& text, qsizetype i) {
  // A high surrogate at the very end, or one not followed by a low surrogate, counts as one unit,
  // so the loop still moves forward.
  return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

QStringList execWords(const QString& exec) {
  QStringList words;
  QString word;
  bool quoted = false;
  // Steps one character at a time, so a surrogate pair is tested for white space as one code point
  // and is never split between words.
  for (qsizetype i = 0; i < exec.size();) {
    const QStringView c = QStringView(exec).mid(i, charLength(exec, i));
    i += c.size();
    // The quote is dropped and only flips the state: `a"b c"d` gives the single word `ab cd`.
    if (c == u"\"") {
      quoted = !quoted;
    } else if (quoted && c == u"\\") {
      // A backslash as the last character inside quotes ends the cut; the word built so far is
      // still kept below.
      if (i >= exec.size()) break;
      const qsizetype length = charLength(exec, i);
      word += QStringView(exec).mid(i, length);
      i += length;
    } else if (!quoted && QChar::isSpace(c.size() == 2 ? QChar::surrogateToUcs4(c[0], c[1]) : c[0].unicode())) {
      if (!word.isEmpty()) words << word;
      word.clear();
    } else {
      word += c;
    }
  }
  // Empty words are never added, so an Exec value of just `""` gives no words.
  if (!word.isEmpty()) words << word;
  return words;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QString& text, QString path) {
  const std::optional<KeyFile::Group> group = desktopGroupOf(text);
  if (!group) return std::nullopt;
  const auto field = [&](const char* key) { return group->value(QLatin1String(key)).value_or(QString()); };
  DesktopEntry e;
  e.path = std::move(path);
  e.name = field("Name");
  e.type = field("Type");
  // Only the exact text "true" sets the flag; "True" or "1" leave it false.
  e.noDisplay = field("NoDisplay") == QLatin1String("true");
  e.hidden = field("Hidden") == QLatin1String("true");
  e.icon = field("Icon");
  // Read raw, with its escapes left in, so that `execWords` sees the backslashes that Exec quoting
  // uses.
  e.exec = group->rawValue(u"Exec").value_or(QString());
  e.tryExec = field("TryExec");
  return e;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path) {
  const std::optional<QString> text = KeyFile::fileText(path, maxBytes);
  if (!text) return std::nullopt;
  return parse(*text, path);
}

std::optional<QString> DesktopEntry::value(const QString& text, const QString& key) {
  const std::optional<KeyFile::Group> group = desktopGroupOf(text);
  return group ? group->value(key) : std::nullopt;
}

std::optional<QString> DesktopEntry::fileValue(const QString& path, const QString& key) {
  const std::optional<QString> text = KeyFile::fileText(path, maxBytes);
  return text ? value(*text, key) : std::nullopt;
}

const QStringList& DesktopEntry::launchers() {
  // The engine's list too (apps::linux::launchers): both programs' tests
  // hold their list to one table of cases.
  static const QStringList names{
      QStringLiteral("sh"),     QStringLiteral("bash"),   QStringLiteral("dash"), QStringLiteral("zsh"),
      QStringLiteral("ksh"),    QStringLiteral("mksh"),   QStringLiteral("fish"), QStringLiteral("csh"),
      QStringLiteral("tcsh"),   QStringLiteral("env"),    QStringLiteral("python"), QStringLiteral("perl"),
      QStringLiteral("ruby"),   QStringLiteral("node"),   QStringLiteral("nodejs"), QStringLiteral("lua"),
      QStringLiteral("php"),    QStringLiteral("tclsh"),  QStringLiteral("wish"), QStringLiteral("gjs"),
  };
  return names;
}

bool DesktopEntry::startsAnother(const QString& program) {
  // With no slash, lastIndexOf gives -1 and mid(0) keeps the whole word.
  QStringView name = QStringView(program).mid(program.lastIndexOf(QLatin1Char('/')) + 1);
  while (!name.isEmpty() && (name.back() == u'.' || (name.back() >= u'0' && name.back() <= u'9'))) name.chop(1);
  return launchers().contains(name);
}

std::optional<QString> DesktopEntry::execProgram(const QString& exec) {
  QStringList words = execWords(exec);
  qsizetype k = 0;
  while (k < words.size() && words[k].startsWith(QLatin1Char('%'))) ++k;
  if (k == words.size()) return std::nullopt;
  // `/usr/bin/env` counts as env; `myenv` does not.
  if (words[k] != QLatin1String("env") && !words[k].endsWith(QLatin1String("/env"))) return words[k];
  // What `env` takes before the program. An option's value is no program;
  // the words of a split string are read in its place.
  bool options = true;
  // `words` can grow inside this loop when -S inserts its words after `j`, so the bound is read
  // again on each pass.
  for (qsizetype j = k + 1; j < words.size(); ++j) {
    const QString w = words[j];
    if (w.startsWith(QLatin1Char('%'))) continue;
    if (!options || !w.startsWith(QLatin1Char('-'))) {
      // Variable settings such as `FOO=1` are env's own and are passed over.
      if (!w.contains(QLatin1Char('='))) return w;
      continue;
    }
    if (w == QLatin1String("--")) {
      options = false;
      continue;
    }
    // The option that takes a value, if `w` holds one ('u', 'C' or 'S'), and
    // its value: written on in the word, else the next word.
    QChar option;
    std::optional<QString> value;
    if (w.startsWith(QLatin1String("--"))) {
      const qsizetype equals = w.indexOf(QLatin1Char('='));
      const QStringView name = QStringView(w).left(equals < 0 ? w.size() : equals);
      if (name == u"--unset") option = u'u';
      if (name == u"--chdir") option = u'C';
      if (name == u"--split-string") option = u'S';
      if (equals >= 0) value = w.mid(equals + 1);
    } else {
      // Finds the first letter in a cluster that takes a value. `-iu` gives 'u' with no value in
      // the word, so the next word is taken; `-uFOO` gives the value FOO.
      for (qsizetype c = 1; c < w.size() && option.isNull(); ++c) {
        if (w[c] != u'u' && w[c] != u'C' && w[c] != u'S') continue;
        option = w[c];
        if (c + 1 < w.size()) value = w.mid(c + 1);
      }
    }
    if (option.isNull()) continue;
    // Advancing `j` uses up the value, so it is never taken for the program: `env -u FOO prog`
    // gives prog.
    if (!value && j + 1 < words.size()) value = words[++j];
    if (option == u'S' && value) {
      const QStringList split = execWords(*value);
      // Example: `env -S "prog --x"` takes the value `prog --x`, inserts `prog` and `--x` after
      // it, and the next pass returns prog.
      for (qsizetype p = 0; p < split.size(); ++p) words.insert(j + 1 + p, split[p]);
    }
  }
  // Every word after env was a field code, an option, an option's value or a variable setting.
  return std::nullopt;
}

std::optional<QStringList> DesktopEntry::execArguments(const QString& exec) {
  QStringList args;
  for (const QString& word : execWords(exec)) {
    // A word that starts with % is dropped whole, even `%%x`.
    if (word.startsWith(QLatin1Char('%'))) continue;
    QString arg;
    for (qsizetype i = 0; i < word.size(); ++i) {
      // A % at the very end of a word is kept. `%%` gives `%`, and any other `%x` is dropped
      // together with its letter: `a%ub` gives `ab`.
      if (word[i] != QLatin1Char('%') || i + 1 == word.size()) {
        arg += word[i];
      } else if (word[++i] == QLatin1Char('%')) {
        arg += QLatin1Char('%');
      }
    }
    args << arg;
  }
  // An Exec value made only of field codes or blanks gives none.
  if (args.isEmpty()) return std::nullopt;
  return args;
}

std::optional<ProgramFile> ProgramFile::find(const QString& program, const std::optional<QString>& searchPath) {
  if (program.isEmpty()) return std::nullopt;
  // canonicalFilePath is empty when nothing exists at the path. `runBy` then matches only on
  // `path`.
  const auto at = [](const QString& path) { return ProgramFile{path, QFileInfo(path).canonicalFilePath()}; };
  // An absolute word is taken as it is, with no check that a file exists there.
  if (program.startsWith(QLatin1Char('/'))) return at(program);
  // An empty search path, whether given or from the environment, searches no folder. A relative
  // word containing a slash is joined to each folder too.
  const QString folders = searchPath.value_or(QString::fromLocal8Bit(qgetenv("PATH")));
  for (const QString& folder : folders.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString candidate = QDir(folder).filePath(program);
    // isFile follows links, so a link to a regular file is found.
    if (QFileInfo(candidate).isFile()) return at(candidate);
  }
  return std::nullopt;
}

}  // namespace sorvel::kit
