#pragma once
// Reading system files that anyone may have replaced: only regular files
// are read, and they are opened without waiting, so a FIFO, a socket or a
// device in a file's place is refused at once instead of hanging the
// reader. Links are followed. Any thread.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace sorvel::kit::RegularFile {

// The first `maxBytes` of the file; none when it is missing, unreadable or
// not a regular file, with the reason in `failure` when given.
std::optional<QByteArray> read(const QString& path, std::int64_t maxBytes, QString* failure = nullptr);

// Hands the whole file to `chunk`, a piece at a time; false when it is
// missing, unreadable, not a regular file, or a read fails part way.
bool stream(const QString& path, const std::function<void(const char* data, std::size_t size)>& chunk);

// The modification time of the regular file at `path`, or none.
std::optional<QDateTime> modified(const QString& path);

// A regular file is at `path` now (links followed). For files a library
// opens itself (pictures): it keeps a FIFO or a device from ever being
// opened, though what is checked could still be swapped afterwards.
bool isRegular(const QString& path);

}  // namespace sorvel::kit::RegularFile
