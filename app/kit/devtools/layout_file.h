#pragma once
// The layout-probe file written beside each snapshot image: where chosen
// views and the areas they belong to sat in their window, in points, with
// the window's size:
//
//   {"probes": [{"area", "edge" (only when set), "height", "inset", "kind",
//                "name", "width", "x", "y"}, ...],
//    "window": {"height", "width"}}
//
// Keys sorted, pretty-printed, numbers unrounded; probes by area, then y,
// then x, then kind and name, so equal layouts give equal bytes.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace sorvel::kit::LayoutFile {

enum class Kind { area, probe };
QString rawValue(Kind kind);  // "area", "probe"

struct Probe {
  Kind kind = Kind::probe;
  QString name;
  QString area;                // the area it belongs to; an area names itself
  std::optional<QString> edge;  // the area's edge it relates to (probes only)
  double inset = 0;            // an area's inner margin; 0 for probes
  double x = 0;                // window coordinates, top left, in points
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Probe&) const = default;
};

// The key a probe is stored under: "<kind>:<name>".
QString key(Kind kind, const QString& name);

// The probes in file order.
std::vector<Probe> sorted(std::vector<Probe> probes);
// The file's bytes.
QByteArray encode(const std::vector<Probe>& probes, double width, double height);
// Writes the file in one write; the reason when it was not written.
std::optional<QString> write(const QString& path, const std::vector<Probe>& probes, double width, double height);

// The layout file beside an image: its final ".png" replaced by
// "-layout.json" (".png" elsewhere in the path stays).
QString pathFor(const QString& imagePath);

}  // namespace sorvel::kit::LayoutFile
