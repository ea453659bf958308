#pragma once
// The words of a module page's stage (module_stage.h), which follow the
// page's stage phase:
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

}  // namespace sorvel::design
