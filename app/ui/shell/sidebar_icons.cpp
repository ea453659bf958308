/*
 * Reads and writes one binary file per pixel ratio that holds the sidebar rows' pictures, already
 * drawn and premultiplied, so that `prepared` can hand a row its picture without drawing it.
 * `write` draws each module whose artwork file exists through `SidebarRow::artPicture` and stores
 * its name, the artwork file's byte size, its width, height and pixels after a header of magic,
 * version and ratio. `read` checks that header and then each entry against the artwork on disk.
 * `prepared` keeps the last file it read in a function-local cache, keyed by folder and ratio.
 */
#include "ui/shell/sidebar_icons.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <cstring>

#include "ui/design/hero_art.h"
#include "ui/shell/sidebar.h"

namespace sorvel::shell::SidebarIcons {
namespace {

constexpr quint32 magic = 0x53494331;  // "SIC1"
constexpr quint32 version = 1;
constexpr int largestSide = 1024;  // pixels; anything larger is not a row's picture

// The size of the artwork file a picture is made from, or -1 without one.
qint64 artBytes(const QString& root, const QString& name) {
  // The byte size stands for the artwork: `read` drops any entry whose recorded size differs from
  // this value, and -1 never matches a written entry.
  const QFileInfo file(QDir(root).filePath(QStringLiteral("art/") + name + QStringLiteral(".png")));
  return file.isFile() ? file.size() : -1;
}

QHash<QString, QImage> read(const QString& root, double ratio) {
  QHash<QString, QImage> pictures;
  QFile file(path(root, ratio));
  if (!file.open(QIODevice::ReadOnly)) return pictures;
  QDataStream in(&file);
  in.setVersion(QDataStream::Qt_6_4);
  quint32 fileMagic = 0, fileVersion = 0, count = 0;
  double fileRatio = 0;
  in >> fileMagic >> fileVersion >> fileRatio >> count;
  // One mismatch in the header (another ratio included) rejects the whole file, and every row
  // draws its own picture.
  if (in.status() != QDataStream::Ok || fileMagic != magic || fileVersion != version || fileRatio != ratio)
    return pictures;
  // The module count caps the loop, so a damaged count cannot make it read more entries than there
  // are modules.
  for (quint32 i = 0; i < count && i < kit::modules::allCases.size(); ++i) {
    QString name;
    qint64 bytes = 0;
    qint32 width = 0, height = 0;
    QByteArray pixels;
    in >> name >> bytes >> width >> height >> pixels;
    // A stream failure part-way leaves the entries after it unreadable, so even the pictures
    // already read are discarded.
    if (in.status() != QDataStream::Ok) return {};
    // A rejected entry has already been read in full, so the next entry still starts at the right
    // place. A 56 by 56 picture must bring exactly 56 × 56 × 4 = 12544 bytes.
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide ||
        pixels.size() != qsizetype(width) * height * 4 || bytes != artBytes(root, name))
      continue;
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) continue;
    for (int y = 0; y < height; ++y)
      std::memcpy(picture.scanLine(y), pixels.constData() + qsizetype(y) * width * 4, size_t(width) * 4);
    // With the ratio set, a picture at ratio 2 paints at half its pixel size in logical units.
    picture.setDevicePixelRatio(ratio);
    pictures.insert(name, picture);
  }
  return pictures;
}

}  // namespace

QString path(const QString& root, double ratio) {
  // For example, a ratio of 2 gives "art/sidebar-2x.icons".
  return QDir(root).filePath(QStringLiteral("art/sidebar-%1x.icons").arg(ratio));
}

QImage prepared(kit::Module module, double ratio) {
  // One file is read per folder and ratio, at the first row's first paint.
  static struct {
    QString root;
    double ratio = 0;
    QHash<QString, QImage> pictures;
  } sheet;
  const QString root = design::ArtCache::root();
  // The cache holds a single sheet, so each change of folder or ratio reads the file again.
  if (sheet.root != root || sheet.ratio != ratio) {
    sheet.root = root;
    sheet.ratio = ratio;
    sheet.pictures = read(root, ratio);
  }
  // A module with no entry gets a null image.
  return sheet.pictures.value(design::Art::module(module).imageName());
}

bool write(const QString& filePath, double ratio) {
  const QString root = design::ArtCache::root();
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QDataStream out(&file);
  out.setVersion(QDataStream::Qt_6_4);
  QList<kit::Module> drawn;
  for (kit::Module m : kit::modules::allCases)
    if (artBytes(root, design::Art::module(m).imageName()) >= 0) drawn.append(m);
  out << magic << version << ratio << quint32(drawn.size());
  for (kit::Module m : drawn) {
    const QString name = design::Art::module(m).imageName();
    const QImage picture = SidebarRow::artPicture(m, ratio).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray pixels;
    pixels.reserve(qsizetype(picture.width()) * picture.height() * 4);
    for (int y = 0; y < picture.height(); ++y)
      pixels.append(reinterpret_cast<const char*>(picture.constScanLine(y)), qsizetype(picture.width()) * 4);
    out << name << artBytes(root, name) << qint32(picture.width()) << qint32(picture.height()) << pixels;
  }
  // If the stream fails, commit is never called, so the previous file stays in place.
  return out.status() == QDataStream::Ok && file.commit();
}

}  // namespace sorvel::shell::SidebarIcons
