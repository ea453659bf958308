#pragma once
// A desktop for page tests: the applications it is given (a look at them
// held at a gate when the test sets one), every one asked to quit leaving,
// nothing opened, watched or announced; a game followed runs on until
// forgotten.
#include <algorithm>
#include <future>
#include <vector>

#include "kit/automation/app_workspace.h"

namespace sorvel::automation::testing {

struct QuietDesktop : kit::AppWorkspace {
  std::vector<kit::WorkspaceApp> apps;
  // Each look at what runs waits for `gate`, when it is set, on its worker.
  std::shared_future<void> gate;
  std::function<std::vector<kit::WorkspaceApp>()> runningAppsLook() override {
    return [apps = apps, gate = gate] {
      if (gate.valid()) gate.wait();
      return apps;
    };
  }
  std::optional<QString> ownId() const override { return QStringLiteral("sorvel"); }
  void quit(const std::vector<kit::WorkspaceApp>& asked,
            std::function<void(std::vector<kit::WorkspaceApp>)> gone) override {
    if (gone) gone(asked);
  }
  bool openInBackground(const QString&) override { return false; }
  void watchLaunches(std::function<void()>) override {}
  void watchExit(std::int32_t, std::function<void()>) override {}
  std::vector<QString> followed;
  void followGame(const QString& game, const std::vector<std::int32_t>&) override { followGameByName(game); }
  void followGameByName(const QString& game) override {
    if (std::find(followed.begin(), followed.end(), game) == followed.end()) followed.push_back(game);
  }
  std::vector<QString> followedGames() override { return followed; }
  bool gameRunsOn(const QString& game) override {
    return std::find(followed.begin(), followed.end(), game) != followed.end();
  }
  void forgetGame(const QString& game) override { std::erase(followed, game); }
};

struct SilentNotifier : kit::Notifier {
  void notify(const QString&, const QString&) override {}
};

}  // namespace sorvel::automation::testing
