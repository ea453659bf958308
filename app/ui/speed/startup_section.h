#pragma once
// "Se abre al iniciar sesión": every login item of the last analysis, the
// removable ones first, each with "Quitar" (the spinner in its place while
// its removal runs) or "Del sistema"; the counts over them; and the
// session's word on the last removal. The speed page shows it while ready
// with items to list. While it is shown, a removed item's row goes out on
// the removal's spring as the rows below close its place, and the word
// changes once that row is out of sight (see RowList). Once the list is
// empty the section holds its last look: the page fades it out whole.
#include <QLabel>
#include <QSet>
#include <QWidget>

#include <map>

#include "kit/speed/maintenance_session.h"
#include "ui/design/notice_line.h"
#include "ui/design/row_list.h"
#include "ui/design/surface.h"

namespace sorvel::speed {

class StartupSection : public design::SurfaceFrame {
  Q_OBJECT
 public:
  explicit StartupSection(kit::MaintenanceSession& session, QWidget* parent = nullptr);
  void refresh();

  // "N elementos · M los puedes quitar", both counts written as counts.
  static QString countLine(const std::vector<kit::StartupItem>& items);
  // The row's second line: the label, else the program, else the location.
  static QString origin(const kit::StartupItem& item);

  QString counts() const { return counts_->text(); }
  // The rows' widgets in order, those going out included; each is named
  // after its item's id.
  QList<QWidget*> rows() const { return rows_->rows(); }

 private:
  QWidget* row(const kit::StartupItem& item);

  kit::MaintenanceSession& session_;
  QLabel* counts_;
  design::RowList* rows_;
  design::NoticeLine* notice_;
  // What each listed row shows, to build it anew only when its item changes.
  std::map<QString, kit::StartupItem> shown_;
  bool built_ = false;
};

}  // namespace sorvel::speed
