#pragma once
// Layout probes: named frames of widgets in their window's coordinates, for
// the snapshot run's probe file and the layout grid. They are collected
// only while APP_SNAPSHOT is present (even empty) or APP_GRID is "1"; in an
// ordinary run registering costs nothing and records nothing.
//
// Main thread only.
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

namespace sorvel::shell::LayoutProbes {

enum class Kind { area, probe };

struct Probe {
  QString name;
  Kind kind = Kind::probe;
  int inset = 0;  // areas only
  QRect frame;    // in the window's coordinates, as the widget is now
  bool operator==(const Probe&) const = default;
};

// Probes are being collected in this run.
bool collecting();

// Registers `widget`'s frame as the area `name` with `inset`.
void gridArea(QWidget* widget, const QString& name, int inset);
// Registers `widget`'s frame as the probe `name`.
void gridProbe(QWidget* widget, const QString& name);

// Every registered probe whose widget still exists, in registration order,
// with its current frame.
std::vector<Probe> probes();
// Forgets every probe (tests).
void clear();

}  // namespace sorvel::shell::LayoutProbes
