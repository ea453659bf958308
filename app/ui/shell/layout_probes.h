#pragma once
// Layout probes: named frames of widgets in their window's coordinates, for
// the snapshot run's probe file and the layout grid. They are collected
// only while APP_SNAPSHOT is present (even empty) or APP_GRID is "1" (read
// once, at first use); in an ordinary run registering costs nothing and
// records nothing.
//
// A registered widget is measured when it is shown and again whenever it or
// an ancestor moves, is resized, shown, hidden or re-parented; hiding or
// deleting it withdraws its probe. Probes are kept by kind and name: a
// widget registering a name another still holds (a page coming in while the
// old one goes) takes it over, and the old one's withdrawal then changes
// nothing.
//
// Main thread only.
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "kit/devtools/layout_file.h"

namespace sorvel::shell::LayoutProbes {

enum class Kind { area, probe };

struct Probe {
  QString name;
  Kind kind = Kind::probe;
  int inset = 0;  // areas only
  QRect frame;    // in the window's coordinates, as last measured
  bool operator==(const Probe&) const = default;
};

// Probes are being collected in this run.
bool collecting();

// Registers `widget`'s frame as the area `name` with `inset`.
void gridArea(QWidget* widget, const QString& name, int inset);
// Registers `widget`'s frame as the probe `name` of `area`, related to the
// area's `edge` when one is given.
void gridProbe(QWidget* widget, const QString& name, const QString& area = QStringLiteral("page"),
               const std::optional<QString>& edge = QStringLiteral("lead"));

// Every probe held, by key.
std::vector<Probe> probes();
// The same as the layout file writes them.
std::vector<kit::LayoutFile::Probe> records();

// Signals each change of the probes held (the grid overlay redraws).
QObject* notifier();

// Forgets every probe and reads the switches again (tests).
void clear();

}  // namespace sorvel::shell::LayoutProbes
