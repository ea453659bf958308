#pragma once
// What the automation page says when an apply has finished: how many tweaks
// were applied, what became of the restore point asked for first, what
// still needs a relaunch, a log-off or a restart, which tweaks failed, and
// that everything can be undone. Reads the session's last report. The
// headline counts up to the tweaks applied as it enters.
#include <QLabel>
#include <QWidget>

#include "kit/automation/automation_session.h"

namespace sorvel::design {
class NoticeLine;
class RollingFigure;
}  // namespace sorvel::design

namespace sorvel::automation {

class AutomationDoneWords : public QWidget {
  Q_OBJECT
 public:
  explicit AutomationDoneWords(const kit::AutomationSession& session, QWidget* parent = nullptr);

  QLabel* headline() const { return headline_; }
  QLabel* restorePoint() const { return restorePoint_; }
  // Present only when the report asks for one.
  QLabel* rebootNote() const { return rebootNote_; }
  design::NoticeLine* failureLine() const { return failureLine_; }

 private:
  QLabel* headline_;
  design::RollingFigure* applied_;
  QLabel* restorePoint_;
  QLabel* rebootNote_ = nullptr;
  design::NoticeLine* failureLine_ = nullptr;
};

}  // namespace sorvel::automation
