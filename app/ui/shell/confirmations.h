#pragma once
// The two confirmations that guard destructive work: cleaning the cleanup
// session's selection and uninstalling the selected apps. Each is a
// window-modal message box over the main window, raised while its app-model
// flag is set; "Cancelar" (also Escape) starts nothing, and either button
// closes it and clears the flag.
#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::shell {

class Confirmations : public QObject {
  Q_OBJECT
 public:
  Confirmations(kit::AppModel& model, QWidget* window);
  // The box shown now, if any.
  QMessageBox* shown() const { return box_; }

 private:
  void sync();
  void open(const QString& title, const QString& message, const QString& confirm, bool clean);

  kit::AppModel& model_;
  QWidget* window_;
  QPointer<QMessageBox> box_;
  bool boxIsClean_ = false;
};

}  // namespace sorvel::shell
