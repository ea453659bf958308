#include "ui/apps/apps_results.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "kit/apps/app_processes.h"
#include "kit/core/app_closer.h"
#include "kit/core/byte_format.h"
#include "kit/shell/app_model.h"
#include "ui/design/accessibility.h"
#include "ui/design/choreography.h"
#include "ui/design/drawing.h"
#include "ui/design/figures.h"
#include "ui/design/file_icons.h"
#include "ui/design/hero_art.h"
#include "ui/design/hero_row.h"
#include "ui/design/keyed_rows.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/line_text.h"
#include "ui/design/scrolling.h"
#include "ui/design/surface.h"

namespace sorvel::apps {

namespace Ink = design::Ink;
using design::KitText;
using design::KitType;

namespace {

// A new focus: the panes trade places 12 px apart on this spring.
const QPointF paneTravel(12, 0);
const design::Animation focusSpring = design::Motion::spring(0.4, 0.9);

using design::fittedText;

// A picture of a fixed size (application icons).
class Picture : public QWidget {
 public:
  Picture(QPixmap pixmap, int size, QWidget* parent) : QWidget(parent), pixmap_(std::move(pixmap)) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(QRectF(rect()), pixmap_, QRectF());
  }

 private:
  QPixmap pixmap_;
};

// The detail pane's icon, with its soft shadow.
class ShadowedPicture : public QWidget {
 public:
  ShadowedPicture(QPixmap pixmap, int size, QWidget* parent) : QWidget(parent), pixmap_(std::move(pixmap)), size_(size) {
    setFixedSize(size + 24, size + 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF icon(12, 6, size_, size_);
    design::paintBlurredShape(p, design::continuousRect(icon, size_ * 0.22), QColor::fromRgbF(0, 0, 0, 0.3f), 10,
                              QPointF(0, 6));
    p.drawPixmap(icon, pixmap_, QRectF());
  }

 private:
  QPixmap pixmap_;
  int size_;
};

QPixmap appIcon(const kit::AppInfo& app, int size, qreal ratio) {
  return design::AppIcons::shared().icon(app.id, app.path, size, ratio);
}

}  // namespace

AppsActions AppsActions::of(kit::AppModel&) {
  return {[](const kit::AppInfo& app, std::function<void()> then) {
    kit::AppCloser& closer = kit::AppCloser::shared();
    closer.quit(kit::AppProcesses::toQuit(app, closer), std::move(then));
  }};
}

// ---- AppRow ------------------------------------------------------------------------------

namespace {

// The row's label, the whole row beside the tick: the app's icon, its name
// over its badge, and its size at the far end. A plain button that focuses
// the app, also with Return.
class AppButton : public design::KitButton {
 public:
  explicit AppButton(AppRow* row) : KitButton(row), row_(row) { setTakesReturn(); }
  bool accessibleSelected() const override { return row_->accessibleSelected(); }
  // Its part of the row's card, at the card's radius.
  design::FocusRing focusRing() const override { return {QRectF(rect()), AppRow::radius}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::AppInfo& app = row_->app();
    const double height = AppRow::height, padding = AppRow::padding, spacing = AppRow::spacing;
    // Laid out on the row: the button starts where the tick ends.
    p.translate(-x(), 0);
    const double rowWidth = x() + width();
    const QRectF icon(padding + design::RoundCheckbox::markSize + spacing, (height - AppRow::iconSize) / 2,
                      AppRow::iconSize, AppRow::iconSize);
    p.drawPixmap(icon, appIcon(app, int(AppRow::iconSize), devicePixelRatioF()), QRectF());
    const KitText size(kit::ByteFormat::string(app.bytes + app.leftoversBytes), KitType::label);
    const double sizeLeft = rowWidth - padding - size.width();
    const double left = icon.right() + spacing;
    const KitText name = fittedText(app.name, KitType::label, sizeLeft - spacing - left);
    const KitText second = fittedText(AppRow::badge(app), KitType::meta, sizeLeft - spacing - left);
    const double top = (height - (name.height() + 2 + second.height())) / 2;
    p.setPen(Ink::textPrimary);
    name.draw(p, {left, top + name.ascent()});
    p.setPen(app.isRunning ? Ink::warning : Ink::textTertiary);
    second.draw(p, {left, top + name.height() + 2 + second.ascent()});
    p.setPen(Ink::textSecondary);
    size.draw(p, {sizeLeft, (height - size.height()) / 2 + size.ascent()});
  }

 private:
  AppRow* row_;
};

}  // namespace

AppRow::AppRow(kit::AppsSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      checkbox_(new design::RoundCheckbox(QString(), design::WorldPalette::apps, this)),
      button_(new AppButton(this)) {
  design::installKitAccessibility();
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  connect(checkbox_, &QAbstractButton::clicked, this, [this] {
    session_.toggle(app_);
    checkbox_->setChecked(session_.selected().contains(app_.id));
  });
  connect(button_, &QAbstractButton::clicked, this, [this] { session_.setFocusedId(app_.id); });
}

QString AppRow::badge(const kit::AppInfo& app) {
  if (app.isSystem) return QStringLiteral("Viene con macOS");
  if (app.isRunning) return QStringLiteral("Abierta: ciérrala para desinstalar");
  if (!app.version) return QStringLiteral("Sin versión");
  return QStringLiteral("Versión ") + *app.version;
}

void AppRow::setApp(const kit::AppInfo& app) {
  app_ = app;
  const QString said = app_.name + QStringLiteral(", ") + badge(app_) + QStringLiteral(", ") +
                       kit::ByteFormat::string(app_.bytes + app_.leftoversBytes);
  design::setReaderName(this, said);
  design::setReaderName(button_, said);
  design::setReaderName(checkbox_, app_.name);
  checkbox_->setChecked(session_.selected().contains(app_.id));
  checkbox_->setEnabled(kit::AppsSession::pickable(app_));
  // The app shown in the pane is told as chosen: the row's and its button's.
  if (accessibleSelected() != toldSelected_) {
    toldSelected_ = accessibleSelected();
    design::announceSelected(this);
    design::announceSelected(button_);
  }
  update();
  button_->update();
}

bool AppRow::accessibleSelected() const { return session_.focusedId() == app_.id; }

void AppRow::resizeEvent(QResizeEvent*) {
  const double mark = design::RoundCheckbox::markSize;
  checkbox_->setGeometry(QRectF(padding, (height - mark) / 2, mark, mark).toRect());
  const int tickEnd = checkbox_->geometry().right() + 1;
  button_->setGeometry(tickEnd, 0, width() - tickEnd, height);
}

void AppRow::enterEvent(QEnterEvent*) {
  hovering_ = true;
  design::animateOrJump(hover_, 1, design::Motion::hover);
}

void AppRow::leaveEvent(QEvent*) {
  hovering_ = false;
  design::animateOrJump(hover_, 0, design::Motion::hover);
}

void AppRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
}

void AppRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) button_->click();
}

void AppRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card(rect());
  const bool focused = session_.focusedId() == app_.id;
  design::paintSurfaceFill(p, card, focused, hover_.value(), radius);
  design::paintSurfaceStroke(p, card, focused, radius);
}

// ---- AppDetail ---------------------------------------------------------------------------

QString AppDetail::subtitleText(const kit::AppInfo& app) {
  QStringList parts;
  if (app.version) parts << QStringLiteral("Versión ") + *app.version;
  if (app.bundleId) parts << *app.bundleId;
  return parts.join(QStringLiteral(" · "));
}

AppDetail::AppDetail(kit::AppsSession& session, const AppsActions& actions, const kit::AppInfo& app, QWidget* parent)
    : QWidget(parent), session_(session), app_(app) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(spacing);

  // The header: the icon, the name over its version line, and the close
  // link of a running application at the far end while the row holds them
  // all whole (`fitTo`); where it does not, the link goes under the version
  // line and the name takes the room beside the icon. What is still too
  // long is cut at its end.
  header_ = new QHBoxLayout();
  header_->setSpacing(16);
  icon_ = new ShadowedPicture(appIcon(app_, iconSize, devicePixelRatioF()), iconSize, this);
  header_->addWidget(icon_);
  names_ = new QWidget(this);
  // The name and its line, 4 apart, stand together beside the middle of the
  // icon, and the link under them when it is there. Each keeps no more than
  // its whole width, from the leading edge.
  lines_ = new QVBoxLayout(names_);
  lines_->setContentsMargins(0, 0, 0, 0);
  lines_->setSpacing(4);
  lines_->addStretch(1);
  name_ = new design::LineText(app_.name, KitType::title, Ink::textPrimary, Qt::ElideRight, names_);
  name_->setMaximumWidth(name_->wholeWidth());
  lines_->addWidget(name_, 0, Qt::AlignLeft);
  subtitle_ = new design::LineText(subtitleText(app_), KitType::meta, Ink::textTertiary, Qt::ElideRight, names_);
  subtitle_->setMaximumWidth(subtitle_->wholeWidth());
  lines_->addWidget(subtitle_, 0, Qt::AlignLeft);
  linkGap_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  lines_->addItem(linkGap_);
  lines_->addStretch(1);
  names_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  names_->setMaximumWidth(std::max(name_->wholeWidth(), subtitle_->wholeWidth()));
  header_->addWidget(names_, 1);
  header_->addStretch(0);
  if (app_.isRunning) {
    close_ = new design::LinkButton(QStringLiteral("Cerrar ") + app_.name, this);
    close_->setCuttable();
    close_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    close_->setMaximumWidth(close_->sizeHint().width());
    close_->setMinimumWidth(close_->minimumSizeHint().width());
    auto quit = actions.quit;
    const kit::AppInfo running = app_;
    // The continuation outlives this pane (the closer's wait): it holds only the session.
    connect(close_, &QAbstractButton::clicked, this, [this, quit, running] {
      QPointer<kit::AppsSession> session = &session_;
      if (quit) quit(running, [session] {
        if (session) session->scan();
      });
    });
    header_->addWidget(close_, 1, Qt::AlignVCenter);
    // Shown while the session says the closer reaches the application.
    close_->setVisible(session_.closable(app_));
  }
  column->addLayout(header_);

  // The figures, on one line, or on as many as the pane needs.
  figures_ = new QVBoxLayout();
  figures_->setSpacing(12);
  const std::pair<const char*, std::uint64_t> stats[] = {
      {"App", app_.bytes}, {"Restos", app_.leftoversBytes}, {"Se libera", session_.bytesOf(app_)}};
  for (const auto& [name, bytes] : stats) {
    auto* stat = new QWidget(this);
    auto* pair = new QVBoxLayout(stat);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(2);
    pair->addWidget(kitLabel(QString::fromUtf8(name), KitType::meta, Ink::textTertiary, stat));
    auto* figure = new design::CountingBytes(double(bytes), KitType::headline, stat);
    stats_.push_back(figure);
    pair->addWidget(figure);
    statBoxes_.push_back(stat);
    statLines_.push_back(0);
  }
  figureLine(0);
  for (QWidget* stat : statBoxes_) figureLines_[0]->insertWidget(figureLines_[0]->count() - 1, stat);
  column->addLayout(figures_);

  column->addWidget(design::hairline(this));

  if (app_.isSystem) {
    auto* text = kitLabel(QStringLiteral("Esta app viene con macOS y no se puede desinstalar."), KitType::body,
                       Ink::textTertiary, this);
    text->setWordWrap(true);
    column->addWidget(text);
  } else if (app_.leftovers.empty()) {
    column->addWidget(kitLabel(QStringLiteral("No deja restos en tu Biblioteca."), KitType::body, Ink::textTertiary, this));
  } else {
    column->addWidget(kitLabel(QStringLiteral("Restos en tu Biblioteca"), KitType::headline, Ink::textPrimary, this));
    auto* scroller = new QScrollArea(this);
    design::makeClear(scroller);
    auto* list = new QWidget(scroller);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const kit::Leftover& leftover : app_.leftovers) {
      // Each leftover a row of the column, for Home and End to go to.
      auto* line = new QWidget(list);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 8, 0, 8);
      row->setSpacing(12);
      auto* box = new design::RoundCheckbox(QString(), design::WorldPalette::apps, line);
      box->setAccessibleName(leftover.path);
      connect(box, &QAbstractButton::clicked, this, [this, leftover] { session_.toggleLeftover(leftover, app_); });
      boxes_.push_back(box);
      row->addWidget(box, 0, Qt::AlignVCenter);
      auto* texts = new QVBoxLayout();
      texts->setSpacing(2);
      // The kind and the warning wrap in a narrow pane; a long path loses its
      // middle, never the folder's own name at its end.
      texts->addWidget(design::wrappingLabel(leftover.kind, KitType::label, Ink::textPrimary, line));
      texts->addWidget(new design::LineText(leftover.path, KitType::meta, Ink::textTertiary, Qt::ElideMiddle, line));
      if (!leftover.isCertain())
        texts->addWidget(
            design::wrappingLabel(QStringLiteral("Coincide por nombre: revísalo"), KitType::meta, Ink::warning, line));
      row->addLayout(texts, 1);
      row->addWidget(kitLabel(kit::ByteFormat::string(leftover.bytes), KitType::label, Ink::textSecondary, line), 0,
                     Qt::AlignVCenter);
      rows->addWidget(line);
    }
    rows->addStretch(1);
    design::setClearWidget(scroller, list);
    column->addWidget(scroller, 1);
  }
  // What the pane holds stands at its top; the list of leftovers, when
  // there is one, takes the height left.
  column->addStretch(app_.isSystem || app_.leftovers.empty() ? 1 : 0);
  connect(&session_, &kit::AppsSession::changed, this, &AppDetail::refresh);
  refresh();
}

design::LinkButton* AppDetail::closeButton() const { return close_ && !close_->isHidden() ? close_ : nullptr; }

void AppDetail::refresh() {
  if (close_) close_->setVisible(session_.closable(app_));
  const QSet<QString> chosen = session_.leftovers().value(app_.id);
  for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked(chosen.contains(app_.leftovers[i].path));
  const double freed = double(session_.bytesOf(app_));
  if (stats_[2]->text() != kit::ByteFormat::string(session_.bytesOf(app_))) {
    stats_[2]->animateTo(freed, design::Motion::selection);
    // A wider figure may no longer share its line.
    if (width() > 0) fitTo(width());
  }
}

QHBoxLayout* AppDetail::figureLine(std::size_t index) {
  while (figureLines_.size() <= index) {
    auto* line = new QHBoxLayout();
    line->setSpacing(24);
    line->addStretch(1);
    figures_->addLayout(line);
    figureLines_.push_back(line);
  }
  return figureLines_[index];
}

bool AppDetail::placeLink(int inner) {
  if (!close_) return false;
  // The row holds the lines and the link when both show whole beside the
  // icon; the decision reads whole widths only, so a link under the name
  // comes back at the width it left at.
  const int spacing = header_->spacing();
  const int lines = std::max(name_->wholeWidth(), subtitle_->wholeWidth());
  const bool under = icon_->width() + spacing + lines + spacing + close_->sizeHint().width() > inner;
  if (under == linkUnder_) return false;
  linkUnder_ = under;
  // A new parent takes the keyboard focus from it; it keeps it here.
  const bool focused = close_->hasFocus();
  if (under) {
    header_->removeWidget(close_);
    close_->setParent(names_);
    // 8 under the version line, with the lines' own spacing.
    linkGap_->changeSize(0, 8 - lines_->spacing(), QSizePolicy::Minimum, QSizePolicy::Fixed);
    lines_->insertWidget(lines_->indexOf(linkGap_) + 1, close_, 0, Qt::AlignLeft);
    names_->setMaximumWidth(std::max(lines, close_->sizeHint().width()));
  } else {
    lines_->removeWidget(close_);
    close_->setParent(this);
    linkGap_->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    lines_->invalidate();
    header_->addWidget(close_, 1, Qt::AlignVCenter);
    names_->setMaximumWidth(lines);
  }
  // Shown again where it was shown (a new parent hides it).
  close_->setVisible(session_.closable(app_));
  if (focused) close_->setFocus(Qt::OtherFocusReason);
  return true;
}

void AppDetail::fitTo(int width) {
  const int inner = width - 2 * padding;
  bool moved = placeLink(inner);
  // As many figures on a line as it holds with each at its least (a figure
  // shown whole), the rest on the next.
  std::size_t line = 0;
  int used = 0;
  for (std::size_t i = 0; i < statBoxes_.size(); ++i) {
    const int needed = statBoxes_[i]->minimumSizeHint().width();
    if (used > 0 && used + figureLine(line)->spacing() + needed > inner) {
      ++line;
      used = 0;
    }
    used += (used > 0 ? figureLine(line)->spacing() : 0) + needed;
    if (statLines_[i] == line) continue;
    figureLines_[statLines_[i]]->removeWidget(statBoxes_[i]);
    QHBoxLayout* to = figureLine(line);
    // After the figures before it on that line, before the line's stretch.
    int at = 0;
    for (std::size_t j = 0; j < i; ++j) at += statLines_[j] == line;
    to->insertWidget(at, statBoxes_[i]);
    statLines_[i] = line;
    moved = true;
  }
  if (!moved) return;
  // What the pane needs now, at once for the page's layout to read.
  layout()->activate();
  updateGeometry();
}

void AppDetail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  design::paintSurfaceFill(p, QRectF(rect()), false, false, radius);
  design::paintSurfaceStroke(p, QRectF(rect()), false, radius);
}

// ---- AppsResults ---------------------------------------------------------------------------

QString AppsResults::titleText(std::uint64_t bytes) {
  return kit::ByteFormat::string(bytes) + QStringLiteral(" para desinstalar");
}

QString AppsResults::summaryText(const std::optional<kit::AppsReport>& report) {
  const std::size_t n = report ? report->apps.size() : 0;
  return QStringLiteral("%1 apps · %2 en total").arg(n).arg(kit::ByteFormat::string(report ? report->totalBytes : 0));
}

AppsResults::AppsResults(kit::AppsSession& session, AppsActions actions, QWidget* parent)
    : QWidget(parent),
      session_(session),
      actions_(std::move(actions)),
      title_(kitLabel({}, KitType::title, Ink::textPrimary, this)),
      summary_(kitLabel({}, KitType::meta, Ink::textTertiary, this)),
      search_(new QLineEdit(this)),
      column_(new design::VirtualColumn(
          AppRow::height, 4, 16, [this](QWidget* viewport) { return new AppRow(session_, viewport); },
          [this](QWidget* row, int index) { static_cast<AppRow*>(row)->setApp(apps_[std::size_t(index)]); }, this)) {
  column_->setEntrance(14);
  // The figure of the title rolls to each new selection.
  picked_ = new design::RollingFigure(title_, double(session_.selectedBytes()),
                                      [this] { title_->setText(titleText(design::figureBytes(picked_->value()))); });
  picked_->tellAs([](double bytes) { return titleText(design::figureBytes(bytes)); });
  title_->setText(titleText(session_.selectedBytes()));
  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(spacing);

  list_ = new QWidget(this);
  QWidget* list = list_;
  list->setFixedWidth(listWidth);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* header = new QVBoxLayout();
  header->setSpacing(4);
  title_->setParent(list);
  summary_->setParent(list);
  header->addWidget(title_);
  header->addWidget(summary_);
  column->addLayout(header);

  // The search field: a magnifier and the text on a quiet surface.
  auto* field = new design::SurfaceFrame(12, list);
  field->setFixedHeight(32);
  auto* fieldRow = new QHBoxLayout(field);
  fieldRow->setContentsMargins(12, 0, 12, 0);
  fieldRow->setSpacing(8);
  auto* glass = new design::KitIconView(design::KitIcon::feature(QStringLiteral("magnifyingglass")), 12, QFont::Normal, field);
  glass->setColor(Ink::textTertiary);
  fieldRow->addWidget(glass, 0, Qt::AlignVCenter);
  search_->setParent(field);
  design::styleSearchText(search_, QStringLiteral("Buscar apps…"));
  search_->setText(session_.query());
  fieldRow->addWidget(search_, 1);
  column->addWidget(field);
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { session_.setQuery(text); });

  column_->setParent(list);
  column->addWidget(column_, 1);
  page->addWidget(list);
  page->addStretch(0);
  design::staggerIn(list, 0);
  connect(&session_, &kit::AppsSession::changed, this, &AppsResults::refresh);
  refresh();
}

void AppsResults::refresh() {
  picked_->rollTo(double(session_.selectedBytes()), design::Motion::figureRoll);
  summary_->setText(summaryText(session_.report()));
  column_->follow(apps_, session_.visibleApps());
  for (const auto& [index, row] : column_->rowsInView()) row->update();

  // The pane is known by its app: another app's pane replaces it, moving
  // 12 px while the two cross-fade; new facts about the same app redraw it
  // in place.
  const kit::AppInfo* focused = session_.focusedId() ? session_.app(*session_.focusedId()) : nullptr;
  const bool sameApp = detail_ && focused && detail_->app().id == focused->id;
  if (sameApp && detail_->app() == *focused) return;
  AppDetail* old = std::exchange(detail_, nullptr);
  if (old) {
    // Out of the page's layout, where it stands, until it goes.
    const QRect at = old->geometry();
    layout()->removeWidget(old);
    old->setGeometry(at);
  }
  if (focused) {
    detail_ = new AppDetail(session_, actions_, *focused, this);
    static_cast<QHBoxLayout*>(layout())->insertWidget(1, detail_, 1);
    fitDetail();
    detail_->show();
    if (!sameApp) design::swapIn(detail_, paneTravel, focusSpring);
  }
  if (!old) return;
  // The focus in the old pane goes in one move to the same control of the
  // same app's new pane; else to the row of the app now shown, which says
  // its name and that it is the one shown; else to the new pane's first
  // control or its title; else to the search field. Then the old pane goes.
  QWidget* fallback = nullptr;
  if (design::holdsFocus(old) && detail_) {
    const auto row = std::find_if(apps_.begin(), apps_.end(),
                                  [&](const kit::AppInfo& app) { return app.id == detail_->app().id; });
    if (row != apps_.end())
      if (auto* shown = static_cast<AppRow*>(column_->bringRow(static_cast<int>(row - apps_.begin()))))
        fallback = shown->button();
    if (!fallback) fallback = design::arrivalPlace(detail_);
  }
  std::vector<design::KeyedRow> fresh;
  if (detail_) fresh.push_back({detail_->app().id, detail_});
  design::replaceRows({{old->app().id, old}}, fresh, fallback ? fallback : search_, design::Gone::toFallback,
                      [sameApp](QWidget* pane) {
                        if (sameApp)
                          design::retire(pane);
                        else
                          design::swapOut(pane, paneTravel, focusSpring, [pane] { pane->deleteLater(); });
                      });
}

void AppsResults::fitDetail() {
  if (!detail_) return;
  detail_->fitTo(width() - spacing - listWidth);
  // At once, not at the next turn of the event loop: the page has just
  // been laid out for its new size with the pane as it was.
  layout()->activate();
}

void AppsResults::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitDetail();
}

// ---- AppsDone -------------------------------------------------------------------------------

std::uint64_t AppsDone::freedBytes(const kit::AppsSession& session) {
  std::uint64_t sum = 0;
  for (const auto& outcome : session.outcomes()) sum += outcome.freedBytes();
  return sum;
}

namespace {
const QString doneCaption = QStringLiteral("Las apps y sus restos están en la Papelera.");
}

AppsDone::AppsDone(kit::AppsSession& session, QWidget* parent)
    : QWidget(parent),
      figure_(new design::BigNumber(freedBytes(session), QStringLiteral("Liberaste"), doneCaption, true, this)) {
  auto* art = new design::HeroArt(design::Art::module(kit::Module::apps), design::WorldPalette::apps,
                                  design::HeroArt::Mode::done, 340, this);

  auto* words = new QWidget(this);
  auto* column = new QVBoxLayout(words);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addStretch(1);
  column->addWidget(figure_);
  design::staggerIn(figure_, 0);
  // The lines stand under the figure as a plain column, and scroll where
  // the page has no room for them all.
  lines_ = new design::FittingColumn(column->spacing(), words);
  // A stop of Tab's where it scrolls: a reader hears what it lists by the
  // words above it.
  lines_->setAccessibleName(doneCaption);
  column->addWidget(lines_);
  QWidget* list = lines_->widget();
  int position = 0;
  for (const auto& outcome : session.outcomes()) {
    auto* line = new QWidget(list);
    line->setMaximumWidth(420);
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(0, 0, 0, 0);
    lineRow->setSpacing(12);
    lineRow->addWidget(new Picture(appIcon(outcome.app, 24, devicePixelRatioF()), 24, line));
    // The name takes the line's room beside the icon and the words (the
    // art gives way for it), cut at its end where it has no more.
    auto* name = new design::LineText(outcome.app.name, KitType::label, Ink::textPrimary, Qt::ElideRight, line);
    name->keepWhole();
    lineRow->addWidget(name);
    lineRow->addStretch(1);
    const kit::UninstallWords said = kit::uninstallWords(outcome.app, outcome.report);
    auto* text = kitLabel(said.text, KitType::meta, said.removed ? design::Palette::healthGood : Ink::warning, line);
    lineRow->addWidget(text);
    outcomeLines_.emplace_back(name, text);
    lines_->rows()->addWidget(line);
    design::staggerIn(line, ++position);
  }
  column->addStretch(1);
  new design::HeroRow(this, art, words);
}

}  // namespace sorvel::apps

#include "moc_apps_results.cpp"
