#pragma once
// The speed module's page once its session has something to show: the
// module's artwork beside a column of the header (what the list is, how many
// jobs are ticked or how many of the last run succeeded), the six job cards
// (ticked by round check boxes while ready, marked done or failed after a
// run), the login-items section while ready, and the session's notice.
// Home and End take the keyboard focus to the first and the last job, or in
// the login items to the first and the last item.
//
// The page runs nothing itself: the action orb runs the ticked jobs, the
// check boxes and "Quitar" go to the session. It reads the maintenance
// session and follows its changes; it keeps no state of its own.
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <vector>

#include "kit/speed/maintenance_session.h"
#include "ui/design/controls.h"
#include "ui/design/hero_art.h"
#include "ui/design/kit_icon.h"
#include "ui/design/notice_line.h"
#include "ui/design/row_list.h"
#include "ui/design/surface.h"
#include "ui/speed/startup_section.h"

namespace sorvel::speed {

// One job: its check box (or, after a run, its outcome mark), its tile, its
// title with the lock of a job that asks for the administrator password,
// and its detail, or why it cannot run now, or after a run why it failed.
// An unavailable job's content is drawn at 0.55 on its card while the
// session is not done.
class TaskCard : public design::SurfaceFrame {
  Q_OBJECT
 public:
  TaskCard(kit::MaintenanceSession& session, kit::MaintenanceTask task, QWidget* parent = nullptr);
  kit::MaintenanceTask task() const { return task_; }
  void refresh();

  // The tile's symbol of each job.
  static QString symbol(kit::MaintenanceTask task);
  // The detail line: why the job cannot run now, or why it failed in the
  // last run (after a run), else the job's detail.
  static QString detailText(const kit::MaintenanceSession& session, kit::MaintenanceTask task);

  // What the card shows now.
  bool unavailable() const;
  bool dimmed() const;
  // None after a run; the check box otherwise.
  design::RoundCheckbox* checkbox() const { return checkbox_; }
  QString detail() const { return detail_->text(); }

  static constexpr double dimmedOpacity = 0.55;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  kit::MaintenanceSession& session_;
  kit::MaintenanceTask task_;
  QWidget* leading_;
  QWidget* tile_;
  QLabel* title_;
  design::KitIconView* lock_ = nullptr;
  design::RoundCheckbox* checkbox_ = nullptr;
  design::KitIconView* mark_ = nullptr;
  QLabel* detail_;
};

// The header's title and subtitle.
class SpeedHeader : public QWidget {
  Q_OBJECT
 public:
  explicit SpeedHeader(kit::MaintenanceSession& session, QWidget* parent = nullptr);
  void refresh();
  QString title() const { return title_->text(); }
  QString subtitle() const { return subtitle_->text(); }
  // The title, a heading to assistive technology.
  QLabel* heading() const { return title_; }

 private:
  kit::MaintenanceSession& session_;
  QLabel* title_;
  QLabel* subtitle_;
};

class SpeedResults : public QWidget {
  Q_OBJECT
 public:
  explicit SpeedResults(kit::MaintenanceSession& session, QWidget* parent = nullptr);

  // "Tareas completadas" after a run, else "Tareas recomendadas".
  static QString title(const kit::MaintenanceSession& session);
  // After a run "3 de 4 hechas"; else the ticked count ("1 seleccionada",
  // "0 seleccionadas"), with " · macOS te pedirá tu contraseña una vez"
  // when a ticked job needs the administrator password.
  static QString subtitle(const kit::MaintenanceSession& session);
  // The jobs listed: the last run's after a run, else all six.
  static std::vector<kit::MaintenanceTask> tasks(const kit::MaintenanceSession& session);

  SpeedHeader* header() const { return header_; }
  design::HeroArt* art() const { return art_; }
  const std::vector<TaskCard*>& cards() const { return cards_; }
  // The login-items section, while shown (not while it leaves).
  StartupSection* startup() const { return startup_; }
  // The session's notice, while it has one.
  design::NoticeLine* notice() const { return notice_; }

 private:
  void refresh();
  void rebuildCards();
  design::HeroArt::Mode mode() const;

  kit::MaintenanceSession& session_;
  design::HeroArt* art_;
  SpeedHeader* header_;
  QScrollArea* scroller_;
  QWidget* list_;
  std::vector<TaskCard*> cards_;
  std::vector<kit::MaintenanceTask> listed_;
  // The place of the login-items section, below the jobs.
  design::RowList* startupPlace_;
  QPointer<StartupSection> startup_;
  QPointer<design::NoticeLine> notice_;
  QWidget* column_;
};

}  // namespace sorvel::speed
