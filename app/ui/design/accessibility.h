#pragma once
// How the kit's painted widgets speak to assistive technology. A widget that
// paints its own texts says what they are through `KitAccessible`: its role,
// its name (every text it paints, so a screen reader, and a test, finds
// them), its value (a check box's "Marcado", a bar's "45 %"), the number
// behind that value where it has one, or that it is decoration to be
// skipped. One accessibility factory, installed by the first kit widget
// built, turns that into Qt's accessibility interfaces.
//
// What changes is told the way a reader on the desktop's accessibility bus
// takes it: a toggle's checked state and a row's selection as state changes
// (Qt's buttons tell their checked state themselves), a number through the
// value interface, and a name or a description as a property change. A value
// that is only words (a check box's "Marcado") is read with the object and
// never sent as a value's change: the bridge drops such an event from what
// has no number.
//
// A reader keeps each object's name until it is told it changed. A widget
// that shows another item than before (a row a list made as it scrolls
// gives another file) is named with `setReaderName`, which tells the change,
// or it is heard under the item it showed when the reader met it.
#include <QAccessible>
#include <QString>
#include <optional>

class QAbstractButton;
class QWidget;

namespace sorvel::design {

// A number within its range, as assistive technology reads a bar's fill.
struct AccessibleRange {
  double value = 0;
  double minimum = 0;
  double maximum = 100;
};

class KitAccessible {
 public:
  virtual ~KitAccessible() = default;
  virtual QAccessible::Role accessibleRole() const = 0;
  virtual QString accessibleText() const { return {}; }
  virtual QString accessibleValue() const { return {}; }
  // The number behind the value, for what has one (a progress bar).
  virtual std::optional<AccessibleRange> accessibleRange() const { return std::nullopt; }
  // What it tells beside its name and state (a sidebar row's "Trabajando").
  virtual QString accessibleDescription() const { return {}; }
  // The chosen one of a set (a tab, the module shown).
  virtual bool accessibleSelected() const { return false; }
  // Decoration (glyphs, artwork): hidden from assistive technology.
  virtual bool decorative() const { return false; }
};

// Installs the kit's accessibility factory once; every kit widget calls it.
void installKitAccessibility();

// Tells assistive technology that what a widget says has changed: its name,
// and its number when it has one (a value change carrying the number).
void announceChange(QWidget* widget);
// Tells that a widget's description changed.
void announceDescription(QWidget* widget);
// Tells that a widget was chosen or let go (`accessibleSelected`).
void announceSelected(QWidget* widget);

// Names `widget` for assistive technology (its own name, which comes before
// what its face says) and tells a reader, only where the name is another:
// the same name again tells nothing, so a row shown again for the same item
// is not heard again.
void setReaderName(QWidget* widget, const QString& name);

// The name assistive technology reads for `widget`, or nothing.
QString readerName(QWidget* widget);

// The name an action on one item of a list gives assistive technology, where
// the row shows only the action ("Quitar" beside "Spotify"): "Quitar Spotify".
QString itemActionName(const QString& action, const QString& item);
// Names `button`, which shows its action as its text (an icon, as its
// tooltip), after `item` (`setReaderName`); what it shows stays the action
// alone.
void nameItemAction(QAbstractButton* button, const QString& item);

}  // namespace sorvel::design
