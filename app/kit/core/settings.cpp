#include "kit/core/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

#include "kit/core/keep_aside.h"
#include "kit/core/regular_file.h"

namespace sorvel::kit {

Settings::Settings(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) { load(); }

QString Settings::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Sorvel/settings.json");
}

Settings& Settings::shared() {
  static Settings* settings = new Settings(defaultPath());  // lives as long as the application
  return *settings;
}

void Settings::load() {
  if (!QFileInfo::exists(path_)) return;
  // Read without waiting: a FIFO, a socket or a device in the file's place
  // is refused at once, like anything else that is not a settings file.
  QString why;
  const std::optional<QByteArray> read = RegularFile::read(path_, maxBytes + 1, &why);
  if (!read) {
    keepAside(path_, why);
    return;
  }
  if (read->size() > maxBytes) {
    keepAside(path_, QStringLiteral("larger than %1 MB").arg(maxBytes >> 20));
    return;
  }
  const QByteArray& bytes = *read;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) {
    keepAside(path_, error.errorString());
    return;
  }
  if (!doc.isObject()) {
    keepAside(path_, QStringLiteral("not a JSON object"));
    return;
  }
  values_ = doc.object();
}

QJsonValue Settings::value(const QString& key) const { return values_.value(key); }

std::optional<bool> Settings::boolean(const QString& key) const {
  const QJsonValue v = value(key);
  if (!v.isBool()) return std::nullopt;
  return v.toBool();
}

std::optional<QString> Settings::text(const QString& key) const {
  const QJsonValue v = value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

std::optional<QStringList> Settings::texts(const QString& key) const {
  const QJsonValue v = value(key);
  if (!v.isArray()) return std::nullopt;
  QStringList out;
  for (const QJsonValue& item : v.toArray()) {
    if (!item.isString()) return std::nullopt;
    out << item.toString();
  }
  return out;
}

bool Settings::set(const QString& key, const QJsonValue& value) {
  const bool present = values_.contains(key);
  if (value.isUndefined()) {
    if (!present) return !unsaved_ || save();
    values_.remove(key);
  } else {
    if (present && values_.value(key) == value) return !unsaved_ || save();
    values_.insert(key, value);
  }
  const bool saved = save();
  emit changed(key);
  return saved;
}

bool Settings::save() {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QSaveFile file(path_);
  bool ok = file.open(QIODevice::WriteOnly);
  if (ok) {
    file.write(QJsonDocument(values_).toJson(QJsonDocument::Indented));
    ok = file.commit();
  }
  unsaved_ = !ok;
  return ok;
}

}  // namespace sorvel::kit

#include "moc_settings.cpp"
