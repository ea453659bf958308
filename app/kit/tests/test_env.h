#pragma once
// Environment variables set for one scope of a test.
#include <QByteArray>
#include <QtGlobal>

namespace sorvel::kit::testing {

class EnvVar {
 public:
  // Sets `name` to `value`; a null value unsets it.
  EnvVar(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~EnvVar() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace sorvel::kit::testing
