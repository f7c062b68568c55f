#pragma once

#include <QFile>
#include <QString>

namespace history {

// How a day file is opened: to read it, to append to one that is there, or to make
// a new one (never one that is there already).
enum class DayFileAccess { Read, Append, Create };

// Opens only a plain file, never through a symbolic link, and never waits: a FIFO,
// a device, a folder or a link planted under a day file's name is refused ("not a
// regular file") instead of blocking the caller or writing where it points. The file
// is opened by its descriptor: QFile::fileName() is empty afterwards.
bool openDayFile(QFile& file, const QString& path, DayFileAccess access, QString& error);

// Whether the entry itself (not what a link points to) is a plain file.
bool isPlainFile(const QString& path);

// What of the open file is still only in the system's cache goes to the disk: at a
// day's end and at exit, not after every line.
void syncDayFile(const QFile& file);
// The same for every file on the folder's file system at once: one call at the exit
// of a service writing thousands of files, in place of one each.
void syncFileSystem(const QString& folder);

// Whether a folder may be written by its group or by others.
bool writableByOthers(const QString& folder);

} // namespace history
