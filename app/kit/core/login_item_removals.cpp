#include "kit/core/login_item_removals.h"

namespace sorvel::kit {

LoginItemRemovals::LoginItemRemovals(ModuleSession& session, EngineClient engine, WriteQueue& writes, Naming naming)
    : session_(session), engine_(std::move(engine)), writes_(&writes), naming_(std::move(naming)) {}

void LoginItemRemovals::announce(bool changed) {
  if (changed) emit session_.changed();
}

void LoginItemRemovals::setRemoving(QSet<QString> removing) { announce(assignChanged(removing_, std::move(removing))); }

void LoginItemRemovals::setNotice(std::optional<QString> notice) { announce(assignChanged(notice_, std::move(notice))); }

void LoginItemRemovals::remove(const StartupItem& item, std::function<bool()> takeOut,
                               std::function<void(bool listed)> after) {
  if (!item.removable || removing_.contains(item.id)) return;
  QSet<QString> removing = removing_;
  removing.insert(item.id);
  setRemoving(std::move(removing));

  const EngineClient engine = engine_;
  const auto call = writes_->enqueue<StartupRemoveReport>([engine, id = item.id] { return engine.removeStartup(id); });
  call.onFinished(&session_, [this, item, takeOut = std::move(takeOut),
                              after = std::move(after)](const EngineResult<StartupRemoveReport>& result) {
    QSet<QString> left = removing_;
    left.remove(item.id);
    bool moved = assignChanged(removing_, std::move(left));
    bool listed = false;
    std::optional<QString> notice;
    if (result.value && result.value->status == QLatin1String("removed")) {
      listed = takeOut();
      moved |= listed;
      notice = naming_(item) + QStringLiteral(" ya no se abrirá al iniciar sesión.");
    } else {
      notice = QStringLiteral("No se pudo quitar ") + item.name + QLatin1Char('.');
    }
    moved |= assignChanged(notice_, std::move(notice));
    announce(moved);
    if (after) after(listed);
  });
}

}  // namespace sorvel::kit
