#pragma once
#include <QString>
#include <optional>

namespace sorvel::kit {

// Moves a file that could not be read out of the way, next to it, as
// "NAME.YYYYMMDDTHHMMSSZ.damaged" (UTC; "-1", "-2", ... before ".damaged"
// when that name is taken), so that nothing written later destroys what it
// held, and says so on standard error with `reason`. Returns the new path,
// or none when the file could not be moved (also said on standard error).
std::optional<QString> keepAside(const QString& path, const QString& reason);

}  // namespace sorvel::kit
