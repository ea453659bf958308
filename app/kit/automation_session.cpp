#include "kit/automation_session.h"

#include "kit/history.h"
#include "kit/settings.h"

namespace sorvel::kit {

GameWatcher::GameWatcher(EngineClient engine, Settings& settings, QObject* parent)
    : QObject(parent),
      engine_(std::move(engine)),
      settings_(&settings),
      auto_(settings.flag(SettingsKey::gamemodeAuto, false)),
      reopen_(settings.flag(SettingsKey::gamemodeReopen, true)),
      close_(settings.texts(SettingsKey::gamemodeClose).value_or(QStringList())) {}

void GameWatcher::setAuto(bool on) {
  if (!Store::isOverridden()) settings_->set(SettingsKey::gamemodeAuto, on);
  if (assignChanged(auto_, on)) emit changed();
}

void GameWatcher::watch(bool on) {
  if (assignChanged(watching_, on)) emit changed();
}

void GameWatcher::start() {
  engine_.games().onFinished(this, [this](const EngineResult<GamesReport>& result) {
    if (result.value && assignChanged(games_, result.value)) emit changed();
  });
}

}  // namespace sorvel::kit
