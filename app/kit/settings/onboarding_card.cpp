/*
 * Models one onboarding card per step, apart from its widget. The title, body and colour module
 * switch on the step alone. granted() asks the permission centre on each call. primary(),
 * secondary() and chip() combine that answer with the notification status and the single flag, so
 * they change as soon as the centre does. perform() sends a button's action to the centre, to
 * AppModel's onboarding advance, or to the screen-cleaning callback after closing the card. The
 * menu-bar switches read and write the settings and the centre directly.
 */
#include "kit/settings/onboarding_card.h"

#include "kit/core/settings.h"
#include "kit/shell/app_model.h"

namespace sorvel::kit {

// screenCleaning may be left empty; perform checks it before calling.
OnboardingCardModel::OnboardingCardModel(AppModel& model, OnboardingStep step, bool single,
                                         ScreenCleaning screenCleaning)
    : model_(model), step_(step), single_(single), screenCleaning_(std::move(screenCleaning)) {}

QString OnboardingCardModel::title() const {
  switch (step_) {
    case OnboardingStep::welcome: return QStringLiteral("Te damos la bienvenida a Sorvel");
    case OnboardingStep::diskAccess: return QStringLiteral("Acceso total al disco");
    case OnboardingStep::notifications: return QStringLiteral("Avisos útiles, no ruido");
    case OnboardingStep::menuBar: return QStringLiteral("Sorvel en tu barra de menús");
    case OnboardingStep::accessibility: return QStringLiteral("Bloquear el teclado mientras limpias");
  }
  // Reached only for a step value outside the listed cases, which gives an empty title.
  return {};
}

QString OnboardingCardModel::body() const {
  switch (step_) {
    case OnboardingStep::welcome:
      return QStringLiteral(
          "Limpia, protege y acelera tu Mac con un clic. Antes de empezar te pediremos algunos permisos: tú decides "
          "cada uno y puedes cambiarlos cuando quieras en Ajustes.");
    case OnboardingStep::diskAccess:
      return QStringLiteral(
          "Para vaciar la Papelera y limpiar las cachés que macOS protege, Sorvel necesita Acceso total al disco. "
          "Nunca abre tus documentos ni envía nada fuera de tu Mac.");
    case OnboardingStep::notifications:
      return QStringLiteral(
          "Te avisaremos cuando haya mucha basura acumulada o el disco se esté llenando. Sin publicidad.");
    case OnboardingStep::menuBar:
      return QStringLiteral(
          "Mira el estado de tu Mac de un vistazo: disco, memoria, batería, procesador y red, siempre a un clic.");
    case OnboardingStep::accessibility:
      return QStringLiteral(
          "Para que ninguna tecla haga nada mientras limpias la pantalla, Sorvel necesita permiso de Accesibilidad. "
          "Solo lo usa en el Modo limpieza de pantalla.");
  }
  // Same fallback as title(): an empty body for an unlisted step.
  return {};
}

// Notifications wear the cloud module and accessibility the tools module. Welcome, disk access and
// menu bar all fall to tuneup through default.
Module OnboardingCardModel::world() const {
  switch (step_) {
    case OnboardingStep::notifications: return Module::cloud;
    case OnboardingStep::accessibility: return Module::tools;
    default: return Module::tuneup;
  }
}

// No caching: each call reads the centre, so a permission granted while the card is open shows on
// the next read.
bool OnboardingCardModel::granted() const {
  const PermissionCenter& centre = model_.permissions();
  switch (step_) {
    case OnboardingStep::diskAccess: return centre.fullDiskAccess();
    case OnboardingStep::notifications: return centre.notificationsGranted();
    case OnboardingStep::accessibility: return centre.accessibility();
    case OnboardingStep::welcome:
    case OnboardingStep::menuBar: return false;
  }
  return false;
}

// Example: disk access not yet granted on a system where the centre cannot open that settings page
// gives no primary button at all. Once granted, the button becomes "Continuar" and advances.
std::optional<OnboardingButton> OnboardingCardModel::primary() const {
  const bool ok = granted();
  const PermissionCenter& centre = model_.permissions();
  switch (step_) {
    case OnboardingStep::welcome: return OnboardingButton{QStringLiteral("Empezar"), OnboardingAction::advance};
    case OnboardingStep::diskAccess:
      if (ok) return OnboardingButton{QStringLiteral("Continuar"), OnboardingAction::advance};
      if (!centre.opensFullDiskAccess()) return std::nullopt;
      return OnboardingButton{QStringLiteral("Abrir Ajustes del Sistema"), OnboardingAction::openFullDiskAccess};
    case OnboardingStep::notifications:
      // With no notification service there is nothing to ask: the button
      // only takes the user on, and alone it only closes the card.
      if (centre.notifications() == NotificationStatus::unavailable)
        return OnboardingButton{single_ ? QStringLiteral("Entendido") : QStringLiteral("Continuar"),
                                OnboardingAction::advance};
      // A user who said no is not asked again: the system would not show its prompt.
      if (ok || centre.notifications() == NotificationStatus::denied)
        return OnboardingButton{QStringLiteral("Continuar"), OnboardingAction::advance};
      // Reached only when notifications exist, are not granted and were not denied, so the system
      // prompt can still appear.
      return OnboardingButton{QStringLiteral("Permitir avisos"), OnboardingAction::requestNotifications};
    case OnboardingStep::menuBar:
      return OnboardingButton{single_ ? QStringLiteral("Listo") : QStringLiteral("Empezar a usar Sorvel"),
                              OnboardingAction::advance};
    case OnboardingStep::accessibility:
      // With accessibility already granted, the main button skips the prompt and starts cleaning
      // with the keyboard locked.
      if (ok) return OnboardingButton{QStringLiteral("Empezar a limpiar"), OnboardingAction::cleanScreenLocked};
      if (!centre.asksAccessibility()) return std::nullopt;
      return OnboardingButton{QStringLiteral("Abrir Ajustes del Sistema"), OnboardingAction::requestAccessibility};
  }
  // Fallback for a step outside the listed cases: a plain advance.
  return OnboardingButton{QStringLiteral("Continuar"), OnboardingAction::advance};
}

// Any granted card loses its secondary link, so "Ahora no" disappears once a permission is given.
std::optional<OnboardingButton> OnboardingCardModel::secondary() const {
  if (granted()) return std::nullopt;
  switch (step_) {
    case OnboardingStep::notifications:
      // "Ahora no" would promise a later that never comes.
      if (model_.permissions().notifications() == NotificationStatus::unavailable) return std::nullopt;
      return OnboardingButton{QStringLiteral("Ahora no"), OnboardingAction::advance};
    case OnboardingStep::diskAccess: return OnboardingButton{QStringLiteral("Ahora no"), OnboardingAction::advance};
    case OnboardingStep::accessibility:
      // Lets the user clean without the permission; the keyboard stays usable.
      return OnboardingButton{QStringLiteral("Limpiar sin bloquear el teclado"), OnboardingAction::cleanScreenUnlocked};
    case OnboardingStep::welcome:
    case OnboardingStep::menuBar: return std::nullopt;
  }
  return std::nullopt;
}

// Disk access and accessibility share a two-state chip. Notifications tell four states apart.
std::optional<OnboardingChip> OnboardingCardModel::chip() const {
  const bool ok = granted();
  switch (step_) {
    case OnboardingStep::diskAccess:
    case OnboardingStep::accessibility:
      return OnboardingChip{ok, ok ? QStringLiteral("Concedido") : QStringLiteral("Aún no concedido")};
    case OnboardingStep::notifications:
      // The grant is checked first, then denied before unavailable, so a granted centre always
      // shows "Permitidos" whatever the status reports.
      if (ok) return OnboardingChip{true, QStringLiteral("Permitidos")};
      if (model_.permissions().notifications() == NotificationStatus::denied)
        return OnboardingChip{false, QStringLiteral("Desactivados en Ajustes")};
      if (model_.permissions().notifications() == NotificationStatus::unavailable)
        return OnboardingChip{false, QStringLiteral("Este escritorio no muestra avisos")};
      return OnboardingChip{false, QStringLiteral("Aún no permitidos")};
    case OnboardingStep::welcome:
    case OnboardingStep::menuBar: return std::nullopt;
  }
  return std::nullopt;
}

// Built once in a static; the symbol strings are names passed to the widget, not text.
const std::array<OnboardingPromise, 3>& OnboardingCardModel::promises() {
  static const std::array<OnboardingPromise, 3> list{{
      {QStringLiteral("lock.shield"), QStringLiteral("Todo ocurre en tu Mac")},
      {QStringLiteral("arrow.uturn.backward"), QStringLiteral("Siempre revisas antes")},
      {QStringLiteral("hand.raised"), QStringLiteral("Sin datos fuera")},
  }};
  return list;
}

void OnboardingCardModel::perform(OnboardingAction action) {
  PermissionCenter& centre = model_.permissions();
  switch (action) {
    // single_ is passed on so AppModel can decide whether another card follows.
    case OnboardingAction::advance: model_.advanceOnboarding(single_); return;
    case OnboardingAction::openFullDiskAccess: centre.openFullDiskAccess(); return;
    case OnboardingAction::requestNotifications: centre.requestNotifications(); return;
    case OnboardingAction::requestAccessibility: centre.requestAccessibility(); return;
    case OnboardingAction::cleanScreenLocked:
    case OnboardingAction::cleanScreenUnlocked: {
      // The card goes first, so the black screen never has it on top. This
      // object may go with it: keep what the call needs.
      const ScreenCleaning start = screenCleaning_;
      // close() clears AppModel's onboarding, which may destroy this card, so only the local copy
      // is used after it.
      close();
      // An empty callback starts nothing; the flag is true only for the locked action.
      if (start) start(action == OnboardingAction::cleanScreenLocked);
      return;
    }
  }
}

void OnboardingCardModel::close() {
  // Clears only when a card is showing, so a second close does nothing.
  if (model_.onboarding()) model_.setOnboarding(std::nullopt);
}

bool OnboardingCardModel::menuBarEnabled() const { return model_.settings().menuBarEnabled(); }

// Written through the settings key that menuBarEnabled() reads back.
void OnboardingCardModel::setMenuBarEnabled(bool on) { model_.settings().set(SettingsKey::menuBarEnabled, on); }

bool OnboardingCardModel::openAtLogin() const { return model_.permissions().openAtLogin(); }

// Every call overwrites the message with the centre's answer, so a call that returns no message
// clears an earlier refusal.
void OnboardingCardModel::setOpenAtLogin(bool on) { loginMessage_ = model_.permissions().setOpenAtLogin(on); }

}  // namespace sorvel::kit
