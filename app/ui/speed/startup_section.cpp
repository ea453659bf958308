#include "ui/speed/startup_section.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/automation/automation_session.h"
#include "kit/core/byte_format.h"
#include "ui/design/busy_link.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_type.h"
#include "ui/design/line_text.h"
#include "ui/design/tokens.h"

namespace sorvel::speed {

namespace Ink = design::Ink;
using design::KitType;

namespace {

// One line of plain text cut to the width the row leaves it, at `mode`,
// and kept whole where the page can make the room (beside the art, below
// the window's default size).
design::LineText* elided(const QString& text, KitType type, const QColor& color, Qt::TextElideMode mode,
                         QWidget* parent) {
  auto* line = new design::LineText(text, type, color, mode, parent);
  line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  line->keepWhole();
  return line;
}

}  // namespace

StartupSection::StartupSection(kit::MaintenanceSession& session, QWidget* parent)
    : SurfaceFrame(18, parent), session_(session) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  auto* title =
      design::headingLabel(QStringLiteral("Se abre al iniciar sesión"), KitType::headline, Ink::textPrimary, this);
  column->addWidget(title);
  counts_ = kitLabel(QString(), KitType::meta, Ink::textTertiary, this);
  column->addWidget(counts_);
  rows_ = new design::RowList(0, design::Motion::rearrange, this);
  notice_ = new design::NoticeLine(QString(), design::Palette::healthGood, this);
  rows_->setNotice(notice_, 8);
  rows_->setHeading(title);
  column->addWidget(rows_);
  connect(&session_, &kit::ModuleSession::changed, this, &StartupSection::refresh);
  refresh();
}

QString StartupSection::countLine(const std::vector<kit::StartupItem>& items) {
  const auto removable = std::count_if(items.begin(), items.end(), [](const auto& i) { return i.removable; });
  return kit::ByteFormat::count(static_cast<std::int64_t>(items.size())) + QStringLiteral(" elementos · ") +
         kit::ByteFormat::count(removable) + QStringLiteral(" los puedes quitar");
}

QString StartupSection::origin(const kit::StartupItem& item) {
  return item.label.value_or(item.program.value_or(item.location));
}

QWidget* StartupSection::row(const kit::StartupItem& item) {
  auto* row = new QWidget(rows_);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(12);
  layout->addWidget(new design::IconTile(design::KitIcon::feature(item.removable ? QStringLiteral("power")
                                                                                 : QStringLiteral("lock")),
                                         design::WorldPalette::speed, 28, row),
                    0, Qt::AlignVCenter);
  auto* texts = new QWidget(row);
  auto* textsLayout = new QVBoxLayout(texts);
  textsLayout->setContentsMargins(0, 0, 0, 0);
  textsLayout->setSpacing(2);
  const QString name = kit::AutomationSession::displayName(item);
  textsLayout->addWidget(elided(name, KitType::label, Ink::textPrimary, Qt::ElideRight, texts));
  textsLayout->addWidget(elided(origin(item), KitType::meta, Ink::textTertiary, Qt::ElideMiddle, texts));
  texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout->addWidget(texts, 1, Qt::AlignVCenter);
  if (item.removable) {
    // The spinner takes the link's place while the removal runs, at its size.
    auto* remove = new design::BusyLink(QStringLiteral("Quitar"), row);
    remove->setItem(name);
    connect(remove, &design::BusyLink::clicked, this, [this, item] { session_.removeStartup(item); });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
  } else {
    layout->addWidget(kitLabel(QStringLiteral("Del sistema"), KitType::meta, Ink::textTertiary, row), 0,
                      Qt::AlignVCenter);
  }
  return row;
}

void StartupSection::refresh() {
  // Without items the page takes the section away, fading it whole as it
  // last was: its rows going out inside it would be drawn through its own
  // fade, and the counts would read none while its last row is still seen.
  if (built_ && session_.startup().empty()) return;
  const std::vector<kit::StartupItem> items = kit::MaintenanceSession::startupRows(session_.startup());
  counts_->setText(countLine(items));
  // The rows follow the items, coming and going only once the section has
  // been built and while it is seen.
  const bool animate = built_ && isVisible();
  using Item = kit::StartupItem;
  rows_->followItems(
      items, shown_, [](const Item& item) { return item.id; }, [this](const Item& item) { return row(item); },
      [this](const Item& item) { return session_.removingStartup().contains(item.id); }, animate);
  rows_->showNotice(session_.startupNotice(), animate);
  built_ = true;
}

}  // namespace sorvel::speed

#include "moc_startup_section.cpp"
