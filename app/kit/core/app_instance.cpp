#include "kit/core/app_instance.h"

#include <QCryptographicHash>
#include <QDir>

#include "kit/core/history.h"
#include "kit/core/settings.h"

namespace sorvel::kit {

namespace {

// A path as the file system resolves it; a link that leads nowhere keeps the
// path as written, made absolute and clean.
QString resolved(const QString& path) {
  if (const std::optional<QString> real = Store::resolvedPath(path)) return *real;
  return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

}  // namespace

QString AppInstance::identity(const QString& store, const QString& settings) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(resolved(store).toUtf8());
  hash.addData(QByteArrayView("\0", 1));  // no path holds a NUL: the two cannot run together
  hash.addData(resolved(settings).toUtf8());
  return QString::fromLatin1(hash.result().toHex().left(32));
}

QString AppInstance::identity() { return identity(Store::url(), Settings::defaultPath()); }

}  // namespace sorvel::kit
