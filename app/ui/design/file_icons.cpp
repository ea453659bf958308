#include "ui/design/file_icons.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>

#include "kit/core/desktop_entry.h"
#include "kit/core/regular_file.h"
#include "ui/design/kit_icon.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

namespace {
FileIcons* installed = nullptr;
AppIcons* installedApps = nullptr;

QPixmap glyphPicture(const QString& symbol, int size, qreal ratio) {
  QPixmap picture(QSize(size, size) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  paintGlyph(painter, QRectF(0, 0, size, size), symbol, size * 0.8, QFont::Normal, Ink::textSecondary);
  return picture;
}
}  // namespace

AppIcons& AppIcons::shared() {
  static ThemeAppIcons theme;
  return installedApps != nullptr ? *installedApps : theme;
}

void AppIcons::install(AppIcons* icons) { installedApps = icons; }

QString ThemeAppIcons::iconName(const QString& id, const QString& path) {
  for (const QString& entry : {id, path}) {
    if (!entry.endsWith(QLatin1String(".desktop"))) continue;
    if (const auto name = kit::DesktopEntry::fileValue(entry, QStringLiteral("Icon")); name && !name->isEmpty())
      return *name;
  }
  if (!id.isEmpty() && !id.contains(QLatin1Char('/'))) return id;  // a Flatpak id names its icon
  return {};
}

QPixmap ThemeAppIcons::icon(const QString& id, const QString& path, int size, qreal ratio) {
  auto name = names_.constFind(id);
  if (name == names_.constEnd()) name = names_.insert(id, iconName(id, path));
  return named(*name, size, ratio);
}

QPixmap ThemeAppIcons::named(const QString& name, int size, qreal ratio) {
  const QString key = name + QLatin1Char('@') + QString::number(size) + QLatin1Char('x') + QString::number(ratio);
  if (const auto found = cache_.constFind(key); found != cache_.constEnd()) return *found;
  QPixmap picture;
  if (!name.isEmpty()) {
    const QIcon icon = namedIcon(name);
    if (!icon.isNull()) picture = icon.pixmap(QSize(size, size), ratio);
  }
  if (picture.isNull() || picture.size() != QSize(size, size) * ratio) {
    if (!picture.isNull()) picture = picture.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else picture = glyphPicture(QStringLiteral("app.badge.checkmark"), size, ratio);
    picture.setDevicePixelRatio(ratio);
  }
  cache_.insert(key, picture);
  return picture;
}

QIcon namedIcon(const QString& name) {
  if (name.isEmpty()) return {};
  if (!QFileInfo(name).isAbsolute()) return QIcon::fromTheme(name);
  return kit::RegularFile::isRegular(name) ? QIcon(name) : QIcon();
}

FileIcons& FileIcons::shared() {
  static ThemeFileIcons theme;
  return installed != nullptr ? *installed : theme;
}

void FileIcons::install(FileIcons* icons) { installed = icons; }

QStringList ThemeFileIcons::iconNames(const QString& fileName) {
  static const QMimeDatabase types;
  const QMimeType type = types.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  QStringList names{type.iconName(), type.genericIconName()};
  names.removeAll(QString());
  names.removeDuplicates();
  return names;
}

QPixmap ThemeFileIcons::icon(const QString& fileName, int size, qreal ratio) {
  const QStringList names = iconNames(fileName);
  const QString key =
      names.value(0) + QLatin1Char('@') + QString::number(size) + QLatin1Char('x') + QString::number(ratio);
  if (const auto found = cache_.constFind(key); found != cache_.constEnd()) return *found;
  QPixmap picture;
  for (const QString& name : names) {
    const QIcon themed = QIcon::fromTheme(name);
    if (themed.isNull()) continue;
    picture = themed.pixmap(QSize(size, size), ratio);
    if (!picture.isNull()) break;
  }
  if (picture.isNull()) picture = documentGlyph(size, ratio);
  cache_.insert(key, picture);
  return picture;
}

QPixmap documentGlyph(int size, qreal ratio) {
  QPixmap picture(QSize(size, size) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  paintGlyph(painter, QRectF(0, 0, size, size), QStringLiteral("doc"), size * 0.8, QFont::Normal, Ink::textSecondary);
  return picture;
}

}  // namespace sorvel::design
