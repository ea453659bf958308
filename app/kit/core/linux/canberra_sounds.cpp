#include "kit/core/linux/canberra_sounds.h"

#include <QLibrary>
#include <canberra.h>

namespace sorvel::kit {
namespace {

// libcanberra and the decoders it brings are loaded at the first sound, not
// with the program: most runs play none, and every library loaded at start
// delays the window.
struct Canberra {
  decltype(&ca_context_create) create = nullptr;
  decltype(&ca_context_play) play = nullptr;
  decltype(&ca_context_destroy) destroy = nullptr;
};

const Canberra* canberra() {
  static const Canberra loaded = [] {
    QLibrary library(QStringLiteral("canberra"), 0);
    Canberra c;
    if (!library.load()) return c;
    c.create = reinterpret_cast<decltype(c.create)>(library.resolve("ca_context_create"));
    c.play = reinterpret_cast<decltype(c.play)>(library.resolve("ca_context_play"));
    c.destroy = reinterpret_cast<decltype(c.destroy)>(library.resolve("ca_context_destroy"));
    if (!c.create || !c.play || !c.destroy) c = {};
    return c;
  }();
  return loaded.create ? &loaded : nullptr;
}

}  // namespace

CanberraSounds::CanberraSounds() = default;

CanberraSounds::~CanberraSounds() {
  if (context_) canberra()->destroy(context_);
}

void CanberraSounds::play(const QString& name) {
  const QString id = SystemSounds::themeEventId(name);
  if (id.isEmpty() || failed_) return;
  // The context opens the sound server on first use, not at start-up.
  if (!context_) {
    const Canberra* library = canberra();
    if (!library || library->create(&context_) != CA_SUCCESS) {
      context_ = nullptr;
      failed_ = true;
      return;
    }
  }
  const QByteArray event = id.toUtf8();
  const QByteArray description = name.toUtf8();
  // Asynchronous: returns once the sound is queued; failures (no server, no
  // such event in the theme) are silence.
  canberra()->play(context_, 0, CA_PROP_EVENT_ID, event.constData(), CA_PROP_EVENT_DESCRIPTION,
                   description.constData(), nullptr);
}

}  // namespace sorvel::kit
