#pragma once
// Widgets that keep room around what they show, for a glow or a shadow,
// placed so that what they show lines up with its neighbours: the widget's
// rectangle reaches past the cell its layout gives it by the room it keeps.
// (A layout's own margins cannot do it: Qt reads a negative margin as "the
// style's default".) What reaches past the parent's edge is clipped there.
#include <QBoxLayout>
#include <QMargins>
#include <QWidget>

namespace sorvel::design {

// Adds `widget` to `layout` like `addWidget` would, filling its cell and
// reaching `bleed` past it on each side; its size hints are taken smaller by
// as much. `widget` must be a child of the layout's widget.
void addBleeding(QBoxLayout* layout, QWidget* widget, QMargins bleed, int stretch = 0);

}  // namespace sorvel::design
