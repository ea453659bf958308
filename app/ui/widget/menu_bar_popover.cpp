#include "ui/widget/menu_bar_popover.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <optional>

#include "kit/monitor/widget_texts.h"
#include "ui/design/drawing.h"
#include "ui/design/live_clock.h"
#include "ui/design/still_layer.h"
#include "ui/design/world_canvas.h"
#include "ui/widget/detail_pages.h"
#include "ui/widget/overview_page.h"
#include "ui/widget/window_visibility.h"

namespace sorvel::widget {

namespace {

// The panel's background: the tune-up world's living mesh under the grain,
// drawn in one pass into a frame that is kept until the phase moves. The
// frame is a plain copy onto the window, so a repaint of what lies over the
// background (a sparkline sliding, a figure rolling) costs no mesh work.
class PanelBackdrop : public QWidget, public design::KitAccessible {
 public:
  explicit PanelBackdrop(QWidget* parent) : QWidget(parent), clock_(new design::LiveClock(this)) {
    design::installKitAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    clock_->setWanted(false);
    // The mesh drifts a few points a second and is soft throughout: calm
    // ticks of the living clock are smooth. The phase moves only on those
    // ticks: a repaint of something over the background in between (the hero
    // art, a figure) shows the kept frame rather than drawing a new one.
    clock_->setTickStep(design::LiveClock::calmStep);
    clock_->setOnTick([this] {
      tickPhase_ = design::meshPhase(clock_->wallTime());
      update();
    });
    connect(clock_, &design::LiveClock::movingChanged, this, [this] { tickPhase_.reset(); });
  }
  void setPaused(bool paused) { clock_->setWanted(!paused); }
  bool moving() const { return clock_->moving(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!tickPhase_) tickPhase_ = design::meshPhase(clock_->wallTime());
    const double phase = design::LiveClock::reduceMotion() ? 0 : *tickPhase_;
    const double ratio = devicePixelRatioF();
    if (frame_.isNull() || phase != phase_ || size() != frameSize_ || ratio != ratio_) {
      design::drawWorldCanvas(frame_, design::WorldPalette::tuneup, design::WorldPalette::tuneup, 1, phase,
                              QSizeF(size()), ratio, false, clock_->moving());
      phase_ = phase;
      frameSize_ = size();
      ratio_ = ratio;
    }
    QPainter p(this);
    p.setClipRegion(event->region());
    design::drawImageInBands(p, QPointF(0, 0), frame_, event->region());
  }

 private:
  design::LiveClock* clock_;
  QImage frame_;
  double phase_ = 0;
  QSize frameSize_;
  double ratio_ = 1;
  std::optional<double> tickPhase_;  // the phase of the last tick that moved the mesh
};

QRegion roundedMask(const QRect& rect, double radius) {
  return QRegion(design::continuousRect(QRectF(rect), radius).toFillPolygon().toPolygon());
}

}  // namespace

MenuBarPopover::MenuBarPopover(kit::WidgetModel& widget, kit::AppModel& app, Host host, bool followsWindow,
                               QWidget* parent)
    : QWidget(parent),
      widget_(widget),
      app_(app),
      host_(std::move(host)),
      followsWindow_(followsWindow),
      slide_(1, [this] { placePages(); }) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(panelWidth, panelHeight);
  // Always the dark look, whatever the desktop's scheme.
  QPalette dark = palette();
  dark.setColor(QPalette::Window, design::Palette::night950);
  dark.setColor(QPalette::WindowText, design::Ink::textPrimary);
  setPalette(dark);
  // The pages are kept as a picture over the moving backdrop.
  content_ = new design::StillLayer(this);
  connect(&widget_, &kit::WidgetModel::pageChanged, this, &MenuBarPopover::showPage);
  connect(&widget_, &kit::WidgetModel::isRunningChanged, this, [this] {
    if (followBackdrop_) followBackdrop_(widget_.isRunning());
  });
  auto* backdrop = new PanelBackdrop(this);
  setBackdrop(backdrop, [backdrop](bool running) { backdrop->setPaused(!running); });
  shown_ = widget_.page();
  page_ = makePage(shown_);
  placePages();
}

MenuBarPopover::~MenuBarPopover() = default;

void MenuBarPopover::setBackdrop(QWidget* backdrop, std::function<void(bool)> follow) {
  delete backdrop_;
  followBackdrop_ = nullptr;
  backdrop_ = backdrop;
  backdrop_->setParent(this);
  backdrop_->setGeometry(rect());
  // The backdrop is cut to the panel's corners.
  backdrop_->setMask(roundedMask(rect(), cornerRadius));
  backdrop_->lower();
  backdrop_->show();
  followBackdrop_ = std::move(follow);
  if (followBackdrop_) followBackdrop_(widget_.isRunning());
}

OverviewPage* MenuBarPopover::overview() const { return qobject_cast<OverviewPage*>(page_.data()); }

QWidget* MenuBarPopover::makePage(kit::WidgetPage page) {
  QWidget* made = nullptr;
  auto goBack = [this] { go(kit::WidgetPage::overview); };
  switch (page) {
    case kit::WidgetPage::overview: {
      auto* overview = new OverviewPage(widget_, app_, content_);
      connect(overview, &OverviewPage::goRequested, this, &MenuBarPopover::go);
      connect(overview, &OverviewPage::openAppRequested, this, &MenuBarPopover::openApp);
      connect(overview, &OverviewPage::settingsRequested, this, [this] {
        if (host_.openSettings) host_.openSettings();
      });
      connect(overview, &OverviewPage::quitRequested, this, [this] {
        if (host_.quit) host_.quit();
      });
      made = overview;
      break;
    }
    case kit::WidgetPage::memory:
      made = new MemoryDetail(widget_, content_);
      break;
    case kit::WidgetPage::cpu:
      made = new CPUDetail(widget_, content_);
      break;
    case kit::WidgetPage::disk: {
      auto* disk = new DiskDetail(widget_, content_);
      connect(disk, &DiskDetail::freeSpace, this, [this] { openApp(kit::Module::tuneup, true); });
      made = disk;
      break;
    }
    case kit::WidgetPage::devices:
      made = new DevicesDetail(widget_, content_);
      break;
  }
  if (auto* detail = qobject_cast<DetailPage*>(made)) connect(detail, &DetailPage::back, this, goBack);
  made->show();
  return made;
}

void MenuBarPopover::go(kit::WidgetPage page) { widget_.setPage(page); }

void MenuBarPopover::showPage() {
  const kit::WidgetPage next = widget_.page();
  if (next == shown_ && page_) return;
  shown_ = next;
  // Pages go later: the one leaving may be running the click that led here.
  if (leaving_) leaving_->deleteLater();
  leaving_ = page_;
  page_ = makePage(next);
  direction_ = next == kit::WidgetPage::overview ? -1 : 1;
  if (design::LiveClock::reduceMotion() || !isVisible()) {
    if (leaving_) {
      leaving_->hide();
      leaving_->deleteLater();
    }
    leaving_ = nullptr;
    slide_.jumpTo(1);
    placePages();
    return;
  }
  slide_.jumpTo(0);
  slide_.animateTo(1, design::Motion::spring(0.42, 0.88));
  placePages();
}

void MenuBarPopover::placePages() {
  // Pages keep the padding inside themselves, so glows may reach into it.
  const QRect inner = content_->rect();
  const double t = slide_.value();
  const int travel = width();
  if (page_) page_->setGeometry(inner.translated(static_cast<int>(std::lround(direction_ * travel * (1 - t))), 0));
  if (leaving_) {
    if (!slide_.running() && t >= 1) {
      leaving_->hide();
      leaving_->deleteLater();
      leaving_ = nullptr;
    } else {
      leaving_->setGeometry(inner.translated(static_cast<int>(std::lround(-direction_ * travel * t)), 0));
    }
  }
}

void MenuBarPopover::openApp(kit::Module module, bool scan) {
  if (host_.openMain) host_.openMain();
  app_.setModule(module);
  if (scan && kit::WidgetTexts::scanAllowed(app_.session().phase().kind)) app_.session().scan();
}

void MenuBarPopover::resizeEvent(QResizeEvent*) {
  backdrop_->setGeometry(rect());
  content_->setGeometry(rect());
  placePages();
}

void MenuBarPopover::followWindow() {
  if (!followsWindow_ || visibility_ || !window() || window() == this) return;
  visibility_ = new WindowVisibility(window(), [this](bool visible) {
    if (visible)
      widget_.start();
    else
      widget_.stop(true);
  });
}

void MenuBarPopover::showEvent(QShowEvent*) {
  followWindow();
  widget_.start();
}

void MenuBarPopover::hideEvent(QHideEvent*) {
  widget_.stop(true);
  slide_.finish();  // a slide under way ends where it was going
}

}  // namespace sorvel::widget

#include "moc_menu_bar_popover.cpp"
