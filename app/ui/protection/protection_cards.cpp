/*
 * Builds the protection page's cards for defences, login items, applications and sensitive
 * permissions from one kit::ProtectionSession. Each card connects to the session's changed signal
 * and calls refresh once in its constructor. DefensesCard, AppsCard and PermissionsCard clear
 * their content and rebuild every row on each refresh. StartupCard instead hands its risky items
 * to a RowList that matches rows by item id, so rows can come and go with motion. Links that leave
 * the application go through ProtectionActions and are added only when the matching action exists
 * or leadsTo accepts the URL; the Quitar link on a removable login item needs no action.
 */
#include "ui/protection/protection_cards.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "kit/core/byte_format.h"
#include "kit/protection/app_name.h"
#include "ui/design/bleed.h"
#include "ui/design/busy_link.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/file_icons.h"
#include "ui/design/line_text.h"
#include "ui/design/notice_line.h"
#include "ui/design/row_focus.h"
#include "ui/design/tokens.h"

namespace sorvel::protection {

namespace Ink = design::Ink;
using design::KitType;
using State = kit::SecurityItem::State;

namespace {

// A line of a card, cut at `mode` where it does not fit, and kept whole
// where the page can make the room (beside the art, below the window's
// default size).
design::LineText* wholeLine(QString text, KitType type, QColor color, Qt::TextElideMode mode) {
  auto* line = new design::LineText(std::move(text), type, std::move(color), mode);
  line->keepWhole();
  return line;
}

// An application's icon, drawn as every page draws it (design/file_icons.h):
// its own picture, else the generic application glyph.
class AppIcon : public QWidget {
 public:
  // The picture callback is asked again on every paint with the widget's side and device pixel
  // ratio, so the pixmap requested matches the screen's density; the widget stays a fixed square
  // of `side`.
  AppIcon(std::function<QPixmap(int side, qreal ratio)> picture, int side, QWidget* parent = nullptr)
      : QWidget(parent), picture_(std::move(picture)) {
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // An empty source rectangle takes the whole pixmap, scaled into the widget's rect with smooth
    // filtering.
    p.drawPixmap(QRectF(rect()), picture_(width(), devicePixelRatioF()), QRectF());
  }

 private:
  std::function<QPixmap(int side, qreal ratio)> picture_;
};

// Stacks `lines` top down, 2 px apart, taking each into the column. The trailing stretch holds
// them to the top when the row is taller, and the expanding policy lets the column take the width
// left beside marks, icons and links.
QWidget* textColumn(QWidget* parent, std::initializer_list<QWidget*> lines) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  for (QWidget* line : lines) {
    line->setParent(column);
    layout->addWidget(line);
  }
  layout->addStretch(1);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return column;
}

// Rows get no margins of their own; callers that want vertical padding set it afterwards, as
// DefensesCard does.
QHBoxLayout* rowLayout(QWidget* row, int spacing = 12) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// The owner application wins, then the label, then the raw name: an item with no owner but the
// label "Helper" reads "Helper".
QString displayName(const kit::StartupItem& item) { return item.ownerApp.value_or(item.label.value_or(item.name)); }

}  // namespace

// ---- Defences --------------------------------------------------------------------

DefensesCard::DefensesCard(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent)
    : ProtectionCard(QStringLiteral("Defensas de macOS"), QStringLiteral("checkmark.shield"), parent),
      session_(session),
      actions_(std::move(actions)) {
  // Connected before the first refresh, so every later session change rebuilds the rows from the
  // current items.
  connect(&session_, &kit::ProtectionSession::changed, this, &DefensesCard::refresh);
  refresh();
}

void DefensesCard::refresh() {
  const auto& items = session_.security();
  // Only items in State::ok count as active: 3 ok out of 5 items reads "3 de 5 activas", with both
  // numbers as ByteFormat::count writes them.
  const auto active = std::count_if(items.begin(), items.end(), [](const auto& i) { return i.state == State::ok; });
  setTrailing(kit::ByteFormat::count(active) + QStringLiteral(" de ") +
              kit::ByteFormat::count(static_cast<std::int64_t>(items.size())) + QStringLiteral(" activas"));
  // Content is cleared before the empty check, so an empty list leaves only the trailing count,
  // with no rows.
  clearContent();
  if (items.empty()) return;
  auto* rows = new QWidget(this);
  auto* stack = new QVBoxLayout(rows);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
  for (const kit::SecurityItem& item : items) {
    auto* row = new QWidget(rows);
    row->setObjectName(item.id);
    auto* layout = rowLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(new StateMark(item.state, row), 0, Qt::AlignTop);
    layout->addWidget(textColumn(row, {kitLabel(item.title, KitType::label, Ink::textPrimary),
                                       kitLabel(item.detail, KitType::meta, Ink::textTertiary, true)}),
                      1, Qt::AlignTop);
    // The Abrir Ajustes link appears only on a warning that carries a settings URL the actions
    // accept; ok and unknown items get none.
    if (item.state == State::warning && item.settingsURL && actions_.leadsTo(*item.settingsURL)) {
      layout->addSpacing(8);
      auto* open = new design::LinkButton(QStringLiteral("Abrir Ajustes"), row);
      design::nameItemAction(open, item.title);
      // The URL is copied into the handler, so the handler holds no reference into the session's
      // item list.
      const QString url = *item.settingsURL;
      connect(open, &QAbstractButton::clicked, this, [this, url] {
        // openLink may be empty, and a click then does nothing.
        if (actions_.openLink) actions_.openLink(url);
      });
      layout->addWidget(open, 0, Qt::AlignTop);
    }
    stack->addWidget(row);
  }
  design::takeListEnds(rows);
  addContent(rows);
}

// ---- Login items --------------------------------------------------------------------

StartupCard::StartupCard(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent)
    : ProtectionCard(QStringLiteral("Se abre al iniciar sesión"), QStringLiteral("power"), parent),
      session_(session),
      actions_(std::move(actions)),
      unreadable_(new AllClear(unreadableText, State::unknown, this)),
      allClear_(new AllClear(allClearText, this)),
      notice_(new design::NoticeLine(QString(), design::Palette::healthGood, this)),
      rows_(new design::RowList(8, design::Motion::rearrange, this)) {
  // When the list has no rows it shows allClear_, drawing it at whatever strength the list passes.
  rows_->setEmptyLine(allClear_, [this](double strength) { allClear_->drawAt(strength); });
  // The card's spacing above the notice opens and closes with it.
  rows_->setNotice(notice_, 12);
  rows_->setHeading(heading());
  // Both widgets stay in the card; refresh makes one of them visible according to whether login
  // items could be read.
  addContent(unreadable_);
  addContent(rows_);
  connect(&session_, &kit::ProtectionSession::changed, this, &StartupCard::refresh);
  refresh();
}

// One risky login item: a warning mark, then its name, its risks joined with " · ", and where it
// runs from, with at most one link after them.
QWidget* StartupCard::row(const kit::ProtectionSession::Risky& risky) {
  const kit::StartupItem& item = risky.item;
  auto* row = new QWidget(rows_);
  auto* layout = rowLayout(row);
  layout->addWidget(new StateMark(State::warning, row), 0, Qt::AlignTop);
  QStringList risks;
  for (kit::StartupRisk r : risky.risks) risks << kit::text(r);
  // The program is preferred over the path, and with neither the third line is empty.
  const QString location = item.program.value_or(item.path.value_or(QString()));
  layout->addWidget(
      textColumn(row, {wholeLine(displayName(item), KitType::label, Ink::textPrimary, Qt::ElideRight),
                       kitLabel(risks.join(QStringLiteral(" · ")), KitType::meta, Ink::warning, true),
                       wholeLine(location, KitType::meta, Ink::textTertiary, Qt::ElideMiddle)}),
      1, Qt::AlignTop);
  layout->addSpacing(8);
  // A removable item gets Quitar; otherwise Mostrar appears only when the item has a path and
  // reveal is set; otherwise the row has no link.
  if (item.removable) {
    // The spinner takes the link's place while the removal runs, at its
    // size: the texts beside it keep their lines.
    auto* remove = new design::BusyLink(QStringLiteral("Quitar"), row);
    remove->setItem(displayName(item));
    // `risky` is captured by value, so the removal receives the item as it stood when the row was
    // built.
    connect(remove, &design::BusyLink::clicked, this, [this, risky] { session_.remove(risky); });
    layout->addWidget(remove, 0, Qt::AlignTop);
  } else if (item.path && actions_.reveal) {
    auto* show = new design::LinkButton(QStringLiteral("Mostrar"), row);
    design::nameItemAction(show, displayName(item));
    const QString path = *item.path;
    connect(show, &QAbstractButton::clicked, this, [this, path] { actions_.reveal(path); });
    layout->addWidget(show, 0, Qt::AlignTop);
  }
  return row;
}

void StartupCard::refresh() {
  setTrailing(kit::ByteFormat::count(session_.startupChecked()) + QStringLiteral(" revisados"));
  // Unreadable items show no rows at all, nor the all-clear line.
  const bool readable = session_.startupReadable();
  unreadable_->setVisible(!readable);
  rows_->setVisible(readable);
  // The rows follow the items, coming and going only once the card has been
  // built and while it is seen.
  const bool animate = built_ && isVisible();
  using Risky = kit::ProtectionSession::Risky;
  // An unreadable session passes an empty list, so every row leaves. Rows are matched by item id,
  // built with row(), and flagged as busy while their id is in session_.removing().
  rows_->followItems(
      readable ? session_.risky() : std::vector<Risky>{}, shown_, [](const Risky& r) { return r.item.id; },
      [this](const Risky& r) { return row(r); }, [this](const Risky& r) { return session_.removing().contains(r.item.id); },
      animate);
  rows_->showNotice(session_.notice(), animate);
  // Set after the first pass, so refreshes from then on may animate.
  built_ = true;
}

// ---- Applications ------------------------------------------------------------------------

AppsCard::AppsCard(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent)
    : ProtectionCard(QStringLiteral("Apps"), QStringLiteral("app.badge.checkmark"), parent),
      session_(session),
      actions_(std::move(actions)) {
  connect(&session_, &kit::ProtectionSession::changed, this, &AppsCard::refresh);
  refresh();
}

void AppsCard::refresh() {
  setTrailing(kit::ByteFormat::count(session_.appsChecked()) + QStringLiteral(" revisadas"));
  clearContent();
  // With no findings the card shows only the all-clear line, without the hint below the list.
  if (session_.apps().empty()) {
    addContent(new AllClear(allClearText, this));
    return;
  }
  auto* rows = new QWidget(this);
  auto* stack = new QVBoxLayout(rows);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  for (const kit::AppFinding& finding : session_.apps()) {
    auto* row = new QWidget(rows);
    row->setObjectName(finding.path);
    auto* layout = rowLayout(row);
    // The application's own entry, as the apps page knows it.
    const QString entry = finding.path;
    layout->addWidget(new AppIcon([entry](int side, qreal ratio) {
                        return design::AppIcons::shared().icon(entry, entry, side, ratio);
                      }, 28, row),
                      0, Qt::AlignVCenter);
    // Unsigned code is tinted as a warning; every other issue stays in tertiary ink.
    const QColor tint = finding.issue == kit::AppFinding::Issue::unsignedCode ? Ink::warning : Ink::textTertiary;
    const QString name = kit::AppName::ofFinding(finding.path, finding.name());
    layout->addWidget(textColumn(row, {wholeLine(name, KitType::label, Ink::textPrimary, Qt::ElideRight),
                                       kitLabel(finding.text(), KitType::meta, tint, true)}),
                      1, Qt::AlignVCenter);
    if (actions_.reveal) {
      layout->addSpacing(8);
      auto* show = new design::LinkButton(QStringLiteral("Mostrar"), row);
      design::nameItemAction(show, name);
      const QString path = finding.path;
      connect(show, &QAbstractButton::clicked, this, [this, path] { actions_.reveal(path); });
      layout->addWidget(show, 0, Qt::AlignVCenter);
    }
    stack->addWidget(row);
  }
  design::takeListEnds(rows);
  addContent(rows);
  // The hint is added only under a non-empty list.
  addContent(kitLabel(hintText, KitType::meta, Ink::textTertiary, true, this));
}

// ---- Permissions --------------------------------------------------------------------------

PermissionsCard::PermissionsCard(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent)
    : ProtectionCard(QStringLiteral("Permisos sensibles"), QStringLiteral("hand.raised"), parent),
      session_(session),
      actions_(std::move(actions)) {
  connect(&session_, &kit::ProtectionSession::changed, this, &PermissionsCard::refresh);
  refresh();
}

void PermissionsCard::refresh() {
  clearContent();
  const auto& grants = session_.grants();
  // Three cases follow: no grants and no way to ask yields the unreadable line; no grants but
  // askDiskAccess set yields the explanation and the Dar acceso pill; grants present yields the
  // count and the rows.
  if (!grants && !actions_.askDiskAccess) {
    // Nothing the user could grant would let them be read.
    setTrailing(QString());
    addContent(new AllClear(unreadableText, State::unknown, this));
    return;
  }
  if (!grants) {
    setTrailing(QString());
    addContent(kitLabel(needsAccessText, KitType::meta, Ink::textSecondary, true, this));
    auto* ask = new design::PillButton(QStringLiteral("Dar acceso"), design::WorldPalette::protection, this);
    connect(ask, &QAbstractButton::clicked, this, [this] {
      if (actions_.askDiskAccess) actions_.askDiskAccess();
    });
    addPill(ask);
    return;
  }
  QSet<QString> clients;
  // Clients are counted once each: grants (A, camera), (A, mic), (B, camera) read "2 apps".
  for (const auto& g : *grants) clients.insert(g.client);
  setTrailing(kit::ByteFormat::count(clients.size()) + QStringLiteral(" apps"));
  // An empty but readable list still shows "0 apps" above the all-clear line.
  if (grants->empty()) {
    addContent(new AllClear(allClearText, this));
    return;
  }
  // By service id, each group in the grants' order.
  std::map<QString, std::vector<kit::PermissionGrant>> groups;
  // With the grants above, std::map yields the camera group [A, B], then the mic group [A], in key
  // order.
  for (const auto& g : *grants) groups[g.service].push_back(g);
  auto* rows = new QWidget(this);
  auto* stack = new QVBoxLayout(rows);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  for (auto& [service, group] : groups) {
    // The group is moved into the row because groups is not read again after this loop.
    auto* row = new PermissionRow(std::move(group), actions_, rows);
    row->setObjectName(service);
    stack->addWidget(row);
  }
  design::takeListEnds(rows);
  addContent(rows);
}

// Every group handed in holds at least one grant, which front() below depends on.
PermissionRow::PermissionRow(std::vector<kit::PermissionGrant> grants, ProtectionActions actions, QWidget* parent)
    : design::SurfaceFrame(14, parent), grants_(std::move(grants)) {
  // WA_Hover makes Qt repaint the row when the pointer enters or leaves it.
  setAttribute(Qt::WA_Hover);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(12);
  const kit::PermissionGrant& first = grants_.front();
  QStringList names;
  // Every client's name is listed, while the icon strip beside it stops at four.
  for (const auto& g : grants_) names << kit::AppName::of(g.client);
  layout->addWidget(textColumn(this, {kitLabel(first.serviceTitle(), KitType::label, Ink::textPrimary),
                                      wholeLine(names.join(QStringLiteral(", ")), KitType::meta,
                                                      Ink::textTertiary, Qt::ElideRight)}),
                    1, Qt::AlignVCenter);
  layout->addSpacing(8);
  auto* strip = new QWidget(this);
  auto* icons = new QHBoxLayout(strip);
  icons->setContentsMargins(0, 0, 0, 0);
  icons->setSpacing(0);
  for (const auto& g : grants_) {
    // At most four icons: six grants show four icons, and iconCount_ keeps the count of those
    // drawn.
    if (iconCount_ == 4) break;
    // Each later icon reaches 6 over the one before and is drawn over it.
    const QString name = kit::AppName::iconName(g.client);
    design::addBleeding(icons, new AppIcon([name](int side, qreal ratio) {
                          return design::AppIcons::shared().named(name, side, ratio);
                        }, 24, strip),
                        QMargins(iconCount_ == 0 ? 0 : 6, 0, 0, 0));
    ++iconCount_;
  }
  layout->addWidget(strip, 0, Qt::AlignVCenter);
  const QString url = first.settingsURL();
  if (actions.leadsTo(url)) {
    auto* review = new design::LinkButton(QStringLiteral("Revisar"), this);
    design::nameItemAction(review, first.serviceTitle());
    // `actions` is a constructor parameter, so the handler keeps its own copy along with the URL.
    connect(review, &QAbstractButton::clicked, this, [actions, url] { actions.openLink(url); });
    layout->addWidget(review, 0, Qt::AlignVCenter);
  }
}

void PermissionRow::enterEvent(QEnterEvent* event) {
  // The hover state is set before the base class sees the event.
  setHovering(true);
  design::SurfaceFrame::enterEvent(event);
}

void PermissionRow::leaveEvent(QEvent* event) {
  setHovering(false);
  design::SurfaceFrame::leaveEvent(event);
}

}  // namespace sorvel::protection

#include "moc_protection_cards.cpp"
