/*
 * Builds the tools page: a header with the title and a search field, over a scrolling grid that
 * holds one card per tool. ToolsScreen::refresh reads the favourites from the settings and the
 * query from the field. It asks kit::tools::visible for an order, sets every card's star and
 * passes the order to ToolsGrid::arrange, which maps each tool to its card and hides the cards
 * left out. A star click goes from the card to the page, which toggles the favourite in the
 * settings, and the settings' change signal brings refresh back with animation. Each card listens
 * to the maintenance session on its own, showing its job's spinner, done or failed line, and fades
 * when its tool cannot run.
 */
#include "ui/tools/tools_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/core/settings.h"
#include "kit/shell/app_model.h"
#include "ui/design/choreography.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_type.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/scrolling.h"
#include "ui/design/small_spinner.h"
#include "ui/design/tokens.h"
#include "ui/tools/screen_cleaner.h"

namespace sorvel::tools {

namespace Ink = design::Ink;
using design::KitType;
using kit::Tool;

namespace {

// The search field's rounded resting surface.
class SearchSurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the stroke on pixel centres, so the antialiased edge is not cut
    // off at the widget's border.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    design::paintSurfaceFill(p, r, false, false, 12);
    design::paintSurfaceStroke(p, r, false, 12);
  }
};

}  // namespace

// ---- Favourite star ----------------------------------------------------------------

FavoriteStar::FavoriteStar(QString tool, QWidget* parent) : KitButton(parent), tool_(std::move(tool)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFavorite(false);
}

void FavoriteStar::setFavorite(bool favorite) {
  // This is worked out before the assignment, so only a real flip is announced; the page calls
  // setFavorite on every card at each refresh, and a repeated value stays silent.
  const bool changed = favorite != favorite_;
  favorite_ = favorite;
  setToolTip(favorite_ ? QStringLiteral("Quitar de favoritas") : QStringLiteral("Añadir a favoritas"));
  update();
  // Space on it while it has the focus: a reader hears what it does now.
  if (changed) design::announceChange(this);
}

// For a tool titled "X" that is already a favourite this reads "Quitar X de favoritas"; otherwise
// it reads "Añadir X a favoritas".
QString FavoriteStar::accessibleText() const {
  return favorite_ ? QStringLiteral("Quitar ") + tool_ + QStringLiteral(" de favoritas")
                   : QStringLiteral("Añadir ") + tool_ + QStringLiteral(" a favoritas");
}

void FavoriteStar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  design::paintGlyph(p, QRectF(rect()), favorite_ ? QStringLiteral("star.fill") : QStringLiteral("star"), 14,
                     QFont::Normal, favorite_ ? design::WorldPalette::tools.glow : Ink::textTertiary);
}

// ---- Card ---------------------------------------------------------------------------

ToolCard::ToolCard(kit::AppModel& model, Tool tool, QWidget* parent)
    : SurfaceFrame(18, parent), model_(model), tool_(tool), growth_(new design::HoverGrowth(this, 1.01)) {
  // The tool's id becomes the object name, so a card can be found by its tool.
  setObjectName(kit::tools::id(tool));
  setMinimumHeight(minimumHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto* top = new QHBoxLayout();
  tile_ = new design::IconTile(design::KitIcon::feature(kit::tools::symbol(tool)), design::WorldPalette::tools, 44, this);
  top->addWidget(tile_, 0, Qt::AlignTop);
  top->addStretch(1);
  star_ = new FavoriteStar(kit::tools::title(tool), this);
  // The card does not flip its own star; it only passes the click on, and the star changes when
  // the page rereads the settings and calls setFavorite.
  connect(star_, &QAbstractButton::clicked, this, &ToolCard::favoriteToggled);
  top->addWidget(star_, 0, Qt::AlignTop);
  column->addLayout(top);
  title_ = design::wrappingLabel(kit::tools::title(tool), KitType::headline, Ink::textPrimary, this);
  column->addWidget(title_);
  detail_ = design::wrappingLabel(kit::tools::detail(tool), KitType::meta, Ink::textSecondary, this);
  column->addWidget(detail_);
  column->addStretch(1);

  auto* actions = new QHBoxLayout();
  actions->setSpacing(8);
  // Only a tool with a task gets a spinner; busy_ stays null otherwise, and every later use checks
  // for that.
  if (kit::tools::task(tool)) {
    busy_ = new design::SmallSpinner(16, design::SmallSpinner::Speech::inFlight, this);
    actions->addWidget(busy_, 0, Qt::AlignVCenter);
  }
  // Every card gets both notice lines; refresh decides which one, if either, is visible.
  done_ = new design::NoticeLine(QStringLiteral("Hecho"), design::Palette::healthGood, this);
  failed_ = new design::NoticeLine(QStringLiteral("No se pudo ejecutar"), Ink::warning, this);
  actions->addWidget(done_, 0, Qt::AlignVCenter);
  actions->addWidget(failed_, 0, Qt::AlignVCenter);
  actions->addStretch(1);
  if (kit::tools::needsAdmin(tool)) {
    auto* lock = new design::KitIconView(design::KitIcon::mark(design::KitIcon::Mark::lock), 9, QFont::Normal, this);
    lock->setColor(Ink::textTertiary);
    lock->setToolTip(QStringLiteral("Pide la contraseña de administrador"));
    lock->setObjectName(QStringLiteral("lock"));
    actions->addWidget(lock, 0, Qt::AlignVCenter);
  }
  button_ = new design::LinkButton(kit::tools::buttonLabel(tool), this);
  design::nameItemAction(button_, kit::tools::title(tool));
  // The spinner's description is taken from the button's accessible name, which nameItemAction has
  // just set, so these two calls must stay in this order.
  if (busy_) busy_->setWork(button_->accessibleName());
  connect(button_, &QAbstractButton::clicked, this, [this] {
    // perform receives a callback that starts the shared screen cleaner with the flag it is given;
    // whether and when it calls it is up to kit::tools.
    kit::tools::perform(model_, tool_, [](bool lock) { ScreenCleaner::shared().start(lock); });
  });
  actions->addWidget(button_, 0, Qt::AlignVCenter);
  column->addLayout(actions);

  // The card refreshes on every change of the maintenance session and once now, so its first look
  // already matches the session.
  connect(&model_.maintenance(), &kit::ModuleSession::changed, this, &ToolCard::refresh);
  refresh();
}

QString ToolCard::stateText() const {
  // isVisibleTo(this) keeps the answer right even while the card itself is hidden, for example
  // when the search filters it out.
  if (done_->isVisibleTo(this)) return done_->text();
  if (failed_->isVisibleTo(this)) return failed_->text();
  return {};
}

void ToolCard::refresh() {
  using State = kit::MaintenanceSession::ToolState;
  // A tool without a task keeps an empty state, so neither notice shows and it never counts as
  // running.
  const auto job = kit::tools::task(tool_);
  std::optional<State> state;
  if (job) {
    const auto& states = model_.maintenance().toolStates();
    // constFind leaves the map unchanged; a job with no entry yet simply has no state.
    if (const auto it = states.constFind(*job); it != states.cend()) state = *it;
  }
  const bool unavailable = kit::tools::unavailableReason(model_.maintenance(), tool_).has_value();
  // While its job runs the spinner holds the keyboard focus the button had
  // (a reader hears what runs), and gives it back once the button is
  // enabled again; a disabled button would pass it on to the next card.
  const bool running = state == State::running;
  // The spinner is shown before it takes the focus and hidden only after giving it back, so each
  // hand-off happens while the spinner is visible.
  if (busy_ && running) {
    busy_->show();
    design::handFocus(button_, busy_);
  }
  done_->setVisible(state == State::done);
  failed_->setVisible(state == State::failed);
  // The button is disabled both while its job runs and while the tool is unavailable.
  button_->setEnabled(!running && !unavailable);
  if (busy_ && !running) {
    design::handFocus(busy_, button_);
    busy_->hide();
  }
  const QString detail = kit::tools::detailLine(model_.maintenance(), tool_);
  // The grid is told to measure its rows again only when the detail text actually changed, because
  // a new line count can change the card's height.
  if (detail != detail_->text()) {
    detail_->setText(detail);
    if (auto* grid = qobject_cast<ToolsGrid*>(parentWidget())) grid->cardChanged();
  }
  // The whole card fades, by hand: a graphics effect would nest inside the
  // page's entrance effects.
  const double opacity = unavailable ? dimmedOpacity : 1.0;
  // Nothing is restyled unless the opacity changes, so a refresh that keeps the card's
  // availability is cheap.
  if (opacity == this->opacity()) return;
  setOpacity(opacity);
  tile_->setOpacity(opacity);
  button_->setOpacity(opacity);
  // The labels' colours carry the fade in their alpha: a colour at alpha 0.8 becomes 0.8 × 0.55 =
  // 0.44 on a dimmed card.
  const auto faded = [opacity](QColor color) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
  };
  design::styleLabel(title_, KitType::headline, faded(Ink::textPrimary));
  design::styleLabel(detail_, KitType::meta, faded(Ink::textSecondary));
}

void ToolCard::enterEvent(QEnterEvent* event) {
  SurfaceFrame::enterEvent(event);
  // The hover state and the 1.01 growth switch on together; leaveEvent switches both off again.
  setHovering(true);
  growth_->setOn(true);
}

void ToolCard::leaveEvent(QEvent* event) {
  SurfaceFrame::leaveEvent(event);
  setHovering(false);
  growth_->setOn(false);
}

// ---- Grid ---------------------------------------------------------------------------

ToolsGrid::ToolsGrid(QWidget* parent)
    : AdaptiveGrid({minimumColumn, spacing, ToolCard::minimumHeight, bottom}, parent) {}

void ToolsGrid::add(ToolCard* card) {
  // The grid becomes the card's parent and indexes it by tool; a second card for the same tool
  // replaces the first one in the map.
  card->setParent(this);
  cards_[card->tool()] = card;
}

ToolCard* ToolsGrid::card(Tool tool) const {
  const auto it = cards_.find(tool);
  // Returns null for a tool that was never added.
  return it == cards_.end() ? nullptr : it->second;
}

// Uses the same minimum column width and spacing that the constructor gives the grid, so the count
// matches the layout.
int ToolsGrid::columns(int width) { return AdaptiveGrid::columns(width, {minimumColumn, spacing}); }

void ToolsGrid::arrange(const std::vector<Tool>& order, bool animate) {
  order_ = order;
  std::vector<QWidget*> shown;
  // cards_.at throws for a tool without a card, so every tool in the order must have been added
  // first.
  for (Tool tool : order) shown.push_back(cards_.at(tool));
  // The grid hides the cards it showed that the order leaves out; those it
  // never showed hide here.
  for (const auto& [tool, c] : cards_)
    if (std::find(order.begin(), order.end(), tool) == order.end() &&
        std::find(items().begin(), items().end(), c) == items().end())
      c->hide();
  // Only the cards in the order go to the grid, in that order; with animate they move to their new
  // places.
  setItems(shown, animate);
}

// ---- Page ---------------------------------------------------------------------------

ToolsScreen::ToolsScreen(kit::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);

  auto* header = new QHBoxLayout();
  header->setSpacing(16);
  heading_ = new QWidget(this);
  auto* titles = new QVBoxLayout(heading_);
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(8);
  title_ = design::kitLabel(QStringLiteral("Herramientas"), KitType::display, Ink::textPrimary, heading_);
  titles->addWidget(title_, 0, Qt::AlignLeft);
  titles->addWidget(design::wrappingLabel(
      QStringLiteral("Utilidades rápidas para tareas concretas, sin pasar por un análisis completo."), KitType::body,
      Ink::textSecondary, heading_));
  header->addWidget(heading_, 1, Qt::AlignTop);

  // The field has a fixed size of 260 by 36, and its search text takes the room left beside the
  // magnifying glass.
  auto* field = new SearchSurface(this);
  field->setFixedSize(260, 36);
  auto* fieldRow = new QHBoxLayout(field);
  fieldRow->setContentsMargins(12, 0, 12, 0);
  fieldRow->setSpacing(8);
  auto* glass = new design::KitIconView(design::KitIcon::feature(QStringLiteral("magnifyingglass")), 13, QFont::Normal,
                                        field);
  glass->setColor(Ink::textTertiary);
  fieldRow->addWidget(glass, 0, Qt::AlignVCenter);
  search_ = new QLineEdit(field);
  design::styleSearchText(search_, QStringLiteral("Buscar…"));
  fieldRow->addWidget(search_, 1);
  header->addWidget(field, 0, Qt::AlignTop);
  column->addLayout(header);

  scroller_ = new QScrollArea(this);
  design::makeClear(scroller_);
  // The grid is created without a parent; setClearWidget places it inside the scroll area.
  grid_ = new ToolsGrid();
  for (Tool tool : kit::tools::allCases) {
    auto* card = new ToolCard(model_, tool, grid_);
    grid_->add(card);
    // A star click only writes the settings; the grid is reordered through the settings' change
    // signal.
    connect(card, &ToolCard::favoriteToggled, this, [this, tool] { kit::tools::toggleFavorite(model_.settings(), tool); });
  }
  design::setClearWidget(scroller_, grid_);
  column->addWidget(scroller_, 1);

  noMatch_ = new QLabel(this);
  design::styleLabel(noMatch_, KitType::body, Ink::textTertiary);
  noMatch_->setAlignment(Qt::AlignCenter);
  noMatch_->hide();

  // Entrance steps: the heading is 0, the field 1, and the cards follow from 2 in their shown
  // order.
  design::staggerIn(heading_, 0);
  design::staggerIn(field, 1);
  // This first refresh fills the grid's order, so the entrance loop below has cards to stagger; if
  // it ran later, that loop would find an empty order.
  refresh(false);
  int position = 0;
  for (Tool tool : grid_->order()) design::staggerIn(grid_->card(tool), 2 + position++);

  // A new query reorders the cards without animation, while a change of favourites animates.
  connect(search_, &QLineEdit::textChanged, this, [this] { refresh(false); });
  connect(&model_.settings(), &kit::Settings::changed, this, [this](const QString& key) {
    // Changes to any other settings key are ignored.
    if (key == kit::SettingsKey::toolsFavorites) refresh(true);
  });
}

QString ToolsScreen::noMatchText(const QString& query) {
  return QStringLiteral("Ninguna herramienta coincide con «") + query + QStringLiteral("».");
}

void ToolsScreen::refresh(bool animate) {
  const QSet<QString> favorites = kit::tools::favorites(model_.settings());
  const std::vector<Tool> order = kit::tools::visible(search_->text(), favorites);
  // Every card's star is set, including the hidden ones, so a card that a later search brings back
  // shows the right star.
  for (Tool tool : kit::tools::allCases) grid_->card(tool)->setFavorite(favorites.contains(kit::tools::id(tool)));
  grid_->arrange(order, animate);
  noMatch_->setText(noMatchText(search_->text()));
  noMatch_->setVisible(order.empty());
  // noMatch_ is not in the layout; it is raised so it sits above the scroll area it covers.
  if (order.empty()) noMatch_->raise();
}

void ToolsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A program installed or removed since is seen on the next visit.
  model_.maintenance().checkPrograms();
}

void ToolsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // noMatch_ is placed by hand over the scroll area's rectangle after each resize.
  noMatch_->setGeometry(scroller_->geometry());
}

}  // namespace sorvel::tools

#include "moc_tools_screen.cpp"
