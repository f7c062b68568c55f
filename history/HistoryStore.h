#pragma once

#include "core/Snapshot.h"
#include "history/LocalTimeCache.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

// Writes each snapshot as one line to the day file of its local date in the folder
// (history/HistoryFiles.h names them). A line is written whole and at once, so
// another program can read the file while it grows; a write cut short (a full disk)
// is cut back off, so the file never holds a part of a line it wrote; nothing else
// already written is changed. When writing works again after a failure, a "lost" row
// stamped with the first moment not written goes before the next line, as a gap the
// trend and other readers see, and the time lost is reported. A file of the day that is there
// already (a restart) is appended to when its header is this layout's, otherwise the next part
// ("-2", "-3" ...) is used; a file ending in a half line (power lost mid-write) first gets a line
// break. An entry that is no plain file (a FIFO, a device, a folder, a link) is left alone with a
// warning, and the next part is used.
class HistoryStore {
public:
    // Told of a failed write (folder not made, file not opened, disk full) once per
    // day, and of writing resumed: the program puts it into the event log. Writing is
    // tried again with the next snapshot.
    using FailureReport = std::function<void(const QString& message)>;
    // Told the name of each file the store makes in the folder.
    using FileMade = std::function<void(const QString& name)>;

    HistoryStore(QString folder, quint8 moduleIndex, const QTimeZone& zone, FailureReport report);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Put before every file name ("boiler_" gives "boiler_ZAV1_<date>.csv"): a service
    // keeping several modules in one folder tells their series apart by it. Empty for
    // the desktop's own names.
    void setNamePrefix(const QString& prefix) { namePrefix_ = prefix; }
    const QString& namePrefix() const { return namePrefix_; }
    void setFileMade(FileMade told) { fileMade_ = std::move(told); }
    // Told the name of a day's file once the next day's is begun; with it, syncing
    // and compressing the finished file is the listener's, and syncing at the end
    // too. Without it the store syncs the file itself at the day change and at the end.
    void setDayFinished(FileMade told) { dayFinished_ = std::move(told); }

    // False when the line could not be written (reported if it is the day's first).
    bool append(const Snapshot& snapshot);
    // The same with the snapshot's time as milliseconds since the epoch, for a caller
    // that has them already: working them out of a local time is a look-up of its own.
    bool append(const Snapshot& snapshot, qint64 instant);

    // The file being written, empty while none is open.
    QString currentPath() const { return file_.isOpen() ? path_ : QString(); }
    const QString& folder() const { return folder_; }
    quint8 moduleIndex() const { return moduleIndex_; }
    const QTimeZone& zone() const { return zone_; }

private:
    bool open(QDate day, QString& error);
    bool writeWhole(const QByteArray& bytes, QString& error);
    void finishDay();
    void fail(QDate day, qint64 instant, const QString& error);
    void resumed(qint64 instant);
    void warnIfShared() const;

    const QString folder_;
    const quint8 moduleIndex_;
    const QTimeZone zone_;
    history::LocalTimeCache times_;
    const FailureReport report_;
    QString namePrefix_;
    FileMade fileMade_;
    FileMade dayFinished_;
    QFile file_;
    QString path_;    // file_'s: a file opened by its descriptor has no name of its own
    qint64 size_ = 0; // file_'s, whole lines only
    QDate fileDay_;
    QDate reportedDay_;
    std::optional<qint64> unwrittenSince_; // the first instant not written, while failing
};
