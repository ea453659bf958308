/*
 * Turns a list of layout probes and a window size into JSON with a fixed byte layout, and writes
 * it beside a snapshot image. sorted fixes the probe order, encode builds the document from that
 * order, and write hands encode's bytes to QSaveFile so that a failed write leaves no partial
 * file. pathFor derives the file's name from the image's path.
 */
#include "kit/devtools/layout_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <tuple>

namespace sorvel::kit::LayoutFile {

// Every kind other than area maps to "probe"; key and encode both use this text.
QString rawValue(Kind kind) { return kind == Kind::area ? QStringLiteral("area") : QStringLiteral("probe"); }

QString key(Kind kind, const QString& name) { return rawValue(kind) + QLatin1Char(':') + name; }

std::vector<Probe> sorted(std::vector<Probe> probes) {
  // Orders positions rather than moving the probes about.
  std::vector<std::size_t> order(probes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Tuples compare field by field. For example, two probes in area "main" at y 5 and y 10 sort
  // with y 5 first, whatever their x.
  std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    const Probe& a = probes[i];
    const Probe& b = probes[j];
    return std::forward_as_tuple(a.area, a.y, a.x, a.kind, a.name) <
           std::forward_as_tuple(b.area, b.y, b.x, b.kind, b.name);
  });
  std::vector<Probe> out;
  out.reserve(probes.size());
  for (std::size_t i : order) out.push_back(probes[i]);
  return out;
}

QByteArray encode(const std::vector<Probe>& probes, double width, double height) {
  QJsonArray list;
  for (const Probe& p : sorted(probes)) {
    QJsonObject o{{QStringLiteral("area"), p.area},       {QStringLiteral("height"), p.height},
                  {QStringLiteral("inset"), p.inset},     {QStringLiteral("kind"), rawValue(p.kind)},
                  {QStringLiteral("name"), p.name},       {QStringLiteral("width"), p.width},
                  {QStringLiteral("x"), p.x},             {QStringLiteral("y"), p.y}};
    // When edge is unset the key is left out entirely rather than written as null.
    if (p.edge) o.insert(QStringLiteral("edge"), *p.edge);
    list.append(o);
  }
  // QJsonObject keeps its keys sorted.
  const QJsonObject root{{QStringLiteral("probes"), list},
                         {QStringLiteral("window"),
                          QJsonObject{{QStringLiteral("height"), height}, {QStringLiteral("width"), width}}}};
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<QString> write(const QString& path, const std::vector<Probe>& probes, double width, double height) {
  QSaveFile file(path);
  // Open failures return the reason, and nothing is written.
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  file.write(encode(probes, width, height));
  // A nullopt return means the file was committed; any reason returned means the old file, if any,
  // was kept.
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

QString pathFor(const QString& imagePath) {
  static const QString png = QStringLiteral(".png");
  // The match is case-sensitive: "a.PNG" gives "a.PNG-layout.json", while "shot.png" gives
  // "shot-layout.json".
  if (!imagePath.endsWith(png)) return imagePath + QStringLiteral("-layout.json");
  return imagePath.left(imagePath.size() - png.size()) + QStringLiteral("-layout.json");
}

}  // namespace sorvel::kit::LayoutFile
