#pragma once
// A desktop for page tests: the applications it is given, every one asked to
// quit leaving, nothing opened, watched or announced.
#include <vector>

#include "kit/automation/app_workspace.h"

namespace sorvel::automation::testing {

struct QuietDesktop : kit::AppWorkspace {
  std::vector<kit::WorkspaceApp> apps;
  std::vector<kit::WorkspaceApp> runningApps() override { return apps; }
  std::optional<QString> ownId() const override { return QStringLiteral("sorvel"); }
  void quit(const std::vector<kit::WorkspaceApp>& asked,
            std::function<void(std::vector<kit::WorkspaceApp>)> gone) override {
    if (gone) gone(asked);
  }
  bool openInBackground(const QString&) override { return false; }
  void watchLaunches(std::function<void()>) override {}
  void watchExit(std::int32_t, std::function<void()>) override {}
};

struct SilentNotifier : kit::Notifier {
  void notify(const QString&, const QString&) override {}
};

}  // namespace sorvel::automation::testing
