#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>

namespace history {

// A finished day file's gzip twin, "<name>.gz", readable by zcat and by anything that
// reads CSV through gzip. Written beside it under "<name>.gz.part", synced, then
// renamed, so a ".gz" is always whole; the plain file is removed only after that.
// False (and the error) when anything fails; the plain file then stays as it was. A
// twin there already is left alone, and so is the plain file.
bool compressDayFile(const QString& plainPath, QString& error, const std::atomic_bool& cancel);

// The whole content of a compressed day file, at most `limit` bytes of it; nothing
// (and the error) when it cannot be read or is larger.
std::optional<QByteArray> readCompressedDayFile(const QString& path, qint64 limit, QString& error);

} // namespace history
