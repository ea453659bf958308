#pragma once
// Where the icon themes keep an icon: the file the freedesktop icon theme
// rule picks for a name drawn at a size. A theme's index is read as a
// regular file and its folders as listings (no picture is opened), each once
// for the life of the object; the folders' listings are what later lookups
// read, so a picture installed afterwards is found by a new object only.
// One thread at a time.
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace sorvel::kit {

class IconThemeFiles {
 public:
  // `theme` is the user's theme (empty: none but "hicolor"), looked for in
  // each of `searchPaths` (folders holding theme folders); `fallbackPaths`
  // hold pictures outside any theme.
  IconThemeFiles(QString theme, QStringList searchPaths, QStringList fallbackPaths);

  // The picture of `name` for `size` pixels: from the user's theme, else
  // the themes it inherits, else "hicolor", the first theme that has the
  // name at all; in it, from a folder made for that size, else from the
  // folder whose size is closest; in a folder, the first search path's
  // first, and a PNG before an SVG before an XPM. Else a
  // picture of that name in the fallback paths. Empty when none has it.
  QString find(const QString& name, int size);

 private:
  struct Folder {
    enum class Type { fixed, scalable, threshold };
    Type type = Type::threshold;
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    int scale = 1;
    std::vector<std::pair<QString, QSet<QString>>> listings;  // each search path's folder and its files
    bool matches(int pixels) const;
    int distance(int pixels) const;
    QString file(const QString& name) const;
  };
  struct Theme {
    std::vector<Folder> folders;
    QStringList parents;
  };

  const Theme& theme(const QString& name);
  QString findIn(const QString& theme, const QString& name, int size, QStringList& visited);

  QString userTheme_;
  QStringList searchPaths_;
  QStringList fallbackPaths_;
  std::map<QString, Theme> themes_;  // read on first use; empty when not found
};

}  // namespace sorvel::kit
