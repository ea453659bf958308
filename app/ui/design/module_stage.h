#pragma once
// The stage of a module page: a large hero artwork beside (or, while work
// runs, above) a block of words that follows the page's stage phase (the
// words themselves are in stage_words.h). While busy the art (200 px) is
// stacked 24 px above centred words; in every other phase the art (340 px,
// in a 420 px wide slot) stands 48 px left of leading-aligned words, placed
// as a `HeroRow` places its art and column (hero_row.h): below the window's
// default size the slot, and the art with it, may give way for the words.
// The stage gives the words the height their lines take at their width,
// centred. The stage is kept across phases: a new phase brings new words,
// swapped in with the phase transition, while the one art glides and
// resizes from its place in the old arrangement to its place in the new one.
#include <QPointF>
#include <QWidget>

#include "kit/core/module.h"
#include "kit/core/stage.h"
#include "ui/design/hero_art.h"
#include "ui/design/hero_row.h"
#include "ui/design/motion.h"

namespace sorvel::design {

class ModuleStage : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `words`.
  ModuleStage(kit::Module module, kit::StagePhase phase, QWidget* words, QWidget* parent = nullptr);
  // Shows the phase with new words (the old ones leave with the phase
  // transition and are deleted) and glides the art to the phase's
  // arrangement: on `Motion::heroGlide`, an ease-in-out of 0.15 s when the
  // user asked for less motion, at once while hidden or in a snapshot run.
  // Same phase: the words are replaced at once.
  void setPhase(kit::StagePhase phase, QWidget* words);
  kit::StagePhase phase() const { return phase_; }
  HeroArt* art() const { return art_; }
  QWidget* words() const { return words_; }
  // Where the art is drawn now, on its way or at rest: its centre and the
  // side of the square it is drawn at.
  QPointF artCentre() const { return shownCentre_; }
  double shownArtSize() const { return shownSize_; }
  bool gliding() const { return glide_.running(); }

  static HeroArt::Mode artMode(kit::StagePhase phase);
  static double artSize(kit::StagePhase phase);
  // The art's way from one arrangement to another.
  static Animation glideAnimation(bool reduceMotion);

  QSize sizeHint() const override;
  // The words' least, beside the slot at its narrowest (see hero_row.h).
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  // Where the art and the words rest in a row: as a `HeroRow` places them.
  HeroRow::Placement restingRow() const;
  // The art's size at rest in the current phase and width.
  double restingSize() const;

  kit::Module module_;
  kit::StagePhase phase_;
  HeroArt* art_;
  QWidget* words_;
  // 0 at the arrangement the art glides from, 1 at the phase's own.
  AnimatedValue glide_;
  QPointF fromCentre_;
  double fromSize_ = 0;
  QPointF shownCentre_;
  double shownSize_ = 0;
};

}  // namespace sorvel::design
