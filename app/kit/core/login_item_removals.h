#pragma once
// Login items removed through the engine, for every session that lists
// them (Protección's risky items, Velocidad's login items). Main thread only.
//
// `remove` ignores an item that is not removable or is already on its way;
// else the item joins `removing` at once (a change of the session) and the
// engine is asked, in the app's write queue, to move it to the Trash. Its
// answer is one change of the session, so that an observer never sees the
// item out of `removing` while it is still listed, nor the list without the
// word on it: the item leaves `removing`; when the engine removed it the
// session takes it out of its list and the word is "<name> ya no se abrirá
// al iniciar sesión.", named as the session names it; else the word is
// "No se pudo quitar <name>." with the item's own name. Several items can
// be on their way at once.
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "kit/core/engine_client.h"
#include "kit/core/module_session.h"
#include "kit/core/write_queue.h"

namespace sorvel::kit {

class LoginItemRemovals {
 public:
  // How the word on a removed item names it.
  using Naming = std::function<QString(const StartupItem&)>;

  LoginItemRemovals(ModuleSession& session, EngineClient engine, WriteQueue& writes, Naming naming);

  const QSet<QString>& removing() const { return removing_; }
  const std::optional<QString>& notice() const { return notice_; }
  // Each a change of the session when it changes anything.
  void setRemoving(QSet<QString> removing);
  void setNotice(std::optional<QString> notice);

  // Starts removing `item` (see above). Once the engine removed it,
  // `takeOut` takes it out of the session's list, inside the session's one
  // change, and says whether the list changed; `after`, when given, runs
  // once that change is out, told whether the item was listed.
  void remove(const StartupItem& item, std::function<bool()> takeOut, std::function<void(bool listed)> after = {});

 private:
  void announce(bool changed);

  ModuleSession& session_;
  EngineClient engine_;
  WriteQueue* writes_;
  Naming naming_;
  QSet<QString> removing_;
  std::optional<QString> notice_;
};

}  // namespace sorvel::kit
