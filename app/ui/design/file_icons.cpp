#include "ui/design/file_icons.h"

#include <QFileInfo>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "kit/core/desktop_entry.h"
#include "kit/core/icon_theme.h"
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

bool isSvg(const QString& file) {
  return file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
         file.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
}

// An SVG file drawn at most `size` device pixels, keeping its shape; null
// when it is not a picture. QtSvg (6.4) sizes a text that does not give its
// own size by the point size of the painter's font, and a painter on a
// picture starts with the application's font, set by its pixel size, which
// has none: the text came out blank. The painter gets that font in points at
// the picture's resolution, the same size, as later QtSvg versions do.
QPixmap svgPicture(const QString& file, const QSize& size) {
  if (!kit::RegularFile::isRegular(file)) return {};
  QSvgRenderer renderer(file);
  if (!renderer.isValid()) return {};
  QSize side = renderer.defaultSize();
  side = side.isEmpty() ? size : side.scaled(size, Qt::KeepAspectRatio);
  if (side.isEmpty()) return {};
  QImage image(side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  if (QFont font = painter.font(); font.pointSizeF() <= 0 && font.pixelSize() > 0) {
    font.setPointSizeF(font.pixelSize() * 72.0 / image.logicalDpiY());
    painter.setFont(font);
  }
  renderer.render(&painter);
  painter.end();
  return QPixmap::fromImage(std::move(image));
}

// An icon whose SVG pictures are drawn by `svgPicture`: `file` names the
// picture for a side in device pixels; any other picture is `qtIcon`'s.
class NamedIconEngine final : public QIconEngine {
 public:
  NamedIconEngine(std::function<QString(int side)> file, QIcon qtIcon)
      : file_(std::move(file)), qtIcon_(std::move(qtIcon)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const std::pair key{size.width(), size.height()};
    auto drawn = drawn_.find(key);
    if (drawn == drawn_.end()) {
      const QString file = file_(std::min(size.width(), size.height()));
      drawn = drawn_.emplace(key, isSvg(file) ? svgPicture(file, size) : QPixmap()).first;
    }
    return drawn->second.isNull() ? qtIcon_.pixmap(size, mode, state) : drawn->second;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap picture = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    if (picture.isNull()) return;
    QRectF target(QPointF(), QSizeF(picture.size()) / ratio);
    target.moveCenter(QRectF(rect).center());
    painter->drawPixmap(target, picture, QRectF(picture.rect()));
  }

  QIconEngine* clone() const override { return new NamedIconEngine(*this); }
  QString key() const override { return QStringLiteral("NamedIconEngine"); }

 private:
  NamedIconEngine(const NamedIconEngine&) = default;

  std::function<QString(int side)> file_;
  QIcon qtIcon_;
  std::map<std::pair<int, int>, QPixmap> drawn_;  // by size; null: `qtIcon_` draws it
};

// Where the icon themes keep their pictures (main thread), read again when
// the theme or the folders themes are looked for in change.
kit::IconThemeFiles& themeFiles() {
  static std::optional<kit::IconThemeFiles> files;
  static QStringList readFor;
  const QStringList now = QStringList{QIcon::themeName()} + QIcon::themeSearchPaths() + QStringList{QString()} +
                          QIcon::fallbackSearchPaths();
  if (!files || now != readFor) {
    files.emplace(QIcon::themeName(), QIcon::themeSearchPaths(), QIcon::fallbackSearchPaths());
    readFor = now;
  }
  return *files;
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
  if (QFileInfo(name).isAbsolute()) {
    if (!kit::RegularFile::isRegular(name)) return {};
    if (!isSvg(name)) return QIcon(name);
    return QIcon(new NamedIconEngine([name](int) { return name; }, QIcon()));
  }
  QIcon themed = QIcon::fromTheme(name);
  if (themed.isNull()) return {};
  return QIcon(new NamedIconEngine([name](int side) { return themeFiles().find(name, side); }, std::move(themed)));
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
