#pragma once
// One onboarding card: the step's artwork (in its done form once the
// permission is granted), title, body, details, the primary pill with the
// link under it, and, in the first-run flow, one dot per step. It reads
// everything it says from `kit::OnboardingCardModel` and turns to its
// granted form by itself when the permission centre changes.
//
// Details per step: the welcome card's three promises; a status chip on
// the disk-access, notifications and accessibility cards, with the
// instruction panel (the app icon to drag into the system's list and the
// relaunch link) under the disk-access chip while access is missing; the
// menu-bar card's two switches with a refused login change under them.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "kit/settings/onboarding_card.h"
#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

class QLabel;
class QMimeData;

namespace sorvel::design {
class HeroArt;
class NoticeLine;
}  // namespace sorvel::design

namespace sorvel::settings {

class SwitchRow;

// A capsule saying whether a permission is granted: check mark and green,
// else lock and the secondary colour. A change springs between the two.
class StatusChip : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  explicit StatusChip(QWidget* parent = nullptr);
  void setChip(const kit::OnboardingChip& chip);
  const kit::OnboardingChip& chip() const { return chip_; }
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override { return chip_.text; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  kit::OnboardingChip chip_{false, {}};
  design::AnimatedValue granted_;
};

// The application's icon, 52 × 52, to drag into the system's list of apps
// with full disk access: the drag carries the application's file.
class DraggableAppIcon : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  explicit DraggableAppIcon(QWidget* parent = nullptr);
  // What a drag carries: the application's executable as a file URL.
  static QMimeData* dragData();
  QSize sizeHint() const override { return {52, 52}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  QString accessibleText() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QPoint pressedAt_;
  bool pressed_ = false;
};

// A plain text button, underlined: the relaunch link of the disk card.
class UnderlinedLink : public design::KitButton {
  Q_OBJECT
 public:
  explicit UnderlinedLink(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  design::FocusRing focusRing() const override { return design::textRing(QRectF(rect())); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One capsule per first-run step, the current one long and white; moving
// to another step springs the long capsule there.
class StepDots : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  StepDots(int count, int current, int previous, QWidget* parent = nullptr);
  // The capsules' rectangles as drawn now.
  std::vector<QRectF> dots() const;
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_;
  design::AnimatedValue position_;
};

// For assistive technology the card is one dialog holding its children.
class OnboardingCard : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  // `previousStep` is the step of the card this one replaces in the flow,
  // where the dots spring from.
  OnboardingCard(kit::AppModel& model, kit::OnboardingStep step, bool single,
                 kit::OnboardingCardModel::ScreenCleaning screenCleaning,
                 std::optional<kit::OnboardingStep> previousStep, QWidget* parent);

  static constexpr int cardWidth = 560;
  static constexpr double radius = 28;
  // A welcome promise's column at the least.
  static constexpr int promiseWidth = 120;

  // The welcome card's promises: each icon over its text.
  struct Promise {
    QWidget* icon;
    QLabel* text;
  };
  const std::vector<Promise>& promises() const { return promises_; }

  const kit::OnboardingCardModel& logic() const { return logic_; }
  design::HeroArt* hero() const { return hero_; }
  design::PillButton* primaryButton() const { return primary_; }
  design::LinkButton* secondaryButton() const { return secondary_; }
  StatusChip* chip() const { return chip_; }
  QWidget* instructions() const { return instructions_; }
  StepDots* dots() const { return dots_; }
  SwitchRow* menuBarSwitch() const { return menuBarSwitch_; }
  SwitchRow* loginSwitch() const { return loginSwitch_; }
  design::NoticeLine* loginNotice() const { return loginNotice_; }

  QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }

  // The primary button's action (Return).
  void pressPrimary();
  // Reads the permission centre again.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildDetails();
  QWidget* buildPromises();
  QWidget* buildDiskAccess();
  QWidget* buildMenuBar();
  void perform(kit::OnboardingAction action);

  kit::AppModel& model_;
  kit::OnboardingCardModel logic_;
  design::WorldColors world_;
  QWidget* heroFrame_ = nullptr;
  design::HeroArt* hero_ = nullptr;
  design::PillButton* primary_ = nullptr;
  design::LinkButton* secondary_ = nullptr;
  StatusChip* chip_ = nullptr;
  QWidget* instructions_ = nullptr;
  StepDots* dots_ = nullptr;
  SwitchRow* menuBarSwitch_ = nullptr;
  SwitchRow* loginSwitch_ = nullptr;
  design::NoticeLine* loginNotice_ = nullptr;
  std::vector<Promise> promises_;
};

}  // namespace sorvel::settings
