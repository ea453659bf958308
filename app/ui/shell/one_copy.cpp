/*
 * Runs the start's side of the single-copy check. `claim` loops on `instance.claim`: it returns
 * none to run on, 0 when the request was handed over, or `sayUnanswered`'s status. While the
 * holding copy is ending, it waits in a local event loop for one of two things: `whenEnded`, or
 * the waiting box being closed. A quiet timer shows that box only after `quietMs` on the first
 * wait. After an end it claims again.
 */
#include "ui/shell/one_copy.h"

#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "kit/core/quitting.h"
#include "kit/shell/app_model.h"

namespace sorvel::shell::OneCopy {

namespace {

// A quit about to end ends before its window would show: none flashes.
constexpr int quietMs = 400;

// What the quitting copy is finishing, by the job it named.
QString finishing(const QString& job) {
  static const struct {
    const char* job;
    const char* text;
  } named[] = {
      {"tweak-apply", "Sorvel está terminando de aplicar los ajustes."},
      {"tweak-undo", "Sorvel está terminando de deshacer los ajustes."},
      {"uninstall", "Sorvel está terminando de desinstalar una app."},
      {"restore-point-create", "Sorvel está terminando de crear una instantánea."},
  };
  for (const auto& n : named)
    if (job == QLatin1String(n.job)) return QString::fromUtf8(n.text);
  // An empty or unlisted job name gets this general sentence.
  return QStringLiteral("Sorvel está terminando lo que estaba haciendo.");
}

std::unique_ptr<QMessageBox> waitingBox() {
  // The main text is left empty here; `claim` sets it on each wait from the job the ending copy
  // names.
  auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Sorvel"), QString());
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(QStringLiteral("Se abrirá en cuanto acabe."));
  // Escape and this button both reject the box, which emits `finished`; `claim` reads that as the
  // user choosing not to wait.
  box->setEscapeButton(box->addButton(QStringLiteral("No esperar"), QMessageBox::RejectRole));
  // Non-modal, so `show()` returns and `claim`'s own event loop keeps running beneath the box.
  box->setWindowModality(Qt::NonModal);
  return box;
}

int sayUnanswered() {
  std::fprintf(stderr, "Sorvel already runs on this store, and did not answer.\n");
  // Where someone who started it from a menu looks; this process's first
  // window, so the desktop's launch feedback ends with it.
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Sorvel"),
                  QStringLiteral("Sorvel ya está abierto, pero no responde."));
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(QStringLiteral("Espera un momento y vuelve a abrirlo. Si sigue sin responder, ciérralo "
                                        "desde el monitor del sistema y ábrelo de nuevo."));
  box.setDefaultButton(box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole));
  box.exec();
  // This becomes the process's exit status through `claim`.
  return 1;
}

}  // namespace

// The run-on bound, two quit waits and five seconds more.
int endingBoundMs() { return kit::AppModel::runOnBoundMs + 2 * kit::Quitting::waitBoundMs + 5000; }

std::optional<int> claim(kit::AppInstance& instance, const kit::LaunchToken& token) {
  std::unique_ptr<QMessageBox> waiting;
  // Kept across rounds: once the box has been seen, later rounds show it with a zero delay, so it
  // never hides and reappears.
  bool shown = false;
  for (;;) {
    switch (instance.claim(token)) {
      case kit::AppInstance::Claim::held: return std::nullopt;
      case kit::AppInstance::Claim::handedOver: return 0;
      // The waiting box is closed before the warning, so only one window is on screen.
      case kit::AppInstance::Claim::unanswered: waiting.reset(); return sayUnanswered();
      case kit::AppInstance::Claim::ending: break;
    }
    if (!waiting) {
      std::fprintf(stderr, "Sorvel is finishing what it was doing on this store; it opens once it has ended.\n");
      waiting = waitingBox();
    }
    waiting->setText(finishing(instance.endingJob()));
    // Stays `stopped` unless the ended callback sets it.
    enum class Wait { ended, overdue, stopped } wait = Wait::stopped;
    QEventLoop loop;
    instance.whenEnded([&](bool ended) {
      wait = ended ? Wait::ended : Wait::overdue;
      loop.quit();
    });
    // The connection is kept so it can be cut after the loop: the box outlives this round, while
    // `loop` and `wait` do not.
    const QMetaObject::Connection closed = QObject::connect(waiting.get(), &QDialog::finished, &loop, [&] {
      wait = Wait::stopped;
      loop.quit();
    });
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, waiting.get(), [&] {
      waiting->show();
      shown = true;
    });
    quiet.start(shown ? 0 : quietMs);
    loop.exec();
    QObject::disconnect(closed);
    switch (wait) {
      case Wait::ended:
        // Claimed again at once: the window stays while that answers.
        continue;
      case Wait::overdue: waiting.reset(); return sayUnanswered();
      // The user stopped waiting: the claim is let go and the start ends quietly with 0.
      case Wait::stopped: instance.release(); return 0;
    }
  }
}

void sayUnheld(const kit::AppInstance::Unheld& unheld) {
  std::fprintf(stderr, "Sorvel cannot lock %s (%s): a second start on this store opens a second copy.\n",
               qPrintable(unheld.lock), qPrintable(unheld.reason));
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Sorvel"),
                  QStringLiteral("Sorvel no puede comprobar si ya está abierto."));
  box.setInformativeText(QStringLiteral("No se pudo usar el archivo %1 (%2). Si lo abres otra vez, se abrirá una "
                                        "segunda copia.")
                             .arg(unheld.lock, unheld.reason));
  // The text holds a path, never markup.
  for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  box.setDefaultButton(box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole));
  box.exec();
}

}  // namespace sorvel::shell::OneCopy
