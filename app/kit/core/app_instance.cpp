#include "kit/core/app_instance.h"

#include <QDir>

#include "kit/core/history.h"

namespace sorvel::kit {

QString AppInstance::lockPath(const QString& store) {
  // A link that leads nowhere keeps the path as written, made absolute and clean.
  const std::optional<QString> real = Store::resolvedPath(store);
  const QString path = real ? *real : QDir::cleanPath(QDir::current().absoluteFilePath(store));
  return path + QStringLiteral(".lock");
}

}  // namespace sorvel::kit
