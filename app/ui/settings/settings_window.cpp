/*
 * Builds the settings window over the app model: a header of checkable tab buttons above two
 * fitting-column pages, General and Permisos, both made once in the constructor and stacked in one
 * column. A tab click only writes the model's tab; the model's signal then runs tabChanged, which
 * checks the button, shows that page alone, refreshes permissions when visible and refits. General
 * switches write through the model's settings and are read back on its changed signal, while the
 * login switch goes through the permission centre. Labels and switches are recorded in labels_ and
 * switches_ so a palette change can restyle them, and fitToContent runs before each showing so the
 * window opens at its final size.
 */
#include "ui/settings/settings_window.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "kit/core/permission_center.h"
#include "kit/core/settings.h"
#include "kit/settings/settings_page.h"
#include "ui/design/controls.h"
#include "ui/design/drawing.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/scrolling.h"
#include "ui/design/window_size.h"
#include "ui/settings/switch_row.h"

namespace sorvel::settings {

using kit::SettingsTab;

// ---- Tab header ----------------------------------------------------------------

class SettingsTabButton : public design::KitButton {
 public:
  // Auto-exclusive checkable buttons sharing the header as parent keep exactly one tab checked;
  // tabChanged does the checking from the model's tab.
  SettingsTabButton(SettingsTab tab, QWidget* parent) : KitButton(parent), tab_(tab) {
    setText(kit::settings_tab::title(tab));
    setCheckable(true);
    setAutoExclusive(true);
    // Tab focus only, so clicking a tab leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(84, 52);
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::PageTab; }
  // Screen readers hear "Seleccionado" on the checked tab and no value on the others.
  QString accessibleValue() const override { return isChecked() ? QStringLiteral("Seleccionado") : QString(); }
  design::FocusRing focusRing() const override {
    // The ring follows the same inset box and radius as the highlight, so it outlines what the
    // user sees.
    return {box(), boxRadius, FormInk::of(palette()).strokeStrong};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const FormInk form = FormInk::of(palette());
    // Checked wins over hover; an unchecked tab not under the pointer gets no fill at all.
    if (isChecked() || hovering())
      p.fillPath(design::continuousRect(box(), boxRadius), isChecked() ? form.surfaceSelected : form.surfaceHover);
    const QColor ink = isChecked() ? form.textPrimary : form.textSecondary;
    // Glyph in the band from y 8 to 28, title baseline at 34 plus its ascent; the title is
    // centred, so in the 84 px button a 40 px title starts at x 22.
    design::paintGlyph(p, QRectF(0, 8, width(), 20), kit::settings_tab::icon(tab_), 18, QFont::Medium, ink);
    const design::KitText title(text(), design::KitType::meta);
    p.setPen(ink);
    title.draw(p, QPointF((width() - title.width()) / 2, 34 + title.ascent()));
  }

 private:
  static constexpr double boxRadius = 10;
  // Inset 2 px on every side: the 84 by 52 button gives an 80 by 48 box at (2, 2).
  QRectF box() const { return QRectF(rect()).adjusted(2, 2, -2, -2); }
  SettingsTab tab_;
};

// ---- Form parts ----------------------------------------------------------------

namespace {

// Shared by the fill and the inner stroke so both follow the same corners.
constexpr double sectionRadius = 10;

// A section's card: the form's surface with its stroke inside the edge.
class FormSection : public QWidget {
 public:
  explicit FormSection(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const FormInk ink = FormInk::of(palette());
    p.fillPath(design::continuousRect(QRectF(rect()), sectionRadius), ink.surface);
    // The stroke is drawn inside the edge after the fill, so the 1 px line isn't clipped by the
    // widget's bounds.
    design::strokeInside(p, QRectF(rect()), sectionRadius, ink.stroke, 1);
  }
};

// The 1 px rule between a section's rows.
class FormRule : public QWidget {
 public:
  explicit FormRule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), FormInk::of(palette()).stroke); }
};

// A form's push button: the label in a capsule, brighter under the pointer.
class FormButton : public design::KitButton {
 public:
  FormButton(const QString& label, QWidget* parent) : KitButton(parent) { setText(label); }
  QSize sizeHint() const override {
    const design::KitText label(text(), design::KitType::label);
    // Label width plus 12 px on each side, rounded up: a 100.3 px label asks for 125 by 28.
    return {static_cast<int>(std::ceil(label.width() + 2 * padding)), static_cast<int>(capsuleHeight)};
  }
  design::FocusRing focusRing() const override {
    return {shape(), capsuleHeight / 2, FormInk::of(palette()).strokeStrong};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const FormInk ink = FormInk::of(palette());
    const QRectF shape = this->shape();
    // Pressed is checked before hover, so a held button shows the selected surface even under the
    // pointer.
    p.fillPath(design::capsule(shape), isDown() ? ink.surfaceSelected : hovering() ? ink.surfaceHover : ink.surface);
    design::strokeInside(p, shape, shape.height() / 2, ink.stroke, 1);
    const design::KitText label(text(), design::KitType::label);
    p.setPen(hovering() ? ink.textPrimary : ink.textSecondary);
    // The label is centred in the capsule, not the widget: top plus half of what the 28 px capsule
    // leaves, plus the ascent.
    label.draw(p, QPointF((width() - label.width()) / 2,
                          shape.top() + (capsuleHeight - label.height()) / 2 + label.ascent()));
  }

 private:
  static constexpr double capsuleHeight = 28;
  static constexpr double padding = 12;
  // The capsule stays 28 high and is centred in whatever height the layout gives: in a 44 px row
  // its top is at 8.
  QRectF shape() const { return {0, (height() - capsuleHeight) / 2, double(width()), capsuleHeight}; }
};

// Returns a parentless widget whose layout is a QVBoxLayout; the page builders static_cast
// content->layout() to that type and rely on it.
QWidget* pageContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(18);
  return content;
}

}  // namespace

// Recording the label with its type and ink level lets followAppearance restyle it when the
// palette changes.
QLabel* SettingsWindow::formLabel(const QString& text, design::KitType type, QColor FormInk::*level, QWidget* parent) {
  auto* label = design::kitLabel(text, type, (FormInk::of(palette()).*level), parent);
  labels_.push_back({label, type, level});
  return label;
}

QWidget* SettingsWindow::section(const QString& header, const std::vector<QWidget*>& rows, const QString& footer,
                                 QWidget* parent, QLabel** footerLabel) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // An empty header makes no label, so the section starts with its surface.
  if (!header.isEmpty()) {
    auto* title = formLabel(header, design::KitType::label, &FormInk::textSecondary, box);
    title->setContentsMargins(12, 0, 0, 0);
    column->addWidget(title);
  }
  auto* surface = new FormSection(box);
  auto* inner = new QVBoxLayout(surface);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rules go only between rows: three rows get two rules, and one row gets none.
    if (i > 0) inner->addWidget(new FormRule(surface));
    // Rows made without a parent are moved onto the surface here.
    rows[i]->setParent(surface);
    inner->addWidget(rows[i]);
  }
  column->addWidget(surface);
  // A footer is made for non-empty text, or empty when the caller wants the label back to fill
  // later, as the tray note is.
  if (!footer.isEmpty() || footerLabel) {
    auto* note = formLabel(footer, design::KitType::meta, &FormInk::textTertiary, box);
    note->setWordWrap(true);
    note->setContentsMargins(12, 0, 12, 0);
    column->addWidget(note);
    if (footerLabel) *footerLabel = note;
  }
  return box;
}

QWidget* SettingsWindow::valueRow(const QString& name, QLabel*& value) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 12, 12, 12);
  // Stretch factor 1 on the name pushes the value to the right edge.
  line->addWidget(formLabel(name, design::KitType::label, &FormInk::textPrimary, row), 1);
  // The value label is not recorded in labels_; its colour comes from showValue, which
  // followAppearance reaches through readPermissions.
  value = design::kitLabel(QString(), design::KitType::label, FormInk::of(palette()).textSecondary, row);
  line->addWidget(value);
  return row;
}

void SettingsWindow::showValue(QLabel* label, const kit::settings_page::PermissionValue& value) {
  label->setText(value.text);
  const FormInk ink = FormInk::of(palette());
  QPalette pal = label->palette();
  // Granted values take the granted ink; every other value stays secondary.
  pal.setColor(QPalette::WindowText, value.granted ? ink.granted : ink.textSecondary);
  label->setPalette(pal);
}

// ---- Window --------------------------------------------------------------------

SettingsWindow::SettingsWindow(kit::AppModel& model, QWidget* parent)
    : QWidget(parent, Qt::Dialog), model_(model) {
  setObjectName(QStringLiteral("settings"));
  auto* closeWindow = new QAction(this);
  closeWindow->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
  // Window context makes Ctrl+W and Escape work wherever the focus is inside this window.
  closeWindow->setShortcutContext(Qt::WindowShortcut);
  connect(closeWindow, &QAction::triggered, this, &QWidget::close);
  addAction(closeWindow);
  // The background is the palette's window colour: the window follows the
  // system appearance (see form_ink.h).
  setAutoFillBackground(true);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  header->setFixedHeight(headerHeight);
  auto* tabRow = new QHBoxLayout(header);
  tabRow->setContentsMargins(0, 8, 0, 8);
  tabRow->setSpacing(4);
  tabRow->addStretch();
  for (SettingsTab tab : kit::settings_tab::allCases) {
    auto* button = new SettingsTabButton(tab, header);
    // tabs_ and pages_ are indexed by the tab's enum value.
    tabs_[static_cast<size_t>(tab)] = button;
    tabRow->addWidget(button);
    // A click changes no page here: it sets the model, whose settingsTabChanged signal runs
    // tabChanged.
    connect(button, &QAbstractButton::clicked, this, [this, tab] { model_.setSettingsTab(tab); });
  }
  tabRow->addStretch();
  column->addWidget(header);

  pages_[static_cast<size_t>(SettingsTab::general)] =
      new design::FittingColumn(buildGeneral(), Qt::ScrollBarAsNeeded, this);
  pages_[static_cast<size_t>(SettingsTab::permissions)] =
      new design::FittingColumn(buildPermissions(), Qt::ScrollBarAsNeeded, this);
  for (design::FittingColumn* page : pages_) {
    page->setFixedWidth(pageWidth);
    page->setMost(pageMax);
    // Both pages sit in the same column; tabChanged hides all but the current one.
    column->addWidget(page);
    // Either page's height change refits the window, though fitWindow measures only the current
    // page.
    connect(page, &design::FittingColumn::heightChanged, this, &SettingsWindow::fitWindow);
  }

  connect(&model_, &kit::AppModel::settingsTabChanged, this, &SettingsWindow::tabChanged);
  connect(&model_.settings(), &kit::Settings::changed, this, &SettingsWindow::readSettings);
  kit::PermissionCenter& centre = model_.permissions();
  for (auto signal : {&kit::PermissionCenter::fullDiskAccessChanged, &kit::PermissionCenter::notificationsChanged,
                      &kit::PermissionCenter::openAtLoginChanged})
    connect(&centre, signal, this, &SettingsWindow::readPermissions);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // On reactivation the centre is asked again only while the permissions page shows, since the
    // user may have changed a permission elsewhere meanwhile.
    if (state == Qt::ApplicationActive && page(SettingsTab::permissions)->isVisible()) model_.permissions().refresh();
  });
  // readPermissions needs the value labels and login switch that buildPermissions made above;
  // tabChanged goes last because it refits using the page content these reads filled.
  readSettings();
  readPermissions();
  readTray();
  tabChanged();
}

SwitchRow* SettingsWindow::settingSwitch(const QString& key) const {
  // A linear search over the few switches; an unknown key gives nullptr.
  for (const auto& [name, row] : switches_)
    if (name == key) return row;
  return nullptr;
}

QWidget* SettingsWindow::buildGeneral() {
  QWidget* content = pageContent();
  auto* column = static_cast<QVBoxLayout*>(content->layout());
  auto makeSwitch = [this](const QString& key, const QString& label) {
    auto* row = new SwitchRow(label, design::WorldPalette::tuneup);
    row->setInk(FormInk::of(palette()));
    switches_.emplace_back(key, row);
    // The key is captured by value, and each toggle writes its setting at once.
    connect(row, &QAbstractButton::toggled, this, [this, key](bool on) { model_.settings().set(key, on); });
    return row;
  };
  using namespace kit::SettingsKey;
  column->addWidget(section(QStringLiteral("Limpieza"),
                            {makeSwitch(confirmClean, QStringLiteral("Preguntar antes de limpiar")),
                             makeSwitch(sounds, QStringLiteral("Sonidos al terminar"))},
                            {}, content));
  column->addWidget(section(QStringLiteral("Barra de menús"),
                            {makeSwitch(menuBarEnabled, QStringLiteral("Mostrar Sorvel en la barra de menús"))}, {},
                            content, &trayNote_));
  column->addStretch();
  return content;
}

QWidget* SettingsWindow::buildPermissions() {
  QWidget* content = pageContent();
  auto* column = static_cast<QVBoxLayout*>(content->layout());

  std::vector<QWidget*> diskRows{valueRow(QStringLiteral("Acceso total al disco"), diskValue_)};
  // The settings button only where the system has that page.
  if (model_.permissions().opensFullDiskAccess()) {
    auto* openRow = new QWidget;
    auto* openLine = new QHBoxLayout(openRow);
    openLine->setContentsMargins(4, 8, 12, 8);
    auto* open = new FormButton(QStringLiteral("Abrir Privacidad y seguridad…"), openRow);
    openLine->addWidget(open);
    openLine->addStretch();
    connect(open, &QAbstractButton::clicked, this, [this] { model_.permissions().openFullDiskAccess(); });
    diskRows.push_back(openRow);
  }
  column->addWidget(section({}, diskRows,
                            QStringLiteral("Sorvel lo necesita para vaciar la Papelera y ver algunas cachés "
                                           "protegidas. Puedes quitarlo cuando quieras en Ajustes del Sistema."),
                            content));

  QWidget* notices = valueRow(QStringLiteral("Avisos"), noticesValue_);
  auto* login = new SwitchRow(QStringLiteral("Abrir Sorvel al iniciar sesión"), design::WorldPalette::tuneup);
  login->setInk(FormInk::of(palette()));
  switches_.emplace_back(loginSwitchKey, login);
  connect(login, &QAbstractButton::toggled, this, [this, login](bool on) {
    // A refusal is not shown here; the centre has refreshed, and the switch
    // shows what the system really did, also when nothing changed.
    model_.permissions().setOpenAtLogin(on);
    // The switch is set back to what the centre reports after the request, so it matches the
    // system's actual state.
    login->setOn(model_.permissions().openAtLogin());
  });
  column->addWidget(section({}, {notices, login}, {}, content));
  column->addStretch();
  return content;
}

void SettingsWindow::readSettings() {
  const kit::Settings& settings = model_.settings();
  // The login switch is skipped because its state comes from the permission centre, not the
  // settings; other keys read as on when absent.
  for (const auto& [key, row] : switches_)
    if (key != loginSwitchKey) row->setOn(settings.flag(key, true));
}

void SettingsWindow::readTray() {
  const std::optional<QString> note = kit::settings_page::menuBarNote(model_.trayAvailable());
  trayNote_->setText(note.value_or(QString()));
  // The note is shown only when menuBarNote returns a value.
  trayNote_->setVisible(note.has_value());
}

void SettingsWindow::readPermissions() {
  const kit::PermissionCenter& centre = model_.permissions();
  showValue(diskValue_, kit::settings_page::fullDiskAccess(centre.fullDiskAccess()));
  showValue(noticesValue_, kit::settings_page::notifications(centre.notifications()));
  settingSwitch(loginSwitchKey)->setOn(centre.openAtLogin());
}

void SettingsWindow::tabChanged() {
  const SettingsTab current = model_.settingsTab();
  setWindowTitle(kit::settings_tab::title(current));
  tabs_[static_cast<size_t>(current)]->setChecked(true);
  for (SettingsTab tab : kit::settings_tab::allCases) page(tab)->setVisible(tab == current);
  // Only when visible: a hidden window gets its refresh from showEvent when it next shows.
  if (current == SettingsTab::permissions && isVisible()) model_.permissions().refresh();
  fitWindow();
}

void SettingsWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The application's palette change is how the window follows the system appearance.
  if (event->type() == QEvent::PaletteChange) followAppearance();
}

void SettingsWindow::followAppearance() {
  const FormInk ink = FormInk::of(palette());
  for (const InkedLabel& inked : labels_) design::styleLabel(inked.label, inked.type, ink.*inked.level);
  for (const auto& [key, row] : switches_) row->setInk(ink);
  // Guards the case where the palette changes before the permission labels exist.
  if (diskValue_) readPermissions();
  update();
}

void SettingsWindow::fitToContent() {
  // Read first because the tray note showing or hiding changes the General page's height.
  readTray();
  // The fonts and margins the page is measured with are the polished ones.
  ensurePolished();
  // A row shown or hidden meanwhile reaches the page's own layout only
  // through the layouts of the widgets between them, each of which does it
  // when it is next laid out: done here, the innermost first.
  for (design::FittingColumn* page : pages_) {
    QList<QWidget*> inside = page->widget()->findChildren<QWidget*>();
    inside.prepend(page->widget());
    // With the page's widget prepended, walking from the end reaches it last, after the widgets
    // inside it.
    for (auto it = inside.crbegin(); it != inside.crend(); ++it)
      if (QLayout* layout = (*it)->layout()) layout->activate();
    // Remeasured only once every layout inside is current, so the height counts rows shown or
    // hidden while hidden.
    page->remeasure();
  }
  fitWindow();
}

void SettingsWindow::setVisible(bool visible) {
  // Only on the hidden-to-shown step, and before QWidget::setVisible, so the window system first
  // sees the final size.
  if (visible && !isVisible()) fitToContent();
  QWidget::setVisible(visible);
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, not the application, so it asks nothing of
  // the permission centre.
  if (!event->spontaneous() && model_.settingsTab() == SettingsTab::permissions) model_.permissions().refresh();
}

void SettingsWindow::fitWindow() {
  const design::FittingColumn* shown = page(model_.settingsTab());
  // Header plus the page's frame height, or its size hint's height when the fit has none: a 400 px
  // page gives a 468 px window.
  const QSize size(pageWidth, headerHeight + shown->fit().frameHeight().value_or(shown->sizeHint().height()));
  // Hidden or already the right size, fixing the size is enough; the window system places a hidden
  // window when it shows.
  if (!isVisible() || size == this->size()) {
    setFixedSize(size);
    return;
  }
  // Shown, it keeps its top where it is (the tabs stay under the pointer),
  // moved as little as it takes to stay whole in its screen's room for
  // windows; one request to the window system for both.
  const QRect frame = frameGeometry();
  // The frame grows by the client's change: a 540 by 520 frame around 520 by 500 that becomes 520
  // by 600 grows to 540 by 620.
  const QSize grown = frame.size() + (size - this->size());
  const QPoint at =
      design::wholeInside(QRect(frame.topLeft(), grown), screen() ? screen()->availableGeometry() : QRect());
  setMinimumSize(size.boundedTo(this->size()));
  // Limits are loosened to span the old and new sizes so setGeometry isn't clamped by the old
  // fixed size; setFixedSize then pins the new one.
  setMaximumSize(size.expandedTo(this->size()));
  // wholeInside places the frame; the offset between client and frame corners turns that into the
  // client position setGeometry takes.
  setGeometry(QRect(at + (geometry().topLeft() - frame.topLeft()), size));
  setFixedSize(size);
}

}  // namespace sorvel::settings

#include "moc_settings_window.cpp"
