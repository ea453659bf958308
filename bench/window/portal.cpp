// A stand-in for the desktop portal's settings, as far as the reduce-motion
// preference goes, on the session bus it is given: it answers Read for
// "enable-animations" and announces a change for each line on its standard
// input ("motion" or "reduce"). Used by run.sh on a bus of its own.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

class Settings : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  bool animations = true;

 public slots:
  QDBusVariant Read(const QString& group, const QString& key) {
    if (group == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
      return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
  }

 signals:
  void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  Settings settings;
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fprintf(stderr, "portal: cannot register on the session bus\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) {
      app.quit();
      return;
    }
    settings.animations = QByteArray(line).trimmed() != "reduce";
    emit settings.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                                 QDBusVariant(settings.animations));
  });
  return app.exec();
}

#include "portal.moc"
