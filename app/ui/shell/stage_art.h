#pragma once
// The shell's seam to the design kit's stage: the words a module page shows
// beside its hero art in each phase, made from the app model. The kit's
// `ModuleStage` holds them with the art.
#include <QWidget>

#include "kit/core/module.h"
#include "kit/core/stage.h"
#include "kit/shell/page_stage.h"

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::shell {

// The words of a module's page in `stage`: intro, the failure notice, the
// busy words or the outcome; none where the page shows the module's own
// screen instead.
QWidget* makeStageWords(const kit::AppModel& model, kit::Module module, kit::StagePhase stage);
// The busy words of a module.
QWidget* makeProgressWords(kit::Module module, const kit::BusyWords& words);
// Brings busy words made from `before` up to `now` in place; false when
// they have to be made again (a new title, or a bar or a count appearing
// or going).
bool updateProgressWords(QWidget* view, const kit::BusyWords& before, const kit::BusyWords& now);

}  // namespace sorvel::shell
