#include "ui/shell/one_copy.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "kit/core/quitting.h"
#include "kit/shell/app_model.h"

namespace sorvel::shell::OneCopy {

int endingBoundMs() { return kit::AppModel::runOnBoundMs + 2 * kit::Quitting::waitBoundMs + 5000; }

std::optional<int> claim(kit::AppInstance& instance, const kit::LaunchToken& token) {
  switch (instance.claim(token)) {
    case kit::AppInstance::Claim::held: return std::nullopt;
    case kit::AppInstance::Claim::handedOver: return 0;
    case kit::AppInstance::Claim::unanswered: break;
  }
  std::fprintf(stderr, "Sorvel already runs on this store and these settings, and did not answer.\n");
  // Where someone who started it from a menu looks; this process's first
  // window, so the desktop's launch feedback ends with it.
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Sorvel"),
                  QStringLiteral("Sorvel ya está abierto, pero no responde."));
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(QStringLiteral("Espera un momento y vuelve a abrirlo. Si sigue sin responder, ciérralo "
                                        "desde el monitor del sistema y ábrelo de nuevo."));
  box.setDefaultButton(box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole));
  box.exec();
  return 1;
}

}  // namespace sorvel::shell::OneCopy
