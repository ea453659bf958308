#pragma once
// The shell's seam to the design kit's living art: the world canvas behind
// the window, the stage view of a module page (hero art beside or above its
// words), the stage words themselves and the action orb's look. These are
// plain stand-ins with the same inputs as the kit's own widgets, so the
// shell can take those over here without changing anywhere else.
//
// Every text is a plain-text label, so assistive technology (and the page
// grabs) read each one with its rectangle.
#include <QLabel>
#include <QWidget>
#include <optional>

#include "kit/module.h"
#include "kit/page_stage.h"
#include "kit/stage.h"
#include "ui/design/icon_tile.h"
#include "ui/design/tokens.h"

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::shell {

// The window background of a module's world.
class WorldCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit WorldCanvas(kit::Module module, QWidget* parent = nullptr);
  void setModule(kit::Module module);
  kit::Module module() const { return module_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  kit::Module module_;
};

// A column of words; subclasses fill it.
class StageWords : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // Updates the words in place (busy words follow their session).
  virtual void refresh() {}
};

// A module's idle words: title, subtitle, three features and an optional notice.
StageWords* makeIntroWords(kit::Module module, std::optional<QString> notice);
// The busy words, read from the model at each refresh.
StageWords* makeProgressWords(const kit::AppModel& model, kit::Module module);
// The outcome of a clean (tune-up, cleanup), read from the cleanup session.
StageWords* makeDoneWords(const kit::AppModel& model);
// Generic outcome words: the freed figure with the caption, and failures.
StageWords* makeModuleDoneWords(const kit::OutcomeWords& words);
// The automation module's outcome words.
StageWords* makeAutomationDoneWords(const kit::AppModel& model);

// The stage of a module page: hero art with the words, stacked 24 apart
// while busy, side by side 48 apart otherwise.
class ModuleStage : public QWidget {
  Q_OBJECT
 public:
  ModuleStage(kit::Module module, kit::StagePhase phase, StageWords* words, QWidget* parent = nullptr);
  StageWords* words() const { return words_; }

  static constexpr int heroSize = 300;

 private:
  StageWords* words_;
};

// The orb's look, painted into `rect` (the orb's whole frame).
struct OrbLook {
  QString label;
  std::optional<double> progress;  // none, -1 endless, else 0…1
  bool enabled = true;
  bool pressed = false;
  bool hovered = false;
  double spin = 0;  // degrees of the endless ring
};
void paintOrb(QPainter& painter, const QRectF& rect, const design::WorldColors& world, const OrbLook& look);
// The disc's diameter and the ring's, within the orb's frame.
inline constexpr double orbDisc = 132;
inline constexpr double orbRing = 156;

}  // namespace sorvel::shell
