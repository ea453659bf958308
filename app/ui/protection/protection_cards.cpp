#include "ui/protection/protection_cards.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QResizeEvent>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "kit/core/byte_format.h"
#include "kit/core/desktop_entry.h"
#include "kit/protection/app_name.h"
#include "ui/design/bleed.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/line_text.h"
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

// The small busy mark of an action in flight: three quarters of a ring.
class BusyMark : public QWidget, public design::KitAccessible {
 public:
  explicit BusyMark(QWidget* parent = nullptr) : QWidget(parent) {
    design::installKitAccessibility();
    setFixedSize(16, 16);
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
  QString accessibleText() const override { return QStringLiteral("En curso"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Ink::textSecondary, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(2, 2, 12, 12), 90 * 16, -270 * 16);
  }
};

// An application icon from the desktop's icon theme, or the generic one.
class AppIcon : public QWidget {
 public:
  AppIcon(const QString& themeName, int side, QWidget* parent = nullptr) : QWidget(parent) {
    const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    icon_ = themeName.isEmpty() ? generic : QIcon::fromTheme(themeName, generic);
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (icon_.isNull()) {
      // No icon theme at all: a plain tile.
      p.setPen(Qt::NoPen);
      p.setBrush(Ink::surfaceSelected);
      p.drawRoundedRect(QRectF(rect()), width() * 0.22, width() * 0.22);
      return;
    }
    icon_.paint(&p, rect());
  }

 private:
  QIcon icon_;
};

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

QHBoxLayout* rowLayout(QWidget* row, int spacing = 12) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QString displayName(const kit::StartupItem& item) { return item.ownerApp.value_or(item.label.value_or(item.name)); }

}  // namespace

// ---- Defences --------------------------------------------------------------------

DefensesCard::DefensesCard(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent)
    : ProtectionCard(QStringLiteral("Defensas de macOS"), QStringLiteral("checkmark.shield"), parent),
      session_(session),
      actions_(std::move(actions)) {
  connect(&session_, &kit::ProtectionSession::changed, this, &DefensesCard::refresh);
  refresh();
}

void DefensesCard::refresh() {
  const auto& items = session_.security();
  const auto active = std::count_if(items.begin(), items.end(), [](const auto& i) { return i.state == State::ok; });
  setTrailing(kit::ByteFormat::count(active) + QStringLiteral(" de ") +
              kit::ByteFormat::count(static_cast<std::int64_t>(items.size())) + QStringLiteral(" activas"));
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
    if (item.state == State::warning && item.settingsURL && actions_.leadsTo(*item.settingsURL)) {
      layout->addSpacing(8);
      auto* open = new design::LinkButton(QStringLiteral("Abrir Ajustes"), row);
      const QString url = *item.settingsURL;
      connect(open, &QAbstractButton::clicked, this, [this, url] {
        if (actions_.openLink) actions_.openLink(url);
      });
      layout->addWidget(open, 0, Qt::AlignTop);
    }
    stack->addWidget(row);
  }
  addContent(rows);
}

// ---- Login items --------------------------------------------------------------------

// The block of risky rows. Once its last row has gone out it tells the
// card, which gives its place to what shows instead.
class StartupCard::Rows : public QWidget {
 public:
  Rows(QWidget* parent, std::function<void()> emptied)
      : QWidget(parent), layout_(new QVBoxLayout(this)), emptied_(std::move(emptied)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
  }
  QVBoxLayout* rowsLayout() const { return layout_; }

 protected:
  void childEvent(QChildEvent* event) override {
    QWidget::childEvent(event);
    if (event->removed() && layout_->isEmpty()) emptied_();
  }

 private:
  QVBoxLayout* layout_;
  std::function<void()> emptied_;
};

namespace {

// The height `widget` takes at `width`.
int heightAt(const QWidget* widget, int width) {
  return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

}  // namespace

// The place of one of the card's lines: it holds its line `top` px down, at
// the line's own height for the place's width, and is exactly as tall as
// that, unless a height is held while the place opens or closes (what does
// not fit is cut at the bottom; the line itself keeps its size).
class StartupCard::Place : public QWidget {
 public:
  Place(QWidget* line, int top, QWidget* parent) : QWidget(parent), line_(line), top_(top) {
    line->setParent(this);
    // Its height follows its width (a hint at one width bounds no other).
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Its height at rest for `width`.
  int natural(int width) const { return top_ + heightAt(line_, width); }
  void hold(int height) {
    if (held_ == height) return;
    held_ = height;
    updateGeometry();
  }
  void release() {
    if (!held_) return;
    held_.reset();
    updateGeometry();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return held_.value_or(natural(width)); }
  QSize sizeHint() const override {
    const int width = line_->sizeHint().width();
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override {
    return {line_->minimumSizeHint().width(), held_.value_or(top_ + line_->minimumSizeHint().height())};
  }

 protected:
  bool event(QEvent* event) override {
    // The line asks for another size (new rows, other words).
    if (event->type() == QEvent::LayoutRequest) {
      updateGeometry();
      placeLine();
    }
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    placeLine();
  }
  // What the line asked for while the place was hidden reached no one.
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    updateGeometry();
    placeLine();
  }

 private:
  void placeLine() { line_->setGeometry(0, top_, width(), heightAt(line_, width())); }

  QWidget* line_;
  int top_;
  std::optional<int> held_;
};

StartupCard::StartupCard(kit::ProtectionSession& session, ProtectionActions actions, QWidget* parent)
    : ProtectionCard(QStringLiteral("Se abre al iniciar sesión"), QStringLiteral("power"), parent),
      session_(session),
      actions_(std::move(actions)),
      unreadable_(new AllClear(unreadableText, State::unknown, this)),
      allClear_(new AllClear(allClearText, this)),
      rows_(new Rows(this, [this] {
        if (!refreshing_) placeLines(isVisible());
      })),
      notice_(new design::NoticeLine(QString(), design::Palette::healthGood, this)),
      lines_(new QWidget(this)),
      rowsPlace_(new Place(rows_, 0, lines_)),
      // The notice keeps the card's spacing above it within its place, so
      // that the spacing opens with it.
      noticePlace_(new Place(notice_, 12, lines_)) {
  // At most one of the first three shows at a time.
  auto* stack = new QVBoxLayout(lines_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  for (QWidget* part : {static_cast<QWidget*>(unreadable_), static_cast<QWidget*>(allClear_),
                        static_cast<QWidget*>(rowsPlace_), static_cast<QWidget*>(noticePlace_)})
    stack->addWidget(part);
  addContent(lines_);
  noticePlace_->hide();
  connect(&session_, &kit::ProtectionSession::changed, this, &StartupCard::refresh);
  refresh();
}

QList<QWidget*> StartupCard::rows() const {
  QList<QWidget*> out;
  for (int i = 0; i < rows_->rowsLayout()->count(); ++i)
    if (QWidget* w = rows_->rowsLayout()->itemAt(i)->widget()) out << w;
  return out;
}

QWidget* StartupCard::row(const kit::ProtectionSession::Risky& risky) {
  const kit::StartupItem& item = risky.item;
  auto* row = new QWidget(rows_);
  auto* layout = rowLayout(row);
  layout->addWidget(new StateMark(State::warning, row), 0, Qt::AlignTop);
  QStringList risks;
  for (kit::StartupRisk r : risky.risks) risks << kit::text(r);
  const QString location = item.program.value_or(item.path.value_or(QString()));
  layout->addWidget(
      textColumn(row, {wholeLine(displayName(item), KitType::label, Ink::textPrimary, Qt::ElideRight),
                       kitLabel(risks.join(QStringLiteral(" · ")), KitType::meta, Ink::warning, true),
                       wholeLine(location, KitType::meta, Ink::textTertiary, Qt::ElideMiddle)}),
      1, Qt::AlignTop);
  layout->addSpacing(8);
  if (session_.removing().contains(item.id)) {
    layout->addWidget(new BusyMark(row), 0, Qt::AlignTop);
  } else if (item.removable) {
    auto* remove = new design::LinkButton(QStringLiteral("Quitar"), row);
    connect(remove, &QAbstractButton::clicked, this, [this, risky] { session_.remove(risky); });
    layout->addWidget(remove, 0, Qt::AlignTop);
  } else if (item.path && actions_.reveal) {
    auto* show = new design::LinkButton(QStringLiteral("Mostrar"), row);
    const QString path = *item.path;
    connect(show, &QAbstractButton::clicked, this, [this, path] { actions_.reveal(path); });
    layout->addWidget(show, 0, Qt::AlignTop);
  }
  return row;
}

void StartupCard::placeLines(bool animate) {
  const QList<QWidget*> shown = rows();
  const bool rowsLeft = std::any_of(shown.begin(), shown.end(), [](QWidget* r) { return !r->isHidden(); });
  rowsPlace_->setVisible(rowsLeft);
  // The all-clear line waits for the last row to have gone out, then takes
  // its place, fading in.
  const bool clear = session_.startupReadable() && session_.risky().empty() && !rowsLeft;
  const bool appears = clear && allClear_->isHidden();
  allClear_->setVisible(clear);
  if (appears && animate) allClear_->fadeIn(ProtectionCard::removalSpring);
}

void StartupCard::followNotice(bool animate, bool opens) {
  const auto& notice = session_.notice();
  notice_->setText(notice.value_or(QString()));
  if (!notice) {
    noticeIn_.jumpTo(1);
    noticePlace_->hide();
    return;
  }
  if (!noticePlace_->isHidden() || closing_) return;
  noticePlace_->show();
  if (!animate) {
    noticeIn_.jumpTo(1);
    return;
  }
  noticeOpens_ = opens;
  noticeIn_.jumpTo(0);
  noticeIn_.animateTo(1, ProtectionCard::removalSpring);
  noticeStepped();
}

void StartupCard::noticeStepped() {
  if (!noticeIn_.running()) {
    notice_->setGraphicsEffect(nullptr);
    noticePlace_->release();
    return;
  }
  const double shown = std::clamp(noticeIn_.value(), 0.0, 1.0);
  auto* effect = qobject_cast<design::StepEffect*>(notice_->graphicsEffect());
  if (!effect) {
    effect = new design::StepEffect(notice_);
    notice_->setGraphicsEffect(effect);
  }
  effect->setLook({0, 0, shown, 0});
  if (noticeOpens_) noticePlace_->hold(int(std::lround(shown * noticePlace_->natural(lines_->width()))));
}

void StartupCard::holdClosingPlace() {
  const int width = lines_->width();
  int room = heightAt(allClear_, width);
  if (session_.notice() && noticePlace_->isHidden()) room += noticePlace_->natural(width);
  const double gone = std::clamp(lastRowsOut_.value(), 0.0, 1.0);
  rowsPlace_->hold(int(std::lround(closingFrom_ + (room - closingFrom_) * gone)));
}

void StartupCard::stopClosing() {
  closing_ = false;
  rowsPlace_->release();
}

void StartupCard::lastRowsStepped() {
  if (!closing_) return;
  if (lastRowsOut_.value() < outOfSight) {
    holdClosingPlace();
    return;
  }
  stopClosing();
  for (QWidget* leaving : rows()) leaving->hide();
  placeLines(isVisible());
  // In the room the rows left: it is open already.
  followNotice(isVisible(), false);
}

void StartupCard::refresh() {
  setTrailing(kit::ByteFormat::count(session_.startupChecked()) + QStringLiteral(" revisados"));
  const bool readable = session_.startupReadable();
  const auto& risky = session_.risky();
  unreadable_->setVisible(!readable);
  const bool live = shown_.has_value() && isVisible();
  refreshing_ = true;

  // Unreadable items show no rows at all; otherwise the rows follow the
  // items, sliding only once the card has been built and while it is seen.
  using Risky = kit::ProtectionSession::Risky;
  const std::vector<Risky> items = readable ? risky : std::vector<Risky>{};
  auto shown = std::make_pair(items, session_.removing());
  if (shown_ != shown) {
    const bool animate = live && readable;
    // Rows that come back while the last ones go out keep the place open.
    if (closing_ && !items.empty()) stopClosing();
    QStringList ids;
    for (const auto& r : items) ids << r.item.id;
    design::followRows(rows_->rowsLayout(), ids, [&](int i) { return row(items[std::size_t(i)]); }, animate,
                       ProtectionCard::removalSpring);
    shown_ = std::move(shown);
    // The last rows going out: follow them on their own spring, so that the
    // line comes as soon as they are out of sight, not once the spring's
    // last ripple has died down; their place closes as they go.
    if (animate && items.empty() && !rows_->rowsLayout()->isEmpty() && !closing_) {
      closingFrom_ = rowsPlace_->height();
      lastRowsOut_.jumpTo(0);
      closing_ = true;
      lastRowsOut_.animateTo(1, ProtectionCard::removalSpring);
      holdClosingPlace();
    }
  }
  refreshing_ = false;
  placeLines(false);
  followNotice(live, true);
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
    const QString icon =
        kit::DesktopEntry::fileValue(finding.path, QStringLiteral("Icon")).value_or(QString()).trimmed();
    layout->addWidget(new AppIcon(icon, 28, row), 0, Qt::AlignVCenter);
    const QColor tint = finding.issue == kit::AppFinding::Issue::unsignedCode ? Ink::warning : Ink::textTertiary;
    layout->addWidget(textColumn(row, {wholeLine(finding.name(), KitType::label, Ink::textPrimary, Qt::ElideRight),
                                       kitLabel(finding.text(), KitType::meta, tint, true)}),
                      1, Qt::AlignVCenter);
    if (actions_.reveal) {
      layout->addSpacing(8);
      auto* show = new design::LinkButton(QStringLiteral("Mostrar"), row);
      const QString path = finding.path;
      connect(show, &QAbstractButton::clicked, this, [this, path] { actions_.reveal(path); });
      layout->addWidget(show, 0, Qt::AlignVCenter);
    }
    stack->addWidget(row);
  }
  addContent(rows);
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
  for (const auto& g : *grants) clients.insert(g.client);
  setTrailing(kit::ByteFormat::count(clients.size()) + QStringLiteral(" apps"));
  if (grants->empty()) {
    addContent(new AllClear(allClearText, this));
    return;
  }
  // By service id, each group in the grants' order.
  std::map<QString, std::vector<kit::PermissionGrant>> groups;
  for (const auto& g : *grants) groups[g.service].push_back(g);
  auto* rows = new QWidget(this);
  auto* stack = new QVBoxLayout(rows);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  for (auto& [service, group] : groups) {
    auto* row = new PermissionRow(std::move(group), actions_, rows);
    row->setObjectName(service);
    stack->addWidget(row);
  }
  addContent(rows);
}

PermissionRow::PermissionRow(std::vector<kit::PermissionGrant> grants, ProtectionActions actions, QWidget* parent)
    : design::SurfaceFrame(14, parent), grants_(std::move(grants)) {
  setAttribute(Qt::WA_Hover);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(12);
  const kit::PermissionGrant& first = grants_.front();
  QStringList names;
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
    if (iconCount_ == 4) break;
    // Each later icon reaches 6 over the one before and is drawn over it.
    design::addBleeding(icons, new AppIcon(kit::AppName::iconName(g.client), 24, strip),
                        QMargins(iconCount_ == 0 ? 0 : 6, 0, 0, 0));
    ++iconCount_;
  }
  layout->addWidget(strip, 0, Qt::AlignVCenter);
  const QString url = first.settingsURL();
  if (actions.leadsTo(url)) {
    auto* review = new design::LinkButton(QStringLiteral("Revisar"), this);
    connect(review, &QAbstractButton::clicked, this, [actions, url] { actions.openLink(url); });
    layout->addWidget(review, 0, Qt::AlignVCenter);
  }
}

void PermissionRow::enterEvent(QEnterEvent* event) {
  setHovering(true);
  design::SurfaceFrame::enterEvent(event);
}

void PermissionRow::leaveEvent(QEvent* event) {
  setHovering(false);
  design::SurfaceFrame::leaveEvent(event);
}

}  // namespace sorvel::protection

#include "moc_protection_cards.cpp"
