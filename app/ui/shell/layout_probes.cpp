#include "ui/shell/layout_probes.h"

namespace sorvel::shell::LayoutProbes {
namespace {

struct Entry {
  QPointer<QWidget> widget;
  QString name;
  Kind kind;
  int inset;
};

std::vector<Entry>& entries() {
  static std::vector<Entry> all;
  return all;
}

void add(QWidget* widget, const QString& name, Kind kind, int inset) {
  if (!collecting() || !widget) return;
  auto& all = entries();
  // A widget registered again under the same name replaces its old entry.
  std::erase_if(all, [&](const Entry& e) { return !e.widget || (e.name == name && e.kind == kind); });
  all.push_back({widget, name, kind, inset});
}

}  // namespace

bool collecting() {
  return qEnvironmentVariableIsSet("APP_SNAPSHOT") || qEnvironmentVariable("APP_GRID") == QLatin1String("1");
}

void gridArea(QWidget* widget, const QString& name, int inset) { add(widget, name, Kind::area, inset); }

void gridProbe(QWidget* widget, const QString& name) { add(widget, name, Kind::probe, 0); }

std::vector<Probe> probes() {
  std::vector<Probe> out;
  for (const Entry& e : entries()) {
    if (!e.widget) continue;
    const QPoint origin = e.widget->mapTo(e.widget->window(), QPoint(0, 0));
    out.push_back({e.name, e.kind, e.inset, QRect(origin, e.widget->size())});
  }
  return out;
}

void clear() { entries().clear(); }

}  // namespace sorvel::shell::LayoutProbes
