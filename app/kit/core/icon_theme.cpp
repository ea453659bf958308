#include "kit/core/icon_theme.h"

#include <QDir>
#include <QDirIterator>

#include <algorithm>
#include <climits>
#include <utility>

#include "kit/core/key_file.h"
#include "kit/core/regular_file.h"

namespace sorvel::kit {
namespace {

const char* const extensions[] = {".png", ".svg", ".xpm"};

QStringList listValue(const QString& value) {
  QStringList items;
  for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (const QString trimmed = item.trimmed(); !trimmed.isEmpty()) items.append(trimmed);
  return items;
}

int number(const KeyFile::Group* group, const char* key, int otherwise) {
  bool ok = false;
  const int value = group ? group->value(QLatin1String(key)).value_or(QString()).toInt(&ok) : 0;
  return ok ? value : otherwise;
}

QString text(const KeyFile::Group* group, const char* key) {
  return group ? group->value(QLatin1String(key)).value_or(QString()) : QString();
}

}  // namespace

IconThemeFiles::IconThemeFiles(QString theme, QStringList searchPaths, QStringList fallbackPaths)
    : userTheme_(std::move(theme)), searchPaths_(std::move(searchPaths)), fallbackPaths_(std::move(fallbackPaths)) {}

bool IconThemeFiles::Folder::matches(int pixels) const {
  if (scale != 1) return false;
  switch (type) {
    case Type::fixed: return pixels == size;
    case Type::scalable: return minSize <= pixels && pixels <= maxSize;
    case Type::threshold: return size - threshold <= pixels && pixels <= size + threshold;
  }
  return false;
}

int IconThemeFiles::Folder::distance(int pixels) const {
  int low = size * scale;
  int high = low;
  if (type == Type::scalable) {
    low = minSize * scale;
    high = maxSize * scale;
  } else if (type == Type::threshold) {
    low = (size - threshold) * scale;
    high = (size + threshold) * scale;
  }
  if (pixels < low) return low - pixels;
  if (pixels > high) return pixels - high;
  return 0;
}

QString IconThemeFiles::Folder::file(const QString& name) const {
  for (const auto& [dir, files] : listings)
    for (const char* extension : extensions)
      if (const QString file = name + QLatin1String(extension); files.contains(file)) return dir + QLatin1Char('/') + file;
  return {};
}

const IconThemeFiles::Theme& IconThemeFiles::theme(const QString& name) {
  if (const auto found = themes_.find(name); found != themes_.end()) return found->second;
  Theme& theme = themes_[name];
  std::vector<KeyFile::Group> groups;
  for (const QString& root : searchPaths_) {
    const auto index = RegularFile::read(root + QLatin1Char('/') + name + QLatin1String("/index.theme"), 4 << 20);
    if (!index) continue;
    groups = KeyFile::read(KeyFile::utf8(*index).value_or(QString()));
    break;
  }
  const KeyFile::Group* head = KeyFile::find(groups, u"Icon Theme");
  theme.parents = listValue(text(head, "Inherits"));
  for (const QString& path : listValue(text(head, "Directories")) + listValue(text(head, "ScaledDirectories"))) {
    const KeyFile::Group* group = KeyFile::find(groups, path);
    Folder folder;
    folder.size = number(group, "Size", 0);
    if (folder.size <= 0) continue;
    const QString type = text(group, "Type");
    if (type == QLatin1String("Fixed")) folder.type = Folder::Type::fixed;
    else if (type == QLatin1String("Scalable")) folder.type = Folder::Type::scalable;
    folder.minSize = number(group, "MinSize", folder.size);
    folder.maxSize = number(group, "MaxSize", folder.size);
    folder.threshold = number(group, "Threshold", 2);
    folder.scale = std::max(1, number(group, "Scale", 1));
    for (const QString& root : searchPaths_) {
      const QString dir = root + QLatin1Char('/') + name + QLatin1Char('/') + path;
      // Files only: a FIFO or a device under a picture's name is never listed.
      QSet<QString> files;
      for (QDirIterator it(dir, QDir::Files); it.hasNext();) files.insert(it.nextFileInfo().fileName());
      if (!files.isEmpty()) folder.listings.emplace_back(dir, std::move(files));
    }
    if (!folder.listings.empty()) theme.folders.push_back(std::move(folder));
  }
  return theme;
}

QString IconThemeFiles::findIn(const QString& themeName, const QString& name, int size, QStringList& visited) {
  visited.append(themeName);
  const Theme& found = theme(themeName);
  QString closest;
  int closestDistance = INT_MAX;
  for (const Folder& folder : found.folders) {
    QString file = folder.file(name);
    if (file.isEmpty()) continue;
    if (folder.matches(size)) return file;
    if (const int distance = folder.distance(size); distance < closestDistance) {
      closest = std::move(file);
      closestDistance = distance;
    }
  }
  if (!closest.isEmpty()) return closest;
  for (const QString& parent : found.parents) {
    if (visited.contains(parent)) continue;
    if (QString file = findIn(parent, name, size, visited); !file.isEmpty()) return file;
  }
  return {};
}

QString IconThemeFiles::find(const QString& name, int size) {
  if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
  QStringList visited;
  if (!userTheme_.isEmpty())
    if (QString file = findIn(userTheme_, name, size, visited); !file.isEmpty()) return file;
  if (!visited.contains(QLatin1String("hicolor")))
    if (QString file = findIn(QStringLiteral("hicolor"), name, size, visited); !file.isEmpty()) return file;
  for (const QString& root : fallbackPaths_)
    for (const char* extension : extensions)
      if (const QString file = root + QLatin1Char('/') + name + QLatin1String(extension); RegularFile::isRegular(file))
        return file;
  return {};
}

}  // namespace sorvel::kit
