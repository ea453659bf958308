#pragma once
// The page of one module: its stage words (intro, progress, outcome, or the
// failure notice) on the hero art while it is idle, failed, busy or done,
// and the module's own screen when it has results. From one stage with
// words to another the page keeps its stage, whose art glides to its new
// place while only the words change. A finished job's progress words stay
// `StageHold::holdSeconds` longer before the results or the outcome replace
// them (at once under reduce motion or a snapshot run).
//
// A page lives as long as its module stays selected: the main window makes
// a new one for every module change.
#include <QPointer>
#include <QWidget>

#include "kit/core/module.h"
#include "kit/shell/page_stage.h"

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::design {
class ModuleStage;
}

namespace sorvel::shell {

// The screen a module shows on its results (and, for apps and speed, done)
// stage: a stand-in until the module's own screens exist.
class ModuleScreen : public QWidget {
  Q_OBJECT
 public:
  ModuleScreen(kit::Module module, kit::StagePhase phase, QWidget* parent = nullptr);
};

class ModulePage : public QWidget {
  Q_OBJECT
 public:
  ModulePage(kit::AppModel& model, kit::Module module, QWidget* parent = nullptr);
  kit::Module module() const { return module_; }
  // The stage shown (lags the live stage during the hold).
  std::optional<kit::StagePhase> shown() const { return hold_.shown(); }
  // What the page shows now: a ModuleStage, the module's own results screen
  // (protection's, the space map's) or a ModuleScreen.
  QWidget* content() const { return content_; }
  // Reads the session again: the live stage, the padding, the busy words.
  void refresh();

  static constexpr int topPadding = 48;
  static constexpr int sidePadding = 32;
  static constexpr int orbPadding = 188;
  static constexpr int bottomPadding = 24;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showStage(kit::StagePhase stage);
  // The stage's words for `stage`, or none where the module shows its screen.
  QWidget* stageWords(kit::StagePhase stage);
  // The new content: a stage holding `words`, or without them the screen.
  QWidget* build(kit::StagePhase stage, QWidget* words);
  // Brings the busy words up to the session's.
  void followBusyWords();
  QRect contentRect() const;
  // Puts the content in the content rectangle.
  void placeContent();

  kit::AppModel& model_;
  kit::Module module_;
  kit::StageHold hold_;
  QPointer<QWidget> content_;
  QPointer<design::ModuleStage> stage_;  // the content, when it is a stage
  kit::BusyWords busy_;                  // the busy words shown
};

}  // namespace sorvel::shell
