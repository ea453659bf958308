/*
 * Builds one module's page and swaps its content as the module's stage moves on. refresh hands the
 * stage that PageStage reports to hold_, and each change of the stage the hold shows reaches
 * showStage. showStage either gives new words to the ModuleStage already shown or builds new
 * content: a ModuleStage around words, a module's own results or done screen, or else a plain
 * title screen. It then fades the new content in over the old. While the shown stage stays the
 * same, followBusyWords keeps the busy words current.
 */
#include "ui/shell/module_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "kit/core/motion_preference.h"
#include "kit/core/run_switches.h"
#include "kit/shell/app_model.h"
#include "ui/activity/activity_screen.h"
#include "ui/apps/apps_results.h"
#include "ui/automation/automation_results.h"
#include "ui/cleanup/cleanup_results.h"
#include "ui/cleanup/tuneup_results.h"
#include "ui/cloud/cloud_results.h"
#include "ui/clutter/clutter_results.h"
#include "ui/design/bleed.h"
#include "ui/design/choreography.h"
#include "ui/design/kit_type.h"
#include "ui/design/module_stage.h"
#include "ui/design/tokens.h"
#include "ui/protection/protection_results.h"
#include "ui/shell/layout_probes.h"
#include "ui/shell/stage_art.h"
#include "ui/spacemap/space_map_results.h"
#include "ui/speed/speed_results.h"
#include "ui/tools/tools_screen.h"

namespace sorvel::shell {

// The fallback for a stage that has neither words nor a screen of its own: the module's title and
// subtitle, centred.
ModuleScreen::ModuleScreen(kit::Module module, kit::StagePhase, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  auto* title = new QLabel(kit::modules::title(module), this);
  design::styleLabel(title, design::KitType::title, design::Ink::textPrimary);
  auto* subtitle = new QLabel(kit::modules::subtitle(module), this);
  design::styleLabel(subtitle, design::KitType::body, design::Ink::textSecondary);
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addWidget(subtitle, 0, Qt::AlignHCenter);
}

ModulePage::ModulePage(kit::AppModel& model, kit::Module module, QWidget* parent)
    : QWidget(parent), model_(model), module_(module) {
  design::setEntranceDelay(this, 0.18);
  // The hold decides which stage is on show; each change it reports rewords or rebuilds the
  // content through showStage.
  connect(&hold_, &kit::StageHold::shownChanged, this, [this] { showStage(*hold_.shown()); });
  refresh();
}

QRect ModulePage::contentRect() const {
  // The bottom keeps room for the orb only while the page stage shows it, so the content grows
  // when the orb leaves.
  const int bottom = kit::PageStage::showsOrb(model_, module_) ? orbPadding : bottomPadding;
  return rect().adjusted(sidePadding, topPadding, -sidePadding, -bottom);
}

void ModulePage::placeContent() {
  // Content that keeps room for a glow reaches past the content rectangle
  // by as much (design/bleed.h).
  content_->setGeometry(contentRect().marginsAdded(design::bleedOf(content_)));
}

void ModulePage::refresh() {
  // The hold is asked to follow instantly under reduced motion and in a snapshot run.
  const bool instant = kit::MotionPreference::current().reduceMotion() || kit::RunSwitches::snapshotRequested();
  const auto before = hold_.shown();
  hold_.follow(kit::PageStage::stage(model_, module_), instant);
  // A stage change reaches showStage through shownChanged; only while the shown stage stays do the
  // busy words need following here.
  if (hold_.shown() == before) followBusyWords();
  // Placed again on every refresh, because the orb's presence, and with it the bottom padding, may
  // have changed.
  if (content_) placeContent();
}

void ModulePage::followBusyWords() {
  // Only a ModuleStage in its busy phase shows busy words; results screens and other phases are
  // left alone.
  if (!stage_ || stage_->phase() != kit::StagePhase::busy) return;
  const kit::BusyWords now = kit::PageStage::busyWords(model_, module_);
  if (now == busy_) return;
  // The words are changed in place where updateProgressWords manages it; otherwise the stage is
  // given newly made progress words.
  if (!updateProgressWords(stage_->words(), busy_, now))
    stage_->setPhase(kit::StagePhase::busy, makeProgressWords(module_, now));
  busy_ = now;
}

QWidget* ModulePage::stageWords(kit::StagePhase stage) {
  QWidget* words = makeStageWords(model_, module_, stage);
  // No words means the stage is shown by a screen that build makes instead.
  if (!words) return nullptr;
  // Recorded so that followBusyWords compares later words against the ones these were made from.
  if (stage == kit::StagePhase::busy) busy_ = kit::PageStage::busyWords(model_, module_);
  if (auto* title = words->findChild<QWidget*>(QStringLiteral("intro-title")))
    LayoutProbes::gridProbe(title, QStringLiteral("intro-title"));
  return words;
}

QWidget* ModulePage::build(kit::StagePhase stage, QWidget* words) {
  if (words) {
    // stage_ lets showStage and followBusyWords reach the ModuleStage; it is cleared below
    // whenever the content is a screen instead.
    stage_ = new design::ModuleStage(module_, stage, words, this);
    return stage_;
  }
  stage_ = nullptr;
  if (stage == kit::StagePhase::results) {
    switch (module_) {
      case kit::Module::protection:
        return new protection::ProtectionResults(model_.protection(), protection::ProtectionActions::of(model_), this);
      case kit::Module::cloud: return new cloud::CloudResults(model_.cloud(), this);
      case kit::Module::clutter: return new clutter::ClutterResults(model_.clutter(), this);
      case kit::Module::apps: return new apps::AppsResults(model_.apps(), apps::AppsActions::of(model_), this);
      case kit::Module::tools: {
        auto* screen = new tools::ToolsScreen(model_, this);
        LayoutProbes::gridProbe(screen->title(), QStringLiteral("tools-title"));
        return screen;
      }
      case kit::Module::tuneup: {
        auto* page = new cleanup::TuneupResults(model_, this);
        LayoutProbes::gridProbe(page->figure(), QStringLiteral("big-number"));
        return page;
      }
      case kit::Module::cleanup: return new cleanup::CleanupResults(model_, this);
      case kit::Module::activity: {
        auto* page = new activity::ActivityScreen(model_, this);
        LayoutProbes::gridProbe(page->title(), QStringLiteral("activity-title"));
        return page;
      }
      case kit::Module::automation:
        return new automation::AutomationResults(model_.automation(), model_.gameWatcher(), &model_, this);
      default: break;
    }
  }
  // Speed shares one screen between results and done; the switch above falls through to here for
  // modules it does not list.
  if (module_ == kit::Module::speed && (stage == kit::StagePhase::results || stage == kit::StagePhase::done))
    return new speed::SpeedResults(model_.maintenance(), this);
  if (stage == kit::StagePhase::done && module_ == kit::Module::apps) return new apps::AppsDone(model_.apps(), this);
  if (stage == kit::StagePhase::results && module_ == kit::Module::spacemap)
    return new spacemap::SpaceMapResults(model_.spaceMap(), this);
  // Any other pairing of module and stage, such as cloud at done with no words, gets the plain
  // title screen.
  return new ModuleScreen(module_, stage, this);
}

void ModulePage::showStage(kit::StagePhase stage) {
  // From words to words the stage stays: only the words change, and the
  // art glides to its place for the new stage.
  QWidget* words = stageWords(stage);
  // The ModuleStage is reused only while it is the content on show; otherwise a new one is built
  // and faded in.
  if (words && stage_ && stage_ == content_) {
    stage_->setPhase(stage, words);
    return;
  }
  QWidget* old = content_;
  content_ = build(stage, words);
  placeContent();
  content_->show();
  design::phaseIn(content_);
  if (old) {
    // A keyboard user goes on in the new stage: its first control, else its title.
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The outgoing content ignores the mouse during its fade and is deleted when phaseOut calls
    // back.
    design::phaseOut(old, [old] { old->deleteLater(); }, content_);
  }
}

void ModulePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The content follows the page's size, keeping the same padding and bleed.
  if (content_) placeContent();
}

}  // namespace sorvel::shell

#include "moc_module_page.cpp"
