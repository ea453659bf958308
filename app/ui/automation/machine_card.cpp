/*
 * Shows the machine of the session's listing as an icon tile beside a title line and a detail
 * line, and redraws all three on every `listingChanged`. With no listing yet, refresh passes an
 * empty optional, and MachineWords picks the words and the symbol for that case. The card keeps a
 * fixed height; its lines cut their ends when the width runs short.
 */
#include "ui/automation/machine_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/automation/automation_words.h"
#include "ui/automation/automation_parts.h"
#include "ui/design/icon_tile.h"
#include "ui/design/tokens.h"

namespace sorvel::automation {

namespace Ink = design::Ink;
using design::KitType;

MachineCard::MachineCard(const kit::AutomationSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      tile_(new design::IconTile(design::KitIcon::feature(QString()), design::WorldPalette::automation, tileSize, this)),
      title_(new ElidedLine(QString(), KitType::headline, Ink::textPrimary, Qt::ElideRight, this)),
      detail_(new ElidedLine(QString(), KitType::meta, Ink::textTertiary, Qt::ElideRight, this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(tile_, 0, Qt::AlignVCenter);
  // The lines ask for their whole words, and give way from there.
  for (ElidedLine* line : {title_, detail_}) line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  lines->addWidget(title_);
  lines->addWidget(detail_);
  row->addLayout(lines, 1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(&session_, &kit::AutomationSession::listingChanged, this, &MachineCard::refresh);
  refresh();
}

void MachineCard::refresh() {
  std::optional<kit::Machine> machine;
  // `machine` stays empty while the session has no listing.
  if (session_.listing()) machine = session_.listing()->machine;
  title_->setText(kit::MachineWords::title(machine));
  detail_->setText(kit::MachineWords::detail(machine));
  symbol_ = kit::MachineWords::symbol(machine);
  tile_->setIcon(design::KitIcon::feature(symbol_));
  // The new words change the size the lines ask for, so the layout is told to ask the card again.
  updateGeometry();
}

}  // namespace sorvel::automation

#include "moc_machine_card.cpp"
