#include "ui/protection/protection_results.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "kit/core/byte_format.h"
#include "ui/design/bleed.h"
#include "ui/design/choreography.h"
#include "ui/design/hero_row.h"
#include "ui/design/row_focus.h"
#include "ui/design/scrolling.h"
#include "ui/design/tokens.h"

namespace sorvel::protection {

namespace Ink = design::Ink;
using design::KitType;

ProtectionHeader::ProtectionHeader(kit::ProtectionSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  // The header keeps the ring's glow room on its leading, top and bottom
  // edges (the page places it reaching past its box by as much).
  auto* row = new QHBoxLayout(this);
  const QMargins room = glowRoom();
  row->setContentsMargins(room);
  row->setSpacing(16);
  auto* square = new QWidget(this);
  square->setFixedSize(QSize(64, 64).grownBy(design::ScoreRing::glowMargins()));
  auto* stack = new QGridLayout(square);
  stack->setContentsMargins(0, 0, 0, 0);
  ring_ = new design::ScoreRing(session_.score(), design::Palette::healthExcellent, square);
  stack->addWidget(ring_, 0, 0);
  number_ = kitLabel(QString(), KitType::headline, Ink::textPrimary, false, square);
  number_->setAlignment(Qt::AlignCenter);
  score_ = new design::RollingFigure(number_, scoreNumber(session_.score()),
                                     [this] { number_->setText(QString::number(std::lround(score_->value()))); });
  score_->tellAs([](double score) { return QString::number(std::lround(score)); });
  number_->setText(QString::number(scoreNumber(session_.score())));
  stack->addWidget(number_, 0, 0, Qt::AlignCenter);
  design::addBleeding(row, square, design::ScoreRing::glowMargins(), 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  title_ = kitLabel(QString(), KitType::title, Ink::textPrimary, false, this);
  subtitle_ = kitLabel(QString(), KitType::meta, Ink::textTertiary, true, this);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  connect(&session_, &kit::ProtectionSession::changed, this, &ProtectionHeader::refresh);
  // The session signals a removal just after the change it made: the
  // number then rolls from where it stood.
  connect(&session_, &kit::ProtectionSession::riskyRemoved, this, [this] {
    if (!changedFrom_) return;
    score_->rollFrom(*changedFrom_, design::Motion::rearrange);
    changedFrom_.reset();
  });
  refresh();
}

QMargins ProtectionHeader::glowRoom() {
  const int r = design::ScoreRing::glowRoom;
  return {r, r, 0, r};
}

QString ProtectionHeader::title(int warnings) {
  if (warnings == 0) return QStringLiteral("Tu Mac está bien protegido");
  if (warnings == 1) return QStringLiteral("1 cosa que revisar");
  return kit::ByteFormat::count(warnings) + QStringLiteral(" cosas que revisar");
}

int ProtectionHeader::scoreNumber(double score) { return static_cast<int>(std::lround(score * 100)); }

void ProtectionHeader::refresh() {
  const int warnings = session_.warnings();
  ring_->setColor(warnings > 0 ? Ink::warning : design::Palette::healthExcellent);
  ring_->setValue(session_.score());
  const int number = scoreNumber(session_.score());
  if (number == score_->target()) {
    changedFrom_.reset();
  } else {
    changedFrom_ = score_->value();
    score_->jumpTo(number);
  }
  title_->setText(title(warnings));
  subtitle_->setText(QStringLiteral("Defensas de macOS, inicio de sesión, ") +
                     kit::ByteFormat::count(session_.appsChecked()) +
                     QStringLiteral(" apps y permisos de privacidad"));
}

ProtectionResults::ProtectionResults(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent)
    : QWidget(parent), session_(session) {
  art_ = new design::HeroArt(design::Art::module(kit::Module::protection), design::WorldPalette::protection, mode(),
                             300, this);

  // The column keeps room on its leading edge for the header's glow, and
  // reaches past its box by as much. (At the top the glow meets the page's
  // edge.)
  const QMargins lead(ProtectionHeader::glowRoom().left(), 0, 0, 0);
  auto* column = new QWidget(this);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(lead);
  columnLayout->setSpacing(16);
  header_ = new ProtectionHeader(session_, column);
  design::addBleeding(columnLayout, header_, ProtectionHeader::glowRoom());

  QVBoxLayout* cardsLayout = nullptr;
  scroller_ = design::cardColumn(column, 12, cardsLayout);
  QWidget* cards = scroller_->widget();
  defenses_ = new DefensesCard(session_, actions, cards);
  startup_ = new StartupCard(session_, actions, cards);
  apps_ = new AppsCard(session_, actions, cards);
  permissions_ = new PermissionsCard(session_, std::move(actions), cards);
  for (QWidget* card : {static_cast<QWidget*>(defenses_), static_cast<QWidget*>(startup_),
                        static_cast<QWidget*>(apps_), static_cast<QWidget*>(permissions_)}) {
    cardsLayout->insertWidget(cardsLayout->count() - 1, card);
  }
  columnLayout->addWidget(scroller_, 1);
  // As wide as the room left, up to 560, at its leading edge. Below the
  // window's default size the art gives way for a name, a list of apps or
  // a path it can show whole (the cards mark those lines), but not for a
  // path that would stay cut in its middle, nor for words that wrap.
  design::setBleed(column, lead);
  row_ = new design::HeroRow(this, art_, column, 560);

  design::staggerIn(header_, 0);
  design::staggerIn(defenses_, 1);
  design::staggerIn(startup_, 2);
  design::staggerIn(apps_, 3);
  design::staggerIn(permissions_, 4);
  connect(&session_, &kit::ProtectionSession::changed, this, &ProtectionResults::refresh);
}

design::HeroArt::Mode ProtectionResults::mode() const {
  return session_.warnings() == 0 ? design::HeroArt::Mode::done : design::HeroArt::Mode::idle;
}

void ProtectionResults::refresh() {
  if (art_->mode() != mode()) art_->setMode(mode());
  // The cards have built their rows anew: what their lines claim beside the
  // art is read again (what changes inside a scrolled view does not reach
  // the layouts around it).
  row_->invalidate();
  // A card that built its rows anew has them last in the focus chain: Tab
  // takes the cards in the order they stand.
  design::chainInTurn({header_, defenses_, startup_, apps_, permissions_});
}

}  // namespace sorvel::protection

#include "moc_protection_results.cpp"
