/*
 * Paints the provider cards and keeps the strip of them in step with the cloud session. Each card
 * is a checkable button whose look rests on two animated values, selection and hover, plus a
 * rolling figure; any change to them repaints the card. ProviderStrip::refresh runs at
 * construction and on every session change. It rebuilds the cards only when the report's summaries
 * differ from those shown, reusing a card whose key matches so its figures change in place, then
 * marks the card of the chosen provider. A click only asks the session to set its provider, and
 * the new selection comes back through refresh.
 */
#include "ui/cloud/provider_strip.h"

#include <QHBoxLayout>
#include <QPainter>

#include "kit/core/byte_format.h"
#include "ui/design/choreography.h"
#include "ui/design/figures.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_type.h"
#include "ui/design/surface.h"

namespace sorvel::cloud {

namespace Ink = design::Ink;
using design::KitText;
using design::KitType;

namespace {

// One line of `type`, cut with an ellipsis to `width`.
using design::fittedText;

constexpr double stackGap = 8;    // tile to name, name to figure
constexpr double detailGap = 2;  // figure to detail

}  // namespace

ProviderCard::ProviderCard(QString name, QString symbol, std::uint64_t bytes, QString detail, bool selected,
                           QWidget* parent)
    : KitButton(parent),
      name_(std::move(name)),
      symbol_(std::move(symbol)),
      bytes_(bytes),
      detail_(std::move(detail)),
      figure_(new design::RollingFigure(this, double(bytes_), [this] { update(); })),
      selectedLook_(selected ? 1 : 0, [this] { update(); }) {
  // Checked state carries the selection; since nextCheckState does nothing, a click never toggles
  // it, and only setSelected does.
  setCheckable(true);
  setChecked(selected);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

// One spring shared by every card's change of selection.
const design::Animation ProviderStrip::choice = design::Motion::spring(0.35, 0.85);

void ProviderCard::setSelected(bool selected) {
  // refresh calls this on every card at each session change; returning when nothing changed keeps
  // a running spring from being restarted.
  if (selected == isChecked()) return;
  setChecked(selected);
  design::animateIfShown(selectedLook_, selected ? 1 : 0, ProviderStrip::choice, this);
}

void ProviderCard::lookChanged() { design::animateOrJump(hover_, hovering() ? 1 : 0, design::Motion::hover); }

void ProviderCard::setBytes(std::uint64_t bytes) {
  // Same bytes again leave the figure where it is, with no roll and no announcement.
  if (bytes_ == bytes) return;
  bytes_ = bytes;
  figure_->rollTo(double(bytes), design::Motion::figureRoll);
  design::announceChange(this);
}

// Reads the rolling value, not bytes_, so part-way through a roll from 12 MB to 6 MB it shows a
// figure in between; accessibleText below always gives the target bytes_.
QString ProviderCard::figureText() const { return kit::ByteFormat::string(design::figureBytes(figure_->value())); }

void ProviderCard::setDetail(QString detail) {
  if (detail_ == detail) return;
  detail_ = std::move(detail);
  update();
}

QString ProviderCard::accessibleText() const {
  return name_ + QStringLiteral(", ") + kit::ByteFormat::string(bytes_) + QStringLiteral(", ") + detail_;
}

QSize ProviderCard::sizeHint() const {
  // The height stacks the drawn parts: with padding 12 and tile 28, the fixed part is 24 + 28 + 8
  // + 8 + 2 = 70, plus the heights of the name, a "0" in headline type and the detail. Measuring
  // "0" keeps the height from changing as the figure rolls.
  const double height = 2 * padding + tileSize + stackGap + KitText(name_, KitType::label).height() + stackGap +
                        KitText(QStringLiteral("0"), KitType::headline).height() + detailGap +
                        KitText(detail_, KitType::meta).height();
  return {160, static_cast<int>(std::ceil(height))};
}

// Narrowest is 2 × 12 + 28 = 52, room for the tile alone, since name and detail are cut to fit.
// The height stays at sizeHint's, so the card never shrinks vertically.
QSize ProviderCard::minimumSizeHint() const { return {static_cast<int>(2 * padding + tileSize), sizeHint().height()}; }

void ProviderCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect());
  // Fill first and stroke last, so the stroke lies over the fill and the texts.
  design::paintSurfaceFill(p, card, selectedLook_.value(), hover_.value(), radius);
  design::paintIconTile(p, QRectF(padding, padding, tileSize, tileSize), design::KitIcon::feature(symbol_),
                        design::WorldPalette::cloud);
  const double width = card.width() - 2 * padding;
  // y is the top of each text line in turn; each is drawn at y plus its ascent, which is where its
  // baseline falls.
  double y = padding + tileSize + stackGap;
  const KitText name = fittedText(name_, KitType::label, width);
  const KitText figure(figureText(), KitType::headline);
  const KitText detail = fittedText(detail_, KitType::meta, width);
  p.setPen(Ink::textPrimary);
  name.draw(p, {padding, y + name.ascent()});
  y += name.height() + stackGap;
  figure.draw(p, {padding, y + figure.ascent()});
  y += figure.height() + detailGap;
  p.setPen(Ink::textTertiary);
  detail.draw(p, {padding, y + detail.ascent()});
  design::paintSurfaceStroke(p, card, selectedLook_.value(), radius);
}

ProviderStrip::ProviderStrip(kit::CloudSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  connect(&session_, &kit::CloudSession::changed, this, &ProviderStrip::refresh);
  // The first refresh always builds, because shown_ starts empty and differs from any summaries.
  // That leaves the "Todas" card in cards_[0] and a value in shown_, which the selection lines at
  // the end of refresh both read.
  refresh();
}

QString ProviderStrip::cloudCount(std::size_t providers) {
  // 1 gives "1 nube"; 0 and 6 give "0 nubes" and "6 nubes".
  return QString::number(providers) + (providers == 1 ? QStringLiteral(" nube") : QStringLiteral(" nubes"));
}

void ProviderStrip::refresh() {
  const std::optional<kit::CloudReport>& report = session_.report();
  const std::vector<kit::CloudSummary> summaries = report ? report->summaries : std::vector<kit::CloudSummary>{};
  if (shown_ != summaries) {
    shown_ = summaries;
    struct Wanted {
      CardKey key;
      QString name, symbol;
      std::uint64_t bytes;
      QString detail;
    };
    std::vector<Wanted> wanted{{std::nullopt, QStringLiteral("Todas"), QStringLiteral("square.stack.3d.up"),
                                report ? report->localBytes() : 0, cloudCount(summaries.size())}};
    // Providers past the first four get no card; their files still show under "Todas".
    for (std::size_t i = 0; i < summaries.size() && i < maxProviderCards; ++i) {
      const kit::CloudSummary& summary = summaries[i];
      const bool iCloud = summary.provider.name == QLatin1String("iCloud Drive");
      wanted.push_back({std::pair(summary.provider.root, summary.provider.name),
                        summary.provider.name,
                        iCloud ? QStringLiteral("icloud") : QStringLiteral("externaldrive.badge.icloud"),
                        summary.localBytes,
                        kit::ByteFormat::count(summary.cloudOnlyFiles) + QStringLiteral(" solo en la nube")});
    }
    std::vector<ProviderCard*> cards;
    for (const Wanted& w : wanted) {
      ProviderCard* card = nullptr;
      // std::swap takes the matching card out of cards_ and leaves nullptr in its place. A card
      // can then match only once, and what stays non-null afterwards is exactly what has to go.
      for (std::size_t i = 0; i < cards_.size() && !card; ++i) {
        if (cards_[i] && keys_[i] == w.key) std::swap(card, cards_[i]);
      }
      if (card) {
        card->setBytes(w.bytes);
        card->setDetail(w.detail);
      } else {
        // A new card starts unselected, and the lines at the end of refresh select it if it is the
        // chosen one. Its root is captured by value; "Todas" passes nullopt, which clears the
        // filter.
        card = new ProviderCard(w.name, w.symbol, w.bytes, w.detail, false, this);
        const std::optional<QString> root = w.key ? std::optional(w.key->first) : std::nullopt;
        connect(card, &ProviderCard::clicked, this, [this, root] { session_.setProvider(root); });
      }
      cards.push_back(card);
    }
    for (ProviderCard* gone : cards_)
      if (gone) design::retire(gone);
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Every card is taken out and added back, so the row's order follows wanted even when kept
    // cards move. Stretch 1 each gives them equal widths.
    for (ProviderCard* card : cards) row->removeWidget(card);
    for (ProviderCard* card : cards) {
      row->addWidget(card, 1);
      card->show();
    }
    cards_ = std::move(cards);
    keys_.clear();
    // keys_ is rebuilt in the same order as cards_, index for index.
    for (const Wanted& w : wanted) keys_.push_back(w.key);
    // Activating now gives the cards their geometry before the next paint.
    row->activate();
  }
  const std::optional<QString>& chosen = session_.provider();
  cards_[0]->setSelected(!chosen);
  // Card i shows summary i − 1, and there are never more cards than summaries plus one, so the
  // index stays in range. A chosen provider past the first four leaves every card unselected.
  for (std::size_t i = 1; i < cards_.size(); ++i) cards_[i]->setSelected(chosen == (*shown_)[i - 1].provider.root);
}

}  // namespace sorvel::cloud

#include "moc_provider_strip.cpp"
