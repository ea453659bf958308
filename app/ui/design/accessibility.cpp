#include "ui/design/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QWidget>

namespace sorvel::design {

namespace {

class KitAccessibleWidget final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  KitAccessibleWidget(QWidget* widget, const KitAccessible* face)
      : QAccessibleWidget(widget, face->accessibleRole()), face_(face) {}

  QString text(QAccessible::Text t) const override {
    if (face_->decorative()) return {};
    switch (t) {
      case QAccessible::Name: {
        const QString own = widget()->accessibleName();
        return own.isEmpty() ? face_->accessibleText() : own;
      }
      case QAccessible::Description: {
        // Its own description first, then the face's, then the tooltip.
        if (!widget()->accessibleDescription().isEmpty()) return widget()->accessibleDescription();
        const QString said = face_->accessibleDescription();
        return said.isEmpty() ? QAccessibleWidget::text(t) : said;
      }
      case QAccessible::Value:
        return face_->accessibleValue();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (face_->decorative()) {
      s.invisible = true;
      return s;
    }
    if (face_->accessibleSelected()) s.selected = true;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget())) {
      s.pressed = button->isDown();
      if (button->isCheckable()) {
        s.checkable = true;
        s.checked = button->isChecked();
      }
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // Only what has a number offers the value interface: a reader takes an
    // object that offers it for something that holds a number.
    if (t == QAccessible::ValueInterface && !face_->decorative() && face_->accessibleRange())
      return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QVariant currentValue() const override { return range().value; }
  // Read-only: the number follows what the widget shows.
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return range().maximum; }
  QVariant minimumValue() const override { return range().minimum; }
  QVariant minimumStepSize() const override { return 0.0; }

  QStringList actionNames() const override {
    auto* button = qobject_cast<const QAbstractButton*>(widget());
    if (!button || !button->isEnabled() || face_->decorative()) return QAccessibleWidget::actionNames();
    return {button->isCheckable() ? toggleAction() : pressAction()};
  }

  void doAction(const QString& name) override {
    auto* button = qobject_cast<QAbstractButton*>(widget());
    if (button && button->isEnabled() && (name == pressAction() || name == toggleAction()))
      button->click();
    else
      QAccessibleWidget::doAction(name);
  }

 private:
  AccessibleRange range() const { return face_->accessibleRange().value_or(AccessibleRange{}); }

  const KitAccessible* face_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  auto* face = dynamic_cast<const KitAccessible*>(widget);
  if (!face) return nullptr;
  return new KitAccessibleWidget(widget, face);
}

}  // namespace

void installKitAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

void announceChange(QWidget* widget) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent nameChanged(widget, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&nameChanged);
  // A value's change carries the number, and only what has one sends it:
  // the bridge drops it from anything without the value interface (and a
  // build with Qt's assertions aborts on a plain event of that type).
  const auto* face = dynamic_cast<const KitAccessible*>(widget);
  const std::optional<AccessibleRange> range = face ? face->accessibleRange() : std::nullopt;
  if (!range) return;
  QAccessibleValueChangeEvent valueChanged(widget, range->value);
  QAccessible::updateAccessibility(&valueChanged);
}

void announceDescription(QWidget* widget) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent changed(widget, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&changed);
}

void announceSelected(QWidget* widget) {
  if (!QAccessible::isActive()) return;
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
  // The desktop's bridge tells a reader of a selection through the events
  // of the selection itself (it passes no other state's change but the
  // checked one): an item chosen or let go.
  const auto* face = dynamic_cast<const KitAccessible*>(widget);
  QAccessibleEvent selection(widget, face && face->accessibleSelected() ? QAccessible::SelectionAdd
                                                                         : QAccessible::SelectionRemove);
  QAccessible::updateAccessibility(&selection);
}

// QWidget tells the change of its own name as it takes one, even the same
// name again.
void setReaderName(QWidget* widget, const QString& name) {
  if (widget->accessibleName() != name) widget->setAccessibleName(name);
}

QString readerName(QWidget* widget) {
  QAccessibleInterface* face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  return face ? face->text(QAccessible::Name) : QString();
}

QString itemActionName(const QString& action, const QString& item) {
  return item.isEmpty() ? action : action + QLatin1Char(' ') + item;
}

void nameItemAction(QAbstractButton* button, const QString& item) {
  const QString action = button->text().isEmpty() ? button->toolTip() : button->text();
  setReaderName(button, itemActionName(action, item));
}

}  // namespace sorvel::design
