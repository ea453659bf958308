/*
 * Shows a dimmed overlay over its parent with a centred fixed-size card naming the model's current
 * onboarding step and a "Continuar" button. `sync` runs at construction and on every
 * `onboardingChanged`: it hides the whole overlay while the model has no step, and otherwise sets
 * the title and raises the overlay above its siblings. The button advances the model, and
 * `paintEvent` re-centres the card before painting the dim and the card's plate behind it.
 */
#include "ui/shell/onboarding_card.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/app_model.h"
#include "ui/design/controls.h"
#include "ui/design/drawing.h"
#include "ui/design/kit_type.h"
#include "ui/design/tokens.h"

namespace sorvel::shell {

OnboardingCard::OnboardingCard(kit::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  card_ = new QWidget(this);
  card_->setFixedSize(420, 220);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(32, 32, 32, 32);
  title_ = new QLabel(card_);
  design::styleLabel(title_, design::KitType::title, design::Ink::textPrimary);
  column->addWidget(title_, 0, Qt::AlignHCenter);
  column->addStretch();
  auto* next = new design::PillButton(QStringLiteral("Continuar"), design::WorldPalette::tuneup, card_);
  next->setFocusPolicy(Qt::NoFocus);
  column->addWidget(next, 0, Qt::AlignHCenter);
  connect(next, &QAbstractButton::clicked, this, [this] {
    // The step is read before advancing, so that an unchanged step afterwards can be recognised.
    const auto step = model_.onboarding();
    model_.advanceOnboarding(model_.onboardingIsSingle());
    if (model_.onboarding() == step) model_.setOnboarding(std::nullopt);  // a last card stays otherwise
  });
  connect(&model_, &kit::AppModel::onboardingChanged, this, &OnboardingCard::sync);
  sync();
}

void OnboardingCard::sync() {
  const auto step = model_.onboarding();
  setVisible(step.has_value());
  if (!step) return;
  title_->setText(kit::onboarding::rawValue(*step));
  raise();
}

void OnboardingCard::paintEvent(QPaintEvent*) {
  // The card is re-centred on each paint, so a resize, which repaints, keeps it in the middle.
  card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor dim = design::Ink::canvasDeep;
  dim.setAlphaF(0.6f);
  p.fillRect(rect(), dim);
  const QRectF card = QRectF(card_->geometry());
  p.fillPath(design::continuousRect(card, 24), design::Ink::canvasTop);
  design::strokeInside(p, card, 24, design::Ink::stroke, 1);
}

}  // namespace sorvel::shell
