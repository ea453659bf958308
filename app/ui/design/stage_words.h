#pragma once
// The stage of a module page: a large hero artwork beside (or, while work
// runs, above) a block of words that follows the page's stage phase.
//
// - `IntroWords`, before any work: the module's title, subtitle, its three
//   features on icon tiles, and an optional notice in red.
// - `ProgressWords`, while a job runs: a title, the status on one line
//   (elided in the middle, cross-fading when it changes), a 360 px progress
//   bar and the bytes found so far ("encontrados hasta ahora").
// - `DoneWords`, when a cleanup has finished: "Liberaste" and the bytes,
//   the items removed, one line per rule held back by running applications
//   ("Cierra … para limpiar su parte.") and the items that failed; it follows
//   the cleanup session's last clean report.
// - `ModuleDoneWords`, when another module's job has finished: the bytes
//   freed, a caption and the failures.
//
// `ModuleStage` holds the art and the words: while busy the art (200 px) is
// stacked 24 px above centred words; in every other phase the art (340 px,
// in a 420 px wide slot) stands 48 px left of leading-aligned words, placed
// as a `HeroRow` places its art and column (hero_row.h): below the window's
// default size the slot, and the art with it, may give way for the words.
// The stage gives the words the height their lines take at their width,
// centred. The
// stage is kept across phases: a new phase brings new words, swapped in
// with the phase transition, while the one art glides and resizes from its
// place in the old arrangement to its place in the new one.
//
// Every text is plain text. The words' parts enter one after another
// (`staggerIn`) in reading order.
#include <QWidget>
#include <cstdint>
#include <optional>

#include "kit/cleanup/cleanup_session.h"
#include "kit/core/engine_models.h"
#include "kit/core/module.h"
#include "kit/core/stage.h"
#include "ui/design/accessibility.h"
#include "ui/design/figures.h"
#include "ui/design/hero_art.h"
#include "ui/design/hero_row.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

class QLabel;
class QVBoxLayout;

namespace sorvel::design {

// The words' texts, for every caller that shows the same facts.
// "1 elemento menos. Tu Mac está más ligero." / "N elementos menos. …"
QString doneCaption(std::int64_t removed);
// One "Cierra <apps> para limpiar su parte." per rule skipped because
// applications were running, in report order.
QStringList skippedLines(const std::optional<kit::CleanReport>& report);
// The notice for the items a cleanup could not remove; none without failures.
std::optional<QString> cleanFailureNotice(const std::optional<kit::CleanReport>& report);
// The notice of another module's failures: the given text when present,
// else the count's sentence; none for no failures.
std::optional<QString> moduleFailureNotice(std::int64_t failures, const std::optional<QString>& failureText);

class IntroWords : public QWidget {
  Q_OBJECT
 public:
  IntroWords(kit::Module module, std::optional<QString> notice, QWidget* parent = nullptr);
  // At least as wide as every module's title and feature rows need, not
  // only this module's: the stage sizes its art by the words' least, so
  // every module's words stand at one place, beside art of one size.
  QSize minimumSizeHint() const override;
  // That width: the widest title or feature row of all modules.
  static int everyModulesLeast();
};

class ProgressWords : public QWidget {
  Q_OBJECT
 public:
  ProgressWords(const WorldColors& world, const QString& title, const QString& status, std::optional<double> progress,
                std::optional<std::uint64_t> found, QWidget* parent = nullptr);
  // Live updates while the job runs.
  void setStatus(const QString& status);
  void setProgress(double progress);
  void setFound(std::uint64_t bytes);
  // The status as drawn now, and where it is drawn.
  QString shownStatus() const;
  QRect statusGeometry() const;

 private:
  class StatusLine;
  class FoundLine;
  StatusLine* status_;
  WorldProgressBar* bar_ = nullptr;
  FoundLine* found_ = nullptr;
};

class DoneWords : public QWidget {
  Q_OBJECT
 public:
  explicit DoneWords(const kit::CleanupSession& session, QWidget* parent = nullptr);

 private:
  void rebuild();
  const kit::CleanupSession& session_;
  QVBoxLayout* layout_;
};

class ModuleDoneWords : public QWidget {
  Q_OBJECT
 public:
  ModuleDoneWords(std::uint64_t freed, const QString& caption, std::int64_t failures,
                  std::optional<QString> failureText, QWidget* parent = nullptr);
};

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
