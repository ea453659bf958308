#include "ui/shell/main_window.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <sys/resource.h>
#include <utility>
#include <vector>

#include "kit/devtools/startup_task.h"
#include "kit/shell/app_model.h"
#include "kit/shell/page_stage.h"
#include "ui/design/choreography.h"
#include "ui/design/hero_art.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/still_layer.h"
#include "ui/design/travel_layer.h"
#include "ui/design/world_canvas.h"
#include "ui/settings/onboarding_overlay.h"
#include "ui/shell/commands.h"
#include "ui/shell/confirmations.h"
#include "ui/shell/layout_probes.h"
#include "ui/shell/module_orb.h"
#include "ui/shell/module_page.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/window_chrome.h"

namespace sorvel::shell {

Q_LOGGING_CATEGORY(lcTiming, "sorvel.timing", QtWarningMsg)

namespace {

constexpr int orbBelow = 16;

// Calls `slot` whenever any of `sender`'s listed signals fires.
template <class S, class... Signals>
void watch(S* sender, QObject* receiver, const std::function<void()>& slot, Signals... which) {
  (QObject::connect(sender, which, receiver, slot), ...);
}

}  // namespace

// Notes when frames the canvas under everything paints are on screen: the
// first one, and the first after a module change.
class FrameTimes : public QObject {
 public:
  FrameTimes(QWidget* canvas, QObject* parent) : QObject(parent) { canvas->installEventFilter(this); }
  void moduleChanged() {
    qCDebug(lcTiming, "page switch: module changed");
    sinceChange_.start();
  }
  // A pass of painting the window (and sending it to the screen) ended.
  void passEnded() {
    if (!canvasPainted_) return;
    canvasPainted_ = false;
    if (!sinceChange_.isValid()) return;
    qCDebug(lcTiming, "page switch: first frame %.1f ms after the change", sinceChange_.nsecsElapsed() / 1e6);
    sinceChange_.invalidate();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    canvasPainted_ = true;
    if (!first_) {
      // The first frame comes from the window system's expose, not a pass:
      // it is on screen at the next turn of the event loop.
      first_ = true;
      qCDebug(lcTiming, "start: first paint");
      QTimer::singleShot(0, this, [] {
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1000 + t.tv_usec / 1000; };
        qCDebug(lcTiming, "first frame (%ld page faults, %ld ms user, %ld ms system)", use.ru_minflt + use.ru_majflt,
                ms(use.ru_utime), ms(use.ru_stime));
      });
    }
    return false;
  }

 private:
  bool first_ = false;
  bool canvasPainted_ = false;
  QElapsedTimer sinceChange_;
};

// Runs work once the window has shown a frame: what the first picture does
// not need waits for it, so the window appears sooner. Work still waiting a
// second after it was added (a window shown but never exposed) runs then.
// The canvas's paints are watched only while work waits.
class AfterFrame : public QObject {
 public:
  AfterFrame(QWidget* canvas, QObject* parent) : QObject(parent), canvas_(canvas) {}
  void add(std::function<void()> work) {
    if (pending_.empty()) {
      canvas_->installEventFilter(this);
      QTimer::singleShot(longestWait, this, [this] { runPending(); });
    }
    pending_.push_back(std::move(work));
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The frame is on screen at the next turn of the event loop; the work
    // waits one turn more, so that what notes the frame at that turn (the
    // timing message) is not held up behind it.
    if (event->type() == QEvent::Paint && !pending_.empty())
      QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { runPending(); }); });
    return false;
  }

 private:
  static constexpr int longestWait = 1000;  // ms
  void runPending() {
    if (pending_.empty()) return;
    canvas_->removeEventFilter(this);
    for (auto& work : std::exchange(pending_, {})) work();
  }
  QWidget* canvas_;
  std::vector<std::function<void()>> pending_;
};

MainWindow::MainWindow(kit::AppModel& model, kit::StartupTask* startup, std::function<void()> openSettings,
                       QWidget* parent)
    : QWidget(parent), model_(model), startup_(startup), openSettings_(std::move(openSettings)) {
  setWindowTitle(QStringLiteral("Sorvel"));
  setObjectName(QStringLiteral("main"));
  setMinimumSize(minimumWindowSize);
  resize(defaultWindowSize);

  canvas_ = new design::WorldCanvas(model_.module(), this);
  // Everything still over the canvas; the orb, which moves, stands above.
  still_ = new design::StillLayer(this);
  sidebar_ = new Sidebar(still_);
  pageArea_ = new QWidget(still_);
  pageArea_->setAttribute(Qt::WA_TranslucentBackground);
  // A row on its way out may pass anywhere over the page, not over the sidebar.
  design::setTravelArea(pageArea_);
  page_ = new ModulePage(model_, model_.module(), pageArea_);
  orb_ = new ModuleOrb(model_, this);
  orb_->setModule(model_.module());
  // Tab goes from the sidebar to the orb, the page's main button, then to
  // the page's controls, whenever the page was made.
  QWidget::setTabOrder(sidebar_, orb_);
  orb_->setFocusAfter([this] { return design::arrivalPlace(page()); });
  onboarding_ = new settings::OnboardingOverlay(model_, this);
  chrome_ = new WindowChrome(this, QPoint(24, 24), 20);
  new NoInitialFocus(this);
  commands_ = new ShellCommands(model_, openSettings_, this);
  commands_->install(this);
  // Without a global menu the application menu's commands would be out of
  // reach wherever there is no tray either: the sidebar's header offers them.
  if (!commands_->nativeMenuBar(this)) sidebar_->setHeaderMenu(commands_->appMenu(sidebar_));
  confirmations_ = new Confirmations(model_, this);
  LayoutProbes::gridArea(pageArea_, QStringLiteral("page"), 32);
  afterFrame_ = new AfterFrame(canvas_, this);
  if (lcTiming().isDebugEnabled()) frameTimes_ = new FrameTimes(canvas_, this);

  connect(sidebar_, &Sidebar::selected, this, [this](kit::Module m) { model_.setModule(m); });
  connect(&model_, &kit::AppModel::moduleChanged, this, &MainWindow::moduleChanged);
  // The window buttons stay above an onboarding card, as a title bar would.
  connect(&model_, &kit::AppModel::onboardingChanged, chrome_, &WindowChrome::configure);
  const std::function<void()> later = [this] { scheduleRefresh(); };
  auto& s = model_.session();
  using C = kit::CleanupSession;
  watch(&s, this, later, &C::phaseChanged, &C::progressChanged, &C::statusChanged, &C::foundBytesChanged,
        &C::selectionChanged, &C::reportChanged, &C::cleanReportChanged, &C::healthChanged);
  for (kit::ModuleSession* m : std::initializer_list<kit::ModuleSession*>{
           &model_.protection(), &model_.maintenance(), &model_.automation(), &model_.apps(), &model_.clutter(),
           &model_.spaceMap(), &model_.cloud()})
    watch(m, this, later, &kit::ModuleSession::phaseChanged, &kit::ModuleSession::changed);
  refresh();
  layoutChildren();
}

MainWindow::~MainWindow() = default;

void MainWindow::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (refreshPending_) refresh();
  });
}

void MainWindow::refresh() {
  refreshPending_ = false;
  sidebar_->setSelection(model_.module());
  const auto& health = model_.session().health();
  sidebar_->setHealth(health ? std::optional(health->status) : std::nullopt);
  QHash<kit::Module, kit::SidebarBadge> badges;
  for (kit::Module m : kit::modules::allCases)
    if (auto badge = kit::PageStage::badge(model_, m)) badges.insert(m, *badge);
  sidebar_->setBadges(badges);
  if (page_) page_->refresh();
  orb_->refresh();
}

ModulePage* MainWindow::page() {
  if (!page_) buildPage();
  return page_;
}

void MainWindow::buildPage() {
  page_ = new ModulePage(model_, model_.module(), pageArea_);
  page_->setGeometry(pageArea_->rect());
  page_->show();
  design::pageIn(page_, model_.stepDirection());
  onboarding_->behindChanged();
}

void MainWindow::moduleChanged() {
  if (frameTimes_) frameTimes_->moduleChanged();
  const kit::Module module = model_.module();
  canvas_->setModule(module);
  if (page_ && page_->module() != module) {
    ModulePage* old = page_;
    page_ = nullptr;
    // A keyboard user goes on in the new page (its first control, else its
    // title), built at once so that the focus goes there straight.
    if (design::holdsFocus(old)) buildPage();
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    design::pageOut(old, model_.stepDirection(), [old] { old->deleteLater(); }, page_);
  }
  if (!page_) {
    // While the world moves, the switch's first frame shows the new world
    // and the old page setting out; the new page, which fades in from
    // nothing, is built once that frame is on screen, so the key is answered
    // without waiting for it. Whoever asks for the page earlier gets it built.
    if (canvas_->moving())
      afterFrame_->add([this] {
        if (!page_) buildPage();
      });
    else
      buildPage();
  }
  // After the page: an orb that leaves under the focus hands it to the new page.
  orb_->setModule(module);
  refresh();
}

void MainWindow::layoutChildren() {
  canvas_->setGeometry(rect());
  still_->setGeometry(rect());
  sidebar_->setGeometry(0, 0, Sidebar::width, height());
  pageArea_->setGeometry(Sidebar::width, 0, width() - Sidebar::width, height());
  for (auto* child : pageArea_->findChildren<ModulePage*>(Qt::FindDirectChildrenOnly))
    child->setGeometry(pageArea_->rect());
  // The orb's 180 px frame sits `orbBelow` above the bottom, centred; its
  // widget overhangs the frame on every side for the aura and shadow.
  orb_->move(pageArea_->x() + (pageArea_->width() - orb_->width()) / 2,
             pageArea_->y() + pageArea_->height() - orbBelow - static_cast<int>(design::OrbButton::frameSide) -
                 design::OrbButton::overhang);
  orb_->raise();
  onboarding_->setGeometry(rect());
  onboarding_->raise();
  chrome_->configure();
}

bool MainWindow::overlayShown() const {
  return model_.onboarding().has_value() || model_.confirmingClean() || model_.confirmUninstall() ||
         confirmations_->shown();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
        if (!overlayShown()) sidebar_->step(event->key() == Qt::Key_Up ? -1 : +1);
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (model_.onboarding())
          onboarding_->pressPrimary();
        else if (!overlayShown())
          orb_->press();
        return;
      case Qt::Key_Menu:
        // Whatever has the focus, or nothing, the application menu, unless
        // a row holding the focus opened a menu of its own.
        if (!overlayShown() && sidebar_->popupHeaderMenu()) return;
        break;
      default: break;
    }
  }
  QWidget::keyPressEvent(event);
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::UpdateRequest && frameTimes_) frameTimes_->passEnded();
  return handled;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!picturesAsked_) {
    // Once the window is up, the other modules' pictures are read ahead, so
    // a page switch does not wait for its picture.
    picturesAsked_ = true;
    afterFrame_->add([] {
      QStringList names;
      for (kit::Module m : kit::modules::allCases) names << design::Art::module(m).imageName();
      design::ArtCache::preload(names);
    });
  }
  if (!startupDue_ || event->spontaneous()) return;
  startupDue_ = false;
  if (!startup_) return;
  // After the window's frame is on screen: the task may print, finish the
  // application, start engine requests or bring up the onboarding card,
  // which fades in anyway.
  afterFrame_->add([this] { startup_->run(model_, openSettings_); });
}

void MainWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous() && !isMinimized()) startupDue_ = true;  // shown again later: the task runs again
}

void MainWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  emit closed();
}

}  // namespace sorvel::shell

#include "moc_main_window.cpp"
