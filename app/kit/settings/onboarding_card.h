#pragma once
// What an onboarding card says and does, apart from how it looks: its
// texts, whether its permission counts as granted, its two buttons with
// their labels and actions, its status chip, and the login message of the
// menu-bar card. The card widget reads these and forwards its clicks here.
//
// A card belongs to one step (a new step gets a new card) and reads the
// permission centre live: labels and actions follow the centre's state at
// the moment they are read. Main thread only.
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "kit/core/module.h"
#include "kit/core/permission_center.h"

namespace sorvel::kit {

class AppModel;

// What a card's button does.
enum class OnboardingAction {
  advance,               // the next card, or the end (see AppModel::advanceOnboarding)
  openFullDiskAccess,    // the system's full-disk-access settings
  requestNotifications,  // the system's notification prompt
  requestAccessibility,  // the accessibility prompt and settings
  cleanScreenLocked,     // close the card, then clean the screen with the keyboard locked
  cleanScreenUnlocked,   // close the card, then clean the screen with the keyboard free
};

struct OnboardingButton {
  QString label;
  OnboardingAction action;
  bool operator==(const OnboardingButton&) const = default;
};

// The chip under a permission card's body: its text, green when granted.
struct OnboardingChip {
  bool granted;
  QString text;
  bool operator==(const OnboardingChip&) const = default;
};

// The promises of the welcome card: symbol and text.
struct OnboardingPromise {
  QString symbol;
  QString text;
};

class OnboardingCardModel {
 public:
  // Starts the screen-cleaning mode, keyboard locked or not.
  using ScreenCleaning = std::function<void(bool lockKeyboard)>;

  OnboardingCardModel(AppModel& model, OnboardingStep step, bool single, ScreenCleaning screenCleaning = {});

  OnboardingStep step() const { return step_; }
  bool single() const { return single_; }

  QString title() const;
  QString body() const;
  // The module whose colours the card wears.
  Module world() const;
  // Welcome and the menu bar never count as granted.
  bool granted() const;
  // The main button; none when what it would do leads nowhere here (a
  // settings page the system does not have). Where the desktop has no
  // notification service, the notifications card's only button goes on
  // ("Continuar"; "Entendido" on the card alone) and its chip says so.
  std::optional<OnboardingButton> primary() const;
  // The link under the primary button, when the card has one now.
  std::optional<OnboardingButton> secondary() const;
  // The chip of the disk-access, notifications and accessibility cards.
  std::optional<OnboardingChip> chip() const;
  static const std::array<OnboardingPromise, 3>& promises();

  // Carries out a button's action.
  void perform(OnboardingAction action);

  // The menu-bar card's two switches. Setting the login item keeps the
  // centre's refusal text until the next success.
  bool menuBarEnabled() const;
  void setMenuBarEnabled(bool on);
  bool openAtLogin() const;
  void setOpenAtLogin(bool on);
  const std::optional<QString>& loginMessage() const { return loginMessage_; }

  // "Tooltip" and accessible name of the app icon to drag into the
  // system's full-disk-access list.
  static inline const QString dragTip = QStringLiteral("Arrastra Sorvel a la lista de Acceso total al disco");
  static inline const QString dragName = QStringLiteral("Icono de Sorvel para arrastrar");

 private:
  // Takes the card off screen; keeps the single flag and "onboarding.done".
  void close();

  AppModel& model_;
  OnboardingStep step_;
  bool single_;
  ScreenCleaning screenCleaning_;
  std::optional<QString> loginMessage_;
};

}  // namespace sorvel::kit
