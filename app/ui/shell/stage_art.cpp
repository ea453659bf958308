/*
 * Builds the widget a module page shows beside its art for each stage phase, taking its words from
 * the app model, and updates busy words in place where their layout has not changed. Each call to
 * the make functions returns a new widget, or null where the page shows no words.
 */
#include "ui/shell/stage_art.h"

#include <QLabel>
#include <QVBoxLayout>

#include "kit/shell/app_model.h"
#include "ui/automation/automation_done_words.h"
#include "ui/design/kit_type.h"
#include "ui/design/stage_words.h"
#include "ui/design/tokens.h"

namespace sorvel::shell {

QWidget* makeStageWords(const kit::AppModel& model, kit::Module module, kit::StagePhase stage) {
  using S = kit::StagePhase;
  switch (stage) {
    case S::idle: return new design::IntroWords(module, std::nullopt);
    case S::failed: return new design::IntroWords(module, kit::PageStage::failure(model, module));
    case S::busy: return makeProgressWords(module, kit::PageStage::busyWords(model, module));
    // Results show the module's own screen, so there are no words.
    case S::results: return nullptr;
    case S::done:
      switch (module) {
        case kit::Module::tuneup:
        case kit::Module::cleanup: return new design::DoneWords(model.session());
        case kit::Module::automation: return new automation::AutomationDoneWords(model.automation());
        case kit::Module::clutter:
        case kit::Module::cloud: {
          // This dereference requires `outcomeWords` to have a value for clutter and cloud once
          // they are done.
          const kit::OutcomeWords words = *kit::PageStage::outcomeWords(model, module);
          return new design::ModuleDoneWords(words.freed, words.caption, words.failures, words.failureText);
        }
        default: return nullptr;
      }
  }
  return nullptr;
}

QWidget* makeProgressWords(kit::Module module, const kit::BusyWords& words) {
  return new design::ProgressWords(design::world(module), words.title, words.status, words.progress, words.found);
}

bool updateProgressWords(QWidget* view, const kit::BusyWords& before, const kit::BusyWords& now) {
  auto* words = qobject_cast<design::ProgressWords*>(view);
  // The title, and whether a bar and a count are present, set the widget's layout. A change to any
  // of them returns false, and the caller builds new words.
  if (!words || now.title != before.title || now.progress.has_value() != before.progress.has_value() || now.found.has_value() != before.found.has_value())
    return false;
  // Only fields that changed are set. For example, progress going from 0.4 to 0.5 calls
  // setProgress(0.5), and an unchanged count is left alone.
  if (now.status != before.status) words->setStatus(now.status);
  if (now.progress && now.progress != before.progress) words->setProgress(*now.progress);
  if (now.found && now.found != before.found) words->setFound(*now.found);
  return true;
}

}  // namespace sorvel::shell
