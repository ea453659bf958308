#include "ui/shell/module_page.h"

#include <QVBoxLayout>

#include "kit/app_model.h"
#include "kit/motion_preference.h"
#include "kit/run_switches.h"
#include "ui/design/choreography.h"
#include "ui/design/kit_type.h"
#include "ui/design/tokens.h"
#include "ui/shell/stage_art.h"

namespace sorvel::shell {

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
  connect(&hold_, &kit::StageHold::shownChanged, this, [this] { showStage(*hold_.shown()); });
  refresh();
}

QRect ModulePage::contentRect() const {
  const int bottom = kit::PageStage::showsOrb(model_, module_) ? orbPadding : bottomPadding;
  return rect().adjusted(sidePadding, topPadding, -sidePadding, -bottom);
}

void ModulePage::refresh() {
  const bool instant = kit::MotionPreference::current().reduceMotion() || kit::RunSwitches::snapshotRequested();
  const auto before = hold_.shown();
  hold_.follow(kit::PageStage::stage(model_, module_), instant);
  if (hold_.shown() == before && words_) words_->refresh();
  if (content_) content_->setGeometry(contentRect());
}

StageWords* ModulePage::wordsFor(kit::StagePhase stage) {
  using S = kit::StagePhase;
  switch (stage) {
    case S::idle: return makeIntroWords(module_, std::nullopt);
    case S::failed: return makeIntroWords(module_, kit::PageStage::failure(model_, module_));
    case S::busy: return makeProgressWords(model_, module_);
    case S::results: return nullptr;
    case S::done:
      switch (module_) {
        case kit::Module::tuneup:
        case kit::Module::cleanup: return makeDoneWords(model_);
        case kit::Module::automation: return makeAutomationDoneWords(model_);
        case kit::Module::clutter:
        case kit::Module::cloud: return makeModuleDoneWords(*kit::PageStage::outcomeWords(model_, module_));
        default: return nullptr;
      }
  }
  return nullptr;
}

QWidget* ModulePage::build(kit::StagePhase stage) {
  words_ = wordsFor(stage);
  if (words_) return new ModuleStage(module_, stage, words_, this);
  return new ModuleScreen(module_, stage, this);
}

void ModulePage::showStage(kit::StagePhase stage) {
  if (QWidget* old = content_) {
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    design::phaseOut(old, [old] { old->deleteLater(); });
  }
  content_ = build(stage);
  content_->setGeometry(contentRect());
  content_->show();
  design::phaseIn(content_);
}

void ModulePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (content_) content_->setGeometry(contentRect());
}

}  // namespace sorvel::shell
