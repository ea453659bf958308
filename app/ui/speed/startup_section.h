#pragma once
// "Se abre al iniciar sesión": every login item of the last analysis, the
// removable ones first, each with "Quitar" (a busy mark while its removal
// runs) or "Del sistema"; the counts over them; and the session's word on
// the last removal. The speed page shows it while ready with items to list.
#include <QLabel>
#include <QSet>
#include <QWidget>

#include "kit/speed/protection_sessions.h"
#include "ui/design/figures.h"

class QVBoxLayout;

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
  // The rows' widgets in order; each is named after its item's id.
  QList<QWidget*> rows() const;

 private:
  QWidget* row(const kit::StartupItem& item);
  void rebuildRows(const std::vector<kit::StartupItem>& items);

  kit::MaintenanceSession& session_;
  QLabel* counts_;
  QWidget* rows_;
  QVBoxLayout* rowsLayout_;
  design::NoticeLine* notice_;
  // What the rows show, to rebuild them only when it changes.
  std::vector<kit::StartupItem> shownItems_;
  QSet<QString> shownRemoving_;
  bool built_ = false;
};

}  // namespace sorvel::speed
