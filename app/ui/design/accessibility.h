#pragma once
// How the kit's painted widgets speak to assistive technology. A widget that
// paints its own texts says what they are through `KitAccessible`: its role,
// its name (every text it paints, so a screen reader, and a test, finds
// them), its value (a check box's "Marcado", a bar's "45 %"), or that it is
// decoration to be skipped. One accessibility factory, installed by the
// first kit widget built, turns that into Qt's accessibility interfaces.
#include <QAccessible>
#include <QString>

class QWidget;

namespace sorvel::design {

class KitAccessible {
 public:
  virtual ~KitAccessible() = default;
  virtual QAccessible::Role accessibleRole() const = 0;
  virtual QString accessibleText() const { return {}; }
  virtual QString accessibleValue() const { return {}; }
  // The chosen one of a set (a tab).
  virtual bool accessibleSelected() const { return false; }
  // Decoration (glyphs, artwork): hidden from assistive technology.
  virtual bool decorative() const { return false; }
};

// Installs the kit's accessibility factory once; every kit widget calls it.
void installKitAccessibility();

// Tells assistive technology that what a widget says has changed: its name,
// and its value when it tells one (a value change carrying the new value).
void announceChange(QWidget* widget);

}  // namespace sorvel::design
