#pragma once
// Icons of files, told by the extension of their names alone (the file is
// never opened): the icon theme's icon for the type the extension names,
// else its generic icon, else the kit's document glyph. Pictures are made
// once per icon and size and kept.
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace sorvel::design {

class FileIcons {
 public:
  virtual ~FileIcons() = default;
  // A square picture `size` device-independent pixels wide at `ratio`.
  virtual QPixmap icon(const QString& fileName, int size, qreal ratio) = 0;

  // The application's source: the theme's, unless one was installed.
  static FileIcons& shared();
  // Installs `icons` for `shared()` (tests); null brings the theme's back.
  static void install(FileIcons* icons);
};

class ThemeFileIcons : public FileIcons {
 public:
  QPixmap icon(const QString& fileName, int size, qreal ratio) override;
  // The theme icon names tried for a file name, the type's own first.
  static QStringList iconNames(const QString& fileName);

 private:
  QHash<QString, QPixmap> cache_;
};

// Icons of applications, the one rule every page draws them by: the "Icon"
// of the application's desktop entry (a theme name, or a picture's absolute
// path), a Flatpak application's id as a theme name, else the kit's generic
// application glyph. `id` and `path` are the inventory's: a desktop entry's
// path, an AppImage's path or a Flatpak id.
class AppIcons {
 public:
  virtual ~AppIcons() = default;
  virtual QPixmap icon(const QString& id, const QString& path, int size, qreal ratio) = 0;
  // The picture of the icon an entry names (empty: none), else the generic
  // application glyph, as `icon` draws it.
  virtual QPixmap named(const QString& iconName, int size, qreal ratio) = 0;

  static AppIcons& shared();
  // Installs `icons` for `shared()` (tests); null brings the theme's back.
  static void install(AppIcons* icons);
};

class ThemeAppIcons : public AppIcons {
 public:
  QPixmap icon(const QString& id, const QString& path, int size, qreal ratio) override;
  QPixmap named(const QString& iconName, int size, qreal ratio) override;
  // The icon named for an application: a theme name or an absolute path.
  static QString iconName(const QString& id, const QString& path);

 private:
  QHash<QString, QString> names_;  // by id
  QHash<QString, QPixmap> cache_;
};

// The icon a desktop entry's "Icon" names: a theme name, or a picture's
// absolute path, opened only when a regular file is there (a FIFO or a
// device in its place would hang the reader); null when none. Its SVG
// pictures, the theme's as the icon theme rule picks them, are drawn here so
// that a text in them is drawn whatever font the application has; any other
// picture is Qt's.
QIcon namedIcon(const QString& name);

// Paints the kit's document glyph as a file icon.
QPixmap documentGlyph(int size, qreal ratio);

}  // namespace sorvel::design
