/*
 * Builds one onboarding card and the small widgets inside it: a status chip, a draggable app icon,
 * an underlined relaunch link and the step dots. The card takes all its words, buttons, chip state
 * and switch states from its OnboardingCardModel (logic_). It builds the details for its step
 * once, in the constructor, and refresh reads the model again whenever the permission centre
 * reports a change: it sets the hero mode, shows or hides the buttons, updates the chip and shows
 * or hides the instruction panel. Button clicks go back into the model through pressPrimary and
 * perform. The chip and the dots animate through AnimatedValue members, whose callbacks repaint
 * the widget.
 */
#include "ui/settings/onboarding_card.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "kit/core/settings.h"
#include "kit/shell/app_model.h"
#include "ui/design/bleed.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/drawing.h"
#include "ui/design/hero_art.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/notice_line.h"
#include "ui/design/surface.h"
#include "ui/settings/switch_row.h"

namespace sorvel::settings {

using kit::OnboardingStep;

namespace {

using design::ceilInt;
using design::withAlpha;

// Chooses the hero artwork for a step: two steps use a module picture and the rest use a topic
// picture.
design::Art artOf(OnboardingStep step) {
  using Topic = design::Art::Topic;
  switch (step) {
    case OnboardingStep::welcome: return design::Art::module(kit::Module::tuneup);
    case OnboardingStep::diskAccess: return design::Art::topic(Topic::diskAccess);
    case OnboardingStep::notifications: return design::Art::topic(Topic::notifications);
    case OnboardingStep::menuBar: return design::Art::topic(Topic::device);
    case OnboardingStep::accessibility: return design::Art::module(kit::Module::tools);
  }
  // Reached only for a value outside the listed enumerators; it falls back to the welcome artwork.
  return design::Art::module(kit::Module::tuneup);
}

// Returns -1 for a step that is empty or not in the flow. StepDots reads a negative previous index
// as having no earlier position.
int indexIn(const std::vector<OnboardingStep>& order, std::optional<OnboardingStep> step) {
  for (size_t i = 0; i < order.size(); ++i)
    if (step == order[i]) return static_cast<int>(i);
  return -1;
}

// The springs of a step change and of a chip turning granted.
const design::Animation stepSpring = design::Motion::spring(0.4, 0.8);
const design::Animation chipSpring = design::Motion::spring(0.4, 0.7);

}  // namespace

// ---- Status chip -----------------------------------------------------------------

StatusChip::StatusChip(QWidget* parent) : QWidget(parent), granted_(0, [this] { update(); }) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusChip::setChip(const kit::OnboardingChip& chip) {
  // chip_ starts with empty text, so the first real chip is found here, before the equality check
  // and the assignment replace it.
  const bool first = chip_.text.isEmpty();
  // An identical chip changes nothing: there is no relayout, no repaint and no announcement.
  if (chip == chip_) return;
  chip_ = chip;
  // The first chip, or a chip set while hidden, jumps straight to its state, so a chip that
  // appears later never plays an old transition.
  if (first || !isVisible())
    granted_.jumpTo(chip.granted ? 1 : 0);
  else
    design::animateOrJump(granted_, chip.granted ? 1 : 0, chipSpring);
  // The width depends on the text, so the layout has to ask for sizeHint again.
  updateGeometry();
  update();
  design::announceChange(this);
}

QSize StatusChip::sizeHint() const {
  const design::KitText text(chip_.text, design::KitType::label);
  // The width is 12 padding + 13.2 glyph (11 × 1.2) + 8 gap + text + 12 padding. A text 60 wide
  // gives ceil(105.2) = 106; the height is always 28.
  return {ceilInt(12 + 11 * 1.2 + 8 + text.width() + 12), 28};
}

void StatusChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The clamp is there because a spring can overshoot past 0 or 1.
  const double g = std::clamp(granted_.value(), 0.0, 1.0);
  const QRectF box = QRectF(rect());
  // As g goes from 0 to 1, the fill moves from the neutral surface to green at 16% opacity and the
  // stroke to green at 50%.
  p.fillPath(design::capsule(box), design::mix(design::Ink::surface, withAlpha(design::Palette::healthGood, 0.16), g));
  // A corner radius of half the height makes the stroke follow the capsule.
  design::strokeInside(p, box, box.height() / 2,
                       design::mix(design::Ink::stroke, withAlpha(design::Palette::healthGood, 0.5), g), 1);
  const QColor ink = design::mix(design::Ink::textSecondary, design::Palette::healthGood, g);
  const double glyph = 11 * 1.2;
  // The mark follows chip_.granted at once, while the colours follow g, so the check appears
  // before the green has finished springing in.
  const auto mark = chip_.granted ? design::KitIcon::Mark::check : design::KitIcon::Mark::lock;
  design::paintGlyph(p, QRectF(12, (height() - glyph) / 2, glyph, glyph), design::KitIcon::mark(mark).symbol(), 11,
                     QFont::Bold, ink);
  const design::KitText text(chip_.text, design::KitType::label);
  p.setPen(ink);
  // The text is centred vertically: its top sits at (height − text height) / 2, and adding the
  // ascent gives the baseline.
  text.draw(p, QPointF(12 + glyph + 8, (height() - text.height()) / 2 + text.ascent()));
}

// ---- Draggable icon --------------------------------------------------------------

DraggableAppIcon::DraggableAppIcon(QWidget* parent) : QWidget(parent) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(52, 52);
  setToolTip(kit::OnboardingCardModel::dragTip);
  setCursor(Qt::OpenHandCursor);
}

QString DraggableAppIcon::accessibleText() const { return kit::OnboardingCardModel::dragName; }

QMimeData* DraggableAppIcon::dragData() {
  auto* data = new QMimeData;
  // If the path is empty, the drag still starts but carries no URL.
  const QString program = QCoreApplication::applicationFilePath();
  if (!program.isEmpty()) data->setUrls({QUrl::fromLocalFile(program)});
  return data;
}

void DraggableAppIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QIcon icon = QApplication::windowIcon();
  // With no window icon set, the widget stays transparent.
  if (!icon.isNull()) icon.paint(&p, rect());
}

void DraggableAppIcon::mousePressEvent(QMouseEvent* event) {
  // Only a left press arms a drag. The position is recorded for every button but is used only
  // after a left press.
  pressed_ = event->button() == Qt::LeftButton;
  pressedAt_ = event->position().toPoint();
  event->accept();
}

void DraggableAppIcon::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  // Movement shorter than the platform's drag distance, measured as a Manhattan length, is treated
  // as part of a click.
  if ((event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  // The flag is cleared before exec, so one press starts at most one drag.
  pressed_ = false;
  auto* drag = new QDrag(this);
  drag->setMimeData(dragData());
  // The pixmap is 52 × 52 like the widget, so the press point used as the hot spot keeps the icon
  // under the cursor where it was grabbed.
  drag->setPixmap(QApplication::windowIcon().pixmap(52, 52));
  drag->setHotSpot(pressedAt_);
  drag->exec(Qt::CopyAction | Qt::LinkAction);
}

// ---- Underlined link -------------------------------------------------------------

UnderlinedLink::UnderlinedLink(const QString& text, QWidget* parent) : KitButton(parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
}

QSize UnderlinedLink::sizeHint() const {
  const design::KitText line(text(), design::KitType::meta);
  // The two extra pixels leave room for the underline drawn below the baseline.
  return {ceilInt(line.width()), ceilInt(line.height() + 2)};
}

void UnderlinedLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const design::KitText line(text(), design::KitType::meta);
  // Hovering or pressing raises the text from the secondary to the primary colour.
  const QColor ink = hovering() || isDown() ? design::Ink::textPrimary : design::Ink::textSecondary;
  p.setPen(ink);
  const double baseline = line.ascent();
  line.draw(p, QPointF(0, baseline));
  // The underline is 1 pixel high, 1.5 below the baseline and as wide as the text.
  p.fillRect(QRectF(0, baseline + 1.5, line.width(), 1), ink);
}

// ---- Step dots -------------------------------------------------------------------

StepDots::StepDots(int count, int current, int previous, QWidget* parent)
    : QWidget(parent), count_(count), position_(previous >= 0 ? previous : current, [this] { update(); }) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  // The size is fixed at its hint: five dots give 5 × 8 + 12 + 4 × 8 = 84, where the 12 is the
  // extra length of the one long capsule.
  setFixedSize(sizeHint());
  // The position starts at previous (or at current when previous is −1) and springs to current.
  // When the two are equal, nothing moves.
  if (previous != current) design::animateOrJump(position_, current, stepSpring);
}

// The width stays correct during a spring, because the nearness values of neighbouring dots add up
// to 1, so the total extra length is always 12.
QSize StepDots::sizeHint() const { return {count_ * 8 + 12 + (count_ - 1) * 8, 8}; }

std::vector<QRectF> StepDots::dots() const {
  std::vector<QRectF> out;
  double x = 0;
  for (int i = 0; i < count_; ++i) {
    // Nearness is 1 at the position and falls to 0 one step away. At position 1.25, dot 1 gets
    // 0.75 (width 17) and dot 2 gets 0.25 (width 11).
    const double nearness = std::max(0.0, 1.0 - std::abs(position_.value() - i));
    const double w = 8 + 12 * nearness;
    out.emplace_back(x, 0, w, 8);
    x += w + 8;
  }
  return out;
}

void StepDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  int i = 0;
  for (const QRectF& dot : dots()) {
    // The same nearness blends each capsule's colour from surfaceSelected to textPrimary, so
    // length and brightness move together.
    const double nearness = std::max(0.0, 1.0 - std::abs(position_.value() - i++));
    p.fillPath(design::capsule(dot), design::mix(design::Ink::surfaceSelected, design::Ink::textPrimary, nearness));
  }
}

// ---- Card ------------------------------------------------------------------------

OnboardingCard::OnboardingCard(kit::AppModel& model, OnboardingStep step, bool single,
                               kit::OnboardingCardModel::ScreenCleaning screenCleaning,
                               std::optional<OnboardingStep> previousStep, QWidget* parent)
    : QWidget(parent),
      model_(model),
      logic_(model, step, single, std::move(screenCleaning)),
      world_(design::world(logic_.world())) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  // The width is 560; with 32-pixel margins this leaves a 496-pixel column, which is the width
  // given to the hero frame.
  setFixedWidth(cardWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(16);
  // With SetFixedSize the card's size follows the layout's hint. The overlay centres the card
  // using that hint.
  column->setSizeConstraint(QLayout::SetFixedSize);

  heroFrame_ = new QWidget(this);
  // The frame only reserves space in the column. hero_ is not in the layout; resizeEvent centres
  // it over this frame.
  heroFrame_->setFixedSize(cardWidth - 64, 192);
  column->addWidget(heroFrame_);
  // The hero is a child of the card, not of the frame, so its size hint can go beyond the
  // 192-pixel frame without being clipped by it.
  hero_ = new design::HeroArt(artOf(step), world_, design::HeroArt::Mode::idle, 150, this);

  auto* words = new QWidget(this);
  auto* wordsColumn = new QVBoxLayout(words);
  wordsColumn->setContentsMargins(0, 0, 0, 0);
  wordsColumn->setSpacing(8);
  auto* title = design::kitLabel(logic_.title(), design::KitType::title, design::Ink::textPrimary, words);
  title->setAlignment(Qt::AlignHCenter);
  auto* body = design::kitLabel(logic_.body(), design::KitType::body, design::Ink::textSecondary, words);
  body->setAlignment(Qt::AlignHCenter);
  body->setWordWrap(true);
  body->setFixedWidth(440);
  // The height is measured once at 440 wide because the body text is set only here.
  body->setFixedHeight(body->heightForWidth(440));  // as many lines as it needs, measured once
  wordsColumn->addWidget(title, 0, Qt::AlignHCenter);
  wordsColumn->addWidget(body, 0, Qt::AlignHCenter);
  column->addWidget(words, 0, Qt::AlignHCenter);

  QWidget* details = buildDetails();
  // buildDetails returns null only for a step outside its switch; in that case the column has no
  // details row.
  if (details) column->addWidget(details, 0, Qt::AlignHCenter);

  // The pill's shadow reaches into room the buttons keep around them, which
  // the card's column does not count: the column spaces the pill itself.
  auto* buttons = new QWidget(this);
  auto* buttonsColumn = new QVBoxLayout(buttons);
  // PillButton::room() is the shadow margin; 8 more pixels on top separate the pill from the
  // details above it.
  buttonsColumn->setContentsMargins(design::PillButton::room() + QMargins(0, 8, 0, 0));
  buttonsColumn->setSpacing(8);
  primary_ = new design::PillButton(QString(), world_, buttons);
  design::addPill(buttonsColumn, primary_, Qt::AlignHCenter);
  secondary_ = new design::LinkButton(QString(), buttons);
  buttonsColumn->addWidget(secondary_, 0, Qt::AlignHCenter);
  design::addBleeding(column, buttons, design::PillButton::room(), 0, Qt::AlignHCenter);
  buttons->lower();  // under its neighbours, which keep their clicks where the room covers them
  connect(primary_, &QAbstractButton::clicked, this, &OnboardingCard::pressPrimary);
  // The link's action is read from the model at click time, so it matches whatever refresh last
  // showed.
  connect(secondary_, &QAbstractButton::clicked, this, [this] {
    if (const auto link = logic_.secondary()) perform(link->action);
  });

  if (!single) {
    const std::vector<OnboardingStep> order = model_.onboardingFlow();
    // A previousStep that is empty or not in the flow gives −1, so the dots start at the current
    // step without springing.
    dots_ = new StepDots(static_cast<int>(order.size()), indexIn(order, step), indexIn(order, previousStep), this);
    column->addWidget(dots_, 0, Qt::AlignHCenter);
  }

  // The stagger indexes are fixed, so without details the buttons still wait for slot 3.
  design::staggerIn(title, 0);
  design::staggerIn(body, 1);
  if (details) design::staggerIn(details, 2);
  design::staggerIn(buttons, 3);

  kit::PermissionCenter& centre = model_.permissions();
  // Each of the four permission signals runs the same full refresh, whichever permission actually
  // changed.
  for (auto signal : {&kit::PermissionCenter::fullDiskAccessChanged, &kit::PermissionCenter::notificationsChanged,
                      &kit::PermissionCenter::openAtLoginChanged, &kit::PermissionCenter::accessibilityChanged})
    connect(&centre, signal, this, &OnboardingCard::refresh);
  // Until this first refresh, both buttons have empty labels and the chip has no state.
  refresh();
}

QWidget* OnboardingCard::buildDetails() {
  switch (logic_.step()) {
    case OnboardingStep::welcome: return buildPromises();
    case OnboardingStep::diskAccess: return buildDiskAccess();
    case OnboardingStep::menuBar: return buildMenuBar();
    case OnboardingStep::notifications:
    // Setting chip_ here is what lets refresh update the chip on these two steps.
    case OnboardingStep::accessibility: chip_ = new StatusChip(this); return chip_;
  }
  return nullptr;
}

QWidget* OnboardingCard::buildPromises() {
  auto* row = new QWidget(this);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(24);
  std::vector<QWidget*> items;
  // The width starts at 120 and grows to the widest text's hint. Texts of 96, 131 and 110 make
  // every column 131 wide.
  int width = promiseWidth;
  for (const kit::OnboardingPromise& promise : kit::OnboardingCardModel::promises()) {
    auto* item = new QWidget(row);
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* glyph = new design::KitIconView(design::KitIcon::feature(promise.symbol), 18, QFont::Medium, item);
    glyph->setColor(world_.glow);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    auto* text = design::kitLabel(promise.text, design::KitType::meta, design::Ink::textSecondary, item);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(text);
    // Icons on one line above texts that start on one line.
    line->addWidget(item, 0, Qt::AlignTop);
    items.push_back(item);
    promises_.push_back({glyph, text});
    width = std::max(width, text->sizeHint().width());
  }
  // Each promise is one line: the columns are 120 wide, or as wide as the
  // longest promise where this typeface sets it wider; all alike, so the
  // middle one stays under the card's centre.
  for (QWidget* item : items) item->setFixedWidth(width);
  return row;
}

QWidget* OnboardingCard::buildDiskAccess() {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  chip_ = new StatusChip(box);
  column->addWidget(chip_, 0, Qt::AlignHCenter);

  auto* panel = new design::SurfaceFrame(18, box);
  // instructions_ is set only on this step; refresh hides it once access is granted.
  instructions_ = panel;
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);
  row->addWidget(new DraggableAppIcon(panel));
  auto* steps = new QVBoxLayout;
  steps->setSpacing(2);
  steps->addWidget(design::kitLabel(QStringLiteral("1. Abre Ajustes del Sistema"), design::KitType::label,
                             design::Ink::textPrimary, panel));
  steps->addWidget(design::kitLabel(QStringLiteral("2. Activa Sorvel, o arrastra este icono a la lista"),
                             design::KitType::label, design::Ink::textPrimary, panel));
  auto* relaunch = new UnderlinedLink(QStringLiteral("¿Ya lo activaste? Reiniciar Sorvel"), panel);
  steps->addWidget(relaunch, 0, Qt::AlignLeft);
  row->addLayout(steps);
  // The relaunch is handed to the permission centre.
  connect(relaunch, &QAbstractButton::clicked, this, [this] { model_.permissions().relaunch(); });
  column->addWidget(panel, 0, Qt::AlignHCenter);
  return box;
}

QWidget* OnboardingCard::buildMenuBar() {
  auto* panel = new design::SurfaceFrame(18, this);
  // The panel is fixed at 400 wide, narrower than the 496-pixel column, and is centred in it.
  panel->setFixedWidth(400);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  menuBarSwitch_ = new SwitchRow(QStringLiteral("Mostrar en la barra de menús"), world_, panel);
  loginSwitch_ = new SwitchRow(QStringLiteral("Abrir Sorvel al iniciar sesión"), world_, panel);
  column->addWidget(menuBarSwitch_);
  column->addWidget(design::hairline(panel));
  column->addWidget(loginSwitch_);
  loginNotice_ = new design::NoticeLine(QString(), design::Ink::warning, panel);
  auto* noticeBox = new QWidget(panel);
  auto* noticeLine = new QHBoxLayout(noticeBox);
  noticeLine->setContentsMargins(12, 0, 12, 12);
  noticeLine->addWidget(loginNotice_);
  // The notice stays hidden until a login change returns a message.
  noticeBox->setVisible(false);
  column->addWidget(noticeBox);

  // The initial state is set before the toggled connection exists, so it does not write back to
  // the model.
  menuBarSwitch_->setOn(logic_.menuBarEnabled());
  connect(menuBarSwitch_, &QAbstractButton::toggled, this, [this](bool on) { logic_.setMenuBarEnabled(on); });
  connect(&model_.settings(), &kit::Settings::changed, this, [this](const QString& key) {
    // Other changed keys are ignored; a menu-bar change made elsewhere moves the switch to match.
    if (key == kit::SettingsKey::menuBarEnabled) menuBarSwitch_->setOn(logic_.menuBarEnabled());
  });
  connect(loginSwitch_, &QAbstractButton::toggled, this, [this, noticeBox](bool on) {
    logic_.setOpenAtLogin(on);
    // The centre signals only on change: a refused change must not look accepted.
    loginSwitch_->setOn(logic_.openAtLogin());
    // With no message, the text is cleared and the line below it hides the box.
    loginNotice_->setText(logic_.loginMessage().value_or(QString()));
    noticeBox->setVisible(logic_.loginMessage().has_value());
  });
  return panel;
}

void OnboardingCard::refresh() {
  const bool granted = logic_.granted();
  // The artwork switches to its done form while the permission is granted and back to idle
  // otherwise.
  hero_->setMode(granted ? design::HeroArt::Mode::done : design::HeroArt::Mode::idle);
  // Without a target here the main button is not shown at all.
  const auto main = logic_.primary();
  primary_->setVisible(main.has_value());
  if (main) primary_->setText(main->label);
  const auto link = logic_.secondary();
  secondary_->setVisible(link.has_value());
  if (link) secondary_->setText(link->label);
  // This is dereferenced without a check: on the steps that build a chip, the model must supply
  // one.
  if (chip_) chip_->setChip(*logic_.chip());
  if (instructions_) instructions_->setVisible(!granted);
  // An openAtLoginChanged signal also arrives here, so the login switch is kept in step with the
  // centre.
  if (loginSwitch_) loginSwitch_->setOn(logic_.openAtLogin());
}

void OnboardingCard::pressPrimary() {
  // The action is read again at press time; with no primary action, Return does nothing.
  if (const auto main = logic_.primary()) perform(main->action);
}

void OnboardingCard::perform(kit::OnboardingAction action) { logic_.perform(action); }

void OnboardingCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize hint = hero_->sizeHint();
  const QRect frame = heroFrame_->geometry();
  // The hero is centred on the frame's centre point and then shifted one pixel right and one pixel
  // down.
  hero_->setGeometry(frame.center().x() - hint.width() / 2 + 1, frame.center().y() - hint.height() / 2 + 1,
                     hint.width(), hint.height());
}

void OnboardingCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  // The gradient runs diagonally from the top-left to the bottom-right corner.
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, withAlpha(world_.canvasTop, 0.92));
  fill.setColorAt(1, withAlpha(world_.canvasBottom, 0.96));
  // The canvas colours are slightly translucent, 0.92 at the top and 0.96 at the bottom, so the
  // overlay's backdrop shows faintly through.
  p.fillPath(design::continuousRect(box, radius), fill);
  // The stroke is drawn inside the rectangle, so it stays within the widget's bounds.
  design::strokeInside(p, box, radius, design::Ink::strokeStrong, 1);
}

}  // namespace sorvel::settings

#include "moc_onboarding_card.cpp"
