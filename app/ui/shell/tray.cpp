/*
 * Shows the tray icon, its context menu and the panel that a click on the icon opens or closes.
 * The tray keeps the icon in step with the menu-bar setting and with whether the platform has a
 * tray: `sync` runs once at construction and again on each change of that one key. The panel is
 * built on the first toggle and reused after that. The panel hides itself when it stops being the
 * active window and records when it did so. The click on the icon that took the focus away then
 * arrives just afterwards, and `togglePanel` reads that record to close the panel rather than open
 * it again.
 */
#include "ui/shell/tray.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "kit/core/kit_clock.h"
#include "kit/core/settings.h"
#include "ui/design/controls.h"
#include "ui/design/drawing.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/tokens.h"
#include "ui/design/window_size.h"
#include "ui/shell/commands.h"

namespace sorvel::shell {

// With a content factory, the panel passes itself in as the parent, gives the returned widget its
// whole rect and skips its own layout and links; `paintEvent` then draws nothing.
TrayPanel::TrayPanel(std::function<void()> openMain, std::function<void()> openSettings, PanelContent content,
                     QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("Sorvel"));
  // Leaves the corners outside the rounded shape drawn in `paintEvent` clear.
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(panelSize);
  if (content) {
    content_ = content(this);
    content_->setGeometry(rect());
    return;
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  // The widget's popover takes this place when it is built.
  auto* title = new QLabel(QStringLiteral("Sorvel"), this);
  design::styleLabel(title, design::KitType::headline, design::Ink::textPrimary);
  column->addWidget(title);
  column->addStretch();
  auto* row = new QHBoxLayout;
  auto* open = new design::LinkButton(QStringLiteral("Abrir Sorvel"), this);
  auto* settings = new design::LinkButton(QStringLiteral("Ajustes"), this);
  settings->setToolTip(QStringLiteral("Ajustes"));
  row->addWidget(open);
  row->addStretch();
  row->addWidget(settings);
  column->addLayout(row);
  // Each link hides the panel before calling its callback, and only calls it if it is set, so
  // empty callbacks are allowed.
  connect(open, &QAbstractButton::clicked, this, [this, openMain] {
    hide();
    if (openMain) openMain();
  });
  connect(settings, &QAbstractButton::clicked, this, [this, openSettings] {
    hide();
    if (openSettings) openSettings();
  });
}

namespace {
// A click on the tray icon reaches the application after the panel lost the
// focus to it; within this time the click is the one that closed the panel.
constexpr double refocusWindow = 0.4;

double monotonicSeconds() { return kit::kitClock().monotonicSeconds(); }
}  // namespace

// The panel closes only on a change from active to inactive while it is visible. The first
// activation after it is shown only sets `wasActive_`, which makes the panel ready to close later.
void TrayPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    const bool active = isActiveWindow();
    if (wasActive_ && !active && isVisible() && !hiding_) {
      closedByFocusAt_ = monotonicSeconds();
      hide();
    }
    wasActive_ = active;
  }
  QWidget::changeEvent(event);
}

void TrayPanel::setVisible(bool visible) {
  // `hiding_` is true only while a hide is running, so a loss of focus caused by that hide does
  // not count as a click outside.
  hiding_ = !visible;
  QWidget::setVisible(visible);
  hiding_ = false;
}

bool TrayPanel::justClosedByFocus() const {
  // If focus closed the panel at 10.00 s, a click at 10.25 s gives 0.25 < 0.4, so the panel stays
  // shut; a click at 10.50 s opens it. If focus never closed it, the result is false.
  return closedByFocusAt_ && monotonicSeconds() - *closedByFocusAt_ < refocusWindow;
}

void TrayPanel::paintEvent(QPaintEvent*) {
  if (content_) return;  // the content paints the whole panel
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moves the edges in by half a pixel so the 1-pixel stroke lies on pixel centres.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.fillPath(design::continuousRect(r, 18), design::Ink::canvasTop);
  design::strokeInside(p, r, 18, design::Ink::stroke, 1);
}

Tray::Tray(kit::Settings& settings, ShellCommands& commands, std::function<void()> openMain,
           std::function<void()> openSettings, std::shared_ptr<TrayPlatform> platform, PanelContent content,
           QObject* parent)
    : QObject(parent),
      settings_(settings),
      commands_(commands),
      openMain_(std::move(openMain)),
      openSettings_(std::move(openSettings)),
      platform_(platform ? std::move(platform) : std::make_shared<TrayPlatform>()),
      content_(std::move(content)) {
  // The menu is built once, and the tray owns it; the icon only borrows it through
  // `setContextMenu`.
  QAction* open = menu_.addAction(QStringLiteral("Abrir Sorvel"));
  connect(open, &QAction::triggered, this, [this] {
    if (openMain_) openMain_();
  });
  menu_.addSeparator();
  menu_.addAction(commands_.analyze());
  menu_.addAction(commands_.clean());
  menu_.addAction(commands_.stop());
  menu_.addSeparator();
  menu_.addAction(commands_.settings());
  menu_.addAction(commands_.permissions());
  menu_.addSeparator();
  menu_.addAction(commands_.quit());
  connect(&settings_, &kit::Settings::changed, this, [this](const QString& key) {
    // Only the menu-bar key runs `sync`; other settings are ignored.
    if (key == kit::SettingsKey::menuBarEnabled) sync();
  });
  sync();
}

Tray::~Tray() {
  // The panel has no parent, so the tray deletes it; the `QPointer` is null if the panel is
  // already gone.
  if (panel_) delete panel_;
}

QIcon Tray::sparkleIcon() {
  QIcon icon;
  for (int side : {16, 22, 32, 64}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Draws one pixmap for each side length, with the glyph at 80% of the side; `QIcon` picks the
    // closest size for each place the icon is shown.
    design::paintGlyph(p, QRectF(0, 0, side, side), design::KitIcon::mark(design::KitIcon::Mark::sparkle).symbol(),
                       side * 0.8, QFont::DemiBold, Qt::white);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

void Tray::sync() {
  const bool wanted = settings_.menuBarEnabled() && available();
  // The icon is created on demand and deleted when no longer wanted; the `QPointer` then becomes
  // null, so a later `sync` can create it again. The panel is only hidden, not deleted.
  if (wanted && !icon_) {
    icon_ = new QSystemTrayIcon(sparkleIcon(), this);
    icon_->setToolTip(QStringLiteral("Sorvel"));
    icon_->setContextMenu(&menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      // Only `Trigger` toggles the panel; the context menu is left to the platform.
      if (reason == QSystemTrayIcon::Trigger) togglePanel();
    });
    icon_->show();
  } else if (!wanted && icon_) {
    delete icon_;
    if (panel_) panel_->hide();
  }
}

void Tray::hide() {
  if (panel_) panel_->hide();
  if (icon_) icon_->hide();
}

void Tray::togglePanel() {
  if (!panel_) panel_ = new TrayPanel(openMain_, openSettings_, content_);
  if (panel_->isVisible() || panel_->justClosedByFocus()) {
    panel_->hide();
    return;
  }
  // Under the icon when the desktop says where it is, else under the pointer.
  QPoint at = QCursor::pos();
  if (icon_ && icon_->geometry().isValid()) at = icon_->geometry().bottomLeft();
  if (QScreen* screen = QGuiApplication::screenAt(at)) {
    // The panel is centred under the point. For example, with the icon's corner at x = 1000, the
    // panel's left edge goes to 1000 − 190 = 810; `wholeInside` then moves the panel so it fits
    // inside the screen's available area.
    const QPoint centred(at.x() - TrayPanel::panelSize.width() / 2, at.y());
    at = design::wholeInside(QRect(centred, TrayPanel::panelSize), screen->availableGeometry());
  }
  panel_->move(at);
  panel_->show();
  panel_->raise();
  // Activating the panel makes it the active window, and that is what lets a later loss of focus
  // close it.
  panel_->activateWindow();
}

}  // namespace sorvel::shell

#include "moc_tray.cpp"
