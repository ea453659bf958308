/*
 * Supplies the parts that the protection page's cards share. `ProtectionActions::of` wires each
 * action to the application model, and leaves an action empty where it can do nothing, so the
 * cards show no button for it. `StateMark` and `AllClear` draw their own fading by lowering their
 * glyph's and text's alpha rather than using an effect. `ProtectionCard` builds the header row and
 * an empty content column; subclasses fill that column through `addContent`/`addPill` and empty it
 * with `clearContent` before each rebuild.
 */
#include "ui/protection/protection_parts.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QPainter>
#include <QUrl>

#include <algorithm>

#include "kit/core/file_reveal.h"
#include "kit/protection/privacy_grants.h"
#include "kit/shell/app_model.h"
#include "ui/design/choreography.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_icon.h"
#include "ui/design/tokens.h"

namespace sorvel::protection {

namespace Ink = design::Ink;
using design::KitType;
using State = kit::SecurityItem::State;

// The link lambdas hold a pointer to the permission centre, and `askDiskAccess` holds `model` by
// reference, so the model must outlive every copy of these actions.
ProtectionActions ProtectionActions::of(kit::AppModel& model) {
  ProtectionActions actions;
  kit::PermissionCenter* permissions = &model.permissions();
  actions.openLink = [permissions](const QString& url) { permissions->platform().openUrl(url); };
  actions.opensLink = [permissions](const QString& url) { return permissions->platform().opensUrl(url); };
  // Nowhere to show a file: no "Mostrar" at all.
  if (kit::FileRevealer::shared().canReveal())
    actions.reveal = [](const QString& path) { kit::FileRevealer::shared().reveal(path); };
  // Otherwise `askDiskAccess` stays empty, and `PermissionsCard` shows a plain unreadable line
  // instead of the request.
  if (kit::PrivacyGrants::diskAccessReadsGrants())
    actions.askDiskAccess = [&model] { model.showPermission(kit::OnboardingStep::diskAccess); };
  return actions;
}

bool ProtectionActions::leadsTo(const QString& url) const {
  // StrictMode rejects malformed text, and a scheme-less string such as a bare path is refused
  // before the platform is asked at all.
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return false;
  // Both callbacks must be set; a default-constructed `ProtectionActions` leads nowhere.
  return openLink && opensLink && opensLink(url);
}

QLabel* kitLabel(const QString& text, KitType type, const QColor& color, bool wraps, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  design::styleLabel(label, type, color);
  label->setWordWrap(wraps);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (wraps) {
    // As tall as its lines at the width it is given: the policy keeps the
    // height-for-width that word wrap set.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
  }
  return label;
}

StateMark::StateMark(State state, QWidget* parent) : QWidget(parent), state_(state) {
  design::installKitAccessibility();
  // The fixed size matches `sizeHint` and the 20×20 rect that `paintEvent` draws into.
  setFixedSize(20, 20);
}

QString StateMark::accessibleText() const {
  switch (state_) {
    case State::ok:
      return QStringLiteral("Bien");
    case State::warning:
      return QStringLiteral("Revisar");
    case State::unknown:
      return QStringLiteral("Sin datos");
  }
  // Reached only for a value outside the three cases; the mark then reads as empty.
  return {};
}

void StateMark::setOpacity(double opacity) {
  // An exact match skips the repaint, since the mark's fade calls this on every animation step.
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void StateMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_);
  QString symbol;
  QColor color;
  switch (state_) {
    case State::ok:
      symbol = design::KitIcon::mark(design::KitIcon::Mark::check).symbol();
      color = design::Palette::healthExcellent;
      break;
    case State::warning:
      symbol = design::KitIcon::mark(design::KitIcon::Mark::warning).symbol();
      color = Ink::warning;
      break;
    case State::unknown:
      symbol = QStringLiteral("questionmark.circle");
      color = Ink::textTertiary;
      break;
  }
  design::paintGlyph(p, QRectF(0, 0, 20, 20), symbol, 13, QFont::Bold, color);
}

AllClear::AllClear(const QString& text, QWidget* parent) : AllClear(text, State::ok, parent) {}

AllClear::AllClear(const QString& text, State state, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  mark_ = new StateMark(state, this);
  // Top-aligned so the mark stays beside the first line when the text wraps to several lines.
  row->addWidget(mark_, 0, Qt::AlignTop);
  label_ = kitLabel(text, KitType::meta, Ink::textSecondary, true, this);
  row->addWidget(label_, 1, Qt::AlignTop);
}

void AllClear::drawAt(double opacity) {
  // The line draws itself fainter (no effect over it): the mark at the
  // opacity, the text in its ink made as much fainter.
  opacity = std::clamp(opacity, 0.0, 1.0);
  // Comparing after the clamp means that 1.3 followed by 1.0 both store 1.0, so the second call
  // does nothing.
  if (opacity == opacity_) return;
  opacity_ = opacity;
  mark_->setOpacity(opacity);
  QColor ink = Ink::textSecondary;
  // The base ink's own alpha is scaled, not the label's current one, so fades do not compound: a
  // base alpha of 0.6 drawn at 0.5 gives 0.3 on every call.
  ink.setAlphaF(ink.alphaF() * float(std::clamp(opacity, 0.0, 1.0)));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, ink);
  label_->setPalette(palette);
}

ProtectionCard::ProtectionCard(const QString& title, const QString& symbol, QWidget* parent)
    : design::SurfaceFrame(18, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  // Gives the card the protection world's colours on a 28 px tile.
  header->addWidget(new design::IconTile(design::KitIcon::feature(symbol), design::WorldPalette::protection, 28, this));
  title_ = design::headingLabel(title, KitType::headline, Ink::textPrimary, this);
  title_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  header->addWidget(title_);
  header->addStretch(1);
  // Empty until a subclass calls `setTrailing`; it does not wrap, so the count stays on one line.
  trailing_ = kitLabel(QString(), KitType::meta, Ink::textTertiary, false, this);
  header->addWidget(trailing_);
  column->addLayout(header);
  content_ = new QVBoxLayout();
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(12);
  column->addLayout(content_);
}

void ProtectionCard::setTrailing(const QString& text) { trailing_->setText(text); }

void ProtectionCard::clearContent() {
  // A keyboard user on what goes stays on the card, at its title, which a
  // reader names.
  while (QLayoutItem* item = content_->takeAt(0)) {
    if (QWidget* w = item->widget()) design::retire(w, title_);
    // Widgets held in a nested layout are retired too, one level down; `delete item` then frees
    // the nested layout itself.
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (QWidget* w = inner->widget()) design::retire(w, title_);
        delete inner;
      }
    }
    delete item;
  }
}

void ProtectionCard::addContent(QWidget* widget) {
  content_->addWidget(widget);
  // Shown now, not on the layout's next turn, so a rebuilt card reads whole at once.
  widget->show();
}

void ProtectionCard::addPill(design::PillButton* pill) {
  // Shown at once for the same reason as `addContent`.
  design::addPill(content_, pill);
  pill->show();
}

}  // namespace sorvel::protection

#include "moc_protection_parts.cpp"
