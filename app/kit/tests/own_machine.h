#pragma once
// A machine of the test's own for what the app model reads of the desktop:
// game mode's desktop, the Linux one, over a /proc and an applications
// folder that hold only what the test puts there (nothing unless it does),
// and notifications kept, never sent. Whatever runs on the real machine,
// the app model sees none of it.
#include <QStringList>

#include <memory>

#include "fake_proc.h"
#include "kit/shell/app_model.h"

namespace sorvel::kit::testing {

struct KeptNotifications : Notifier {
  QStringList sent;  // "title / body"
  void notify(const QString& title, const QString& body) override { sent << title + QStringLiteral(" / ") + body; }
};

class OwnMachine : public FakeProc {
 public:
  // The app model's services on this machine, with the rest given.
  AppServices services(Settings* settings, const Feedback* feedback,
                       std::shared_ptr<PermissionPlatform> platform) const {
    return {settings, feedback, std::move(platform), std::make_shared<LinuxAppWorkspace>(options()), notes};
  }

  std::shared_ptr<KeptNotifications> notes = std::make_shared<KeptNotifications>();
};

}  // namespace sorvel::kit::testing
