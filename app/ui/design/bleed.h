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

// Adds `widget` to `layout` like `addWidget` would, reaching `bleed` past
// its box on each side; its size hints are taken smaller by as much. The box
// fills the cell, or, with an `alignment`, takes its size hint in that
// direction and sits in the cell as aligned. `widget` must be a child of
// the layout's widget.
void addBleeding(QBoxLayout* layout, QWidget* widget, QMargins bleed, int stretch = 0,
                 Qt::Alignment alignment = {});

// The room `widget` keeps around what it shows, as `addBleeding` or its
// owner set it (none otherwise): its box is its rectangle less this room.
QMargins bleedOf(const QWidget* widget);
// Tells what a widget placed by hand keeps around what it shows.
void setBleed(QWidget* widget, QMargins bleed);

}  // namespace sorvel::design
