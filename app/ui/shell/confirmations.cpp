/*
 * Confirmations keeps at most one message box open, for whichever of two app-model flags is set.
 * sync is the only path that reacts to the flags. While a box is open, it only rejects that box
 * once its own flag has cleared. Otherwise it opens an uninstall box before a clean one. When a
 * box finishes, the handler clears the box's flag, runs the work if the destructive button was
 * clicked, then calls sync again so that a flag still set gets its own box.
 */
#include "ui/shell/confirmations.h"

#include <QPushButton>

#include "kit/shell/app_commands.h"
#include "kit/shell/app_model.h"

namespace sorvel::shell {

Confirmations::Confirmations(kit::AppModel& model, QWidget* window) : QObject(window), model_(model), window_(window) {
  connect(&model_, &kit::AppModel::confirmingCleanChanged, this, &Confirmations::sync);
  connect(&model_, &kit::AppModel::confirmUninstallChanged, this, &Confirmations::sync);
}

void Confirmations::sync() {
  // box_ is a QPointer, so it reads null once the WA_DeleteOnClose box has been deleted.
  if (box_) {
    // A flag cleared from elsewhere closes its box.
    const bool wanted = boxIsClean_ ? model_.confirmingClean() : model_.confirmUninstall();
    if (!wanted) box_->reject();
    return;
  }
  // When both flags are set, uninstall is asked first; the clean box follows from the sync at the
  // end of the finished handler.
  if (model_.confirmUninstall()) {
    open(kit::AppCommands::uninstallConfirmTitle(model_.apps()),
         kit::AppCommands::uninstallConfirmMessage(model_.apps()), QStringLiteral("Desinstalar"), false);
  } else if (model_.confirmingClean()) {
    open(kit::AppCommands::cleanConfirmTitle(model_.session()), kit::AppCommands::cleanConfirmMessage(model_.session()),
         QStringLiteral("Limpiar"), true);
  }
}

void Confirmations::open(const QString& title, const QString& message, const QString& confirm, bool clean) {
  auto* box = new QMessageBox(window_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(title);
  box->setTextFormat(Qt::PlainText);
  box->setText(title);
  box->setInformativeText(message);
  box->setTextFormat(Qt::PlainText);  // both texts: names from outside are never markup
  QPushButton* go = box->addButton(confirm, QMessageBox::DestructiveRole);
  QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
  // Enter and Escape both land on Cancelar, so neither key starts destructive work.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  box_ = box;
  boxIsClean_ = clean;
  connect(box, &QMessageBox::finished, this, [this, box, go, clean] {
    const bool confirmed = box->clickedButton() == go;
    // Cleared before the model setters below, so a sync those setters trigger sees no box shown
    // instead of rejecting this one.
    box_ = nullptr;
    if (clean) {
      model_.setConfirmingClean(false);
      if (confirmed) model_.session().clean(&model_.container());
    } else {
      model_.setConfirmUninstall(false);
      if (confirmed) model_.apps().uninstallSelected(model_);
    }
    sync();
  });
  // open() returns at once; the answer arrives only through finished.
  box->open();
}

}  // namespace sorvel::shell

#include "moc_confirmations.cpp"
