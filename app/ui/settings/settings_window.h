#pragma once
// The settings window: a tab header ("General", "Permisos") over the page
// of the tab the app model holds, the window titled after that tab. Each
// page is 520 wide and as tall as its content, rounded up to a whole pixel,
// at most 640; taller content scrolls. The window takes its page's height
// and follows it when the content grows or shrinks.
//
// General: "Limpieza" with "Preguntar antes de limpiar" and "Sonidos al
// terminar", "Barra de menús" with "Mostrar Sorvel en la barra de menús";
// each switch writes its setting at once (all on while the keys are absent).
// Where the desktop has no tray, a line under the menu-bar switch says the
// widget cannot appear (asked again each time the window shows).
// Permisos: full disk access and notifications as the permission centre
// sees them, and opening at login; the centre is asked again whenever the
// page comes on screen and whenever the application becomes active.
//
// The window follows the system appearance (the application's palette),
// unlike the main window, which is dark by design.
//
// It is a window of its own: a dialog of `parent`'s when given (the main
// window's, which the window system then keeps it with). It takes its
// content's size before it shows, whatever changed while it was hidden, so
// that the window system places it at the size it will have. Shown, it
// grows and shrinks from its top (another tab, a line that comes or goes),
// moved up as little as it takes to stay whole in its screen's room for
// windows. Ctrl+W and
// Escape close it, as they close a desktop's preferences window.
//
// The application gives the window its no-initial-focus behaviour and its
// place.
#include <QWidget>
#include <array>
#include <utility>
#include <vector>

#include "kit/settings/settings_page.h"
#include "kit/shell/app_model.h"
#include "ui/design/kit_type.h"
#include "ui/design/scrolling.h"
#include "ui/settings/form_ink.h"

class QLabel;

namespace sorvel::settings {

class SwitchRow;

// One tab of the header: the tab's glyph over its title.
class SettingsTabButton;

class SettingsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsWindow(kit::AppModel& model, QWidget* parent = nullptr);

  static constexpr int pageWidth = 520;
  static constexpr int pageMax = 640;
  static constexpr int headerHeight = 68;

  design::FittingColumn* page(kit::SettingsTab tab) const { return pages_[static_cast<size_t>(tab)]; }
  // The switch of a general setting ("confirmClean", "sounds",
  // "menuBarEnabled") or "Abrir Sorvel al iniciar sesión" (the login key,
  // see below).
  SwitchRow* settingSwitch(const QString& key) const;
  static inline const QString loginSwitchKey = QStringLiteral("openAtLogin");
  // The line under the menu-bar switch; hidden while the desktop has a tray.
  QLabel* trayNote() const { return trayNote_; }

  // Reads again what the page shows that may have changed while the window
  // was hidden, and takes the page's size now (showing the window does it
  // too).
  void fitToContent();
  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // A label drawn at one level of the form's ink.
  struct InkedLabel {
    QLabel* label;
    design::KitType type;
    QColor FormInk::*level;
  };

  QWidget* buildGeneral();
  QWidget* buildPermissions();
  QLabel* formLabel(const QString& text, design::KitType type, QColor FormInk::*level, QWidget* parent);
  // A section of the grouped form: an optional header, its rows on the
  // form's surface with rules between them, an optional footer (always made
  // when `footerLabel` asks for it, to be filled later).
  QWidget* section(const QString& header, const std::vector<QWidget*>& rows, const QString& footer,
                   QWidget* parent, QLabel** footerLabel = nullptr);
  // A row with a name on the left and a value on the right.
  QWidget* valueRow(const QString& name, QLabel*& value);
  void showValue(QLabel* label, const kit::settings_page::PermissionValue& value);
  // Draws everything again in the ink of the palette now in force.
  void followAppearance();
  void tabChanged();
  void fitWindow();
  void readPermissions();
  void readSettings();
  void readTray();

  kit::AppModel& model_;
  std::array<SettingsTabButton*, 2> tabs_{};
  std::array<design::FittingColumn*, 2> pages_{};
  std::vector<std::pair<QString, SwitchRow*>> switches_;
  std::vector<InkedLabel> labels_;
  QLabel* diskValue_ = nullptr;
  QLabel* noticesValue_ = nullptr;
  QLabel* trayNote_ = nullptr;
};

}  // namespace sorvel::settings
