#include "ui/design/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QWidget>

namespace sorvel::design {

namespace {

class KitAccessibleWidget final : public QAccessibleWidget {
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
  // A value's change carries the value: Qt's bridges read every event of
  // that type as one (and a build with Qt's assertions aborts on a plain
  // event of that type). Only what tells a value has one to change.
  const auto* face = dynamic_cast<const KitAccessible*>(widget);
  const QString value = face ? face->accessibleValue() : QString();
  if (value.isEmpty()) return;
  QAccessibleValueChangeEvent valueChanged(widget, value);
  QAccessible::updateAccessibility(&valueChanged);
}

}  // namespace sorvel::design
