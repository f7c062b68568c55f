/*
 * Keeps an index of a folder's day files and works through a queue of requests on its own thread.
 * The thread first lists the folder, then takes one request at a time: a retention deletes and
 * compresses old days, a finished file is compressed or synced. Index, queue and the stop and busy
 * flags are shared under one mutex, which is released for the slow file work so that stores
 * calling in hardly wait. Requests still queued at destruction are dropped.
 */
#include "history/FolderRetention.h"

#include "history/DayFileGzip.h"
#include "history/DayFileOpen.h"
#include "history/HistoryFiles.h"
#include "history/HistoryWarn.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <chrono>

namespace history {

// The thread starts inside the initialiser list and uses the other members at once, so thread_ has
// to stay the last one declared.
FolderRetention::FolderRetention(QString folder, bool compress, StepHook step, Deleted deleted)
    : folder_(std::move(folder)), compress_(compress), step_(std::move(step)),
      deleted_(std::move(deleted)), thread_([this] { run(); }) {}

FolderRetention::~FolderRetention() {
    {
        // Set under the lock so the thread cannot miss the wake-up between testing stop_ and going
        // to sleep. cancel_ is atomic because a running compression reads it without the lock.
        const std::lock_guard lock(mutex_);
        stop_ = true;
        cancel_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FolderRetention::prune(const QString& series, QDate today, int keepDays) {
    // keepDays of 0 or less deletes nothing, but the request still counts when finished days are
    // to be compressed.
    if (!today.isValid() || (keepDays <= 0 && !compress_))
        return;
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back({series, today, keepDays, {}});
    }
    changed_.notify_all();
}

void FolderRetention::finished(const QString& name) {
    {
        const std::lock_guard lock(mutex_);
        // The empty series marks this as a finished file; work() tells the two kinds apart by it.
        requests_.push_back({{}, {}, 0, name});
    }
    changed_.notify_all();
}

void FolderRetention::added(const QString& name) {
    // May run while the folder is still being listed: a file met both ways is indexed once, as
    // insert() drops duplicates.
    const std::lock_guard lock(mutex_);
    index(name);
}

void FolderRetention::syncAll() const {
    syncFileSystem(folder_);
}

QString FolderRetention::nameOf(const QString& series, const Entry& entry) {
    return seriesFileName(series, QDate::fromJulianDay(entry.day), entry.part, entry.compressed);
}

// Keeps the vector sorted and free of duplicates, which the binary searches in retain() and
// compress() rely on.
void FolderRetention::insert(Entries& entries, const Entry& entry) {
    const auto at = std::lower_bound(entries.begin(), entries.end(), entry);
    if (at == entries.end() || !(*at == entry))
        entries.insert(at, entry);
}

// With the lock held.
void FolderRetention::index(const QString& name) {
    if (auto found = parseSeriesFileName(name))
        insert(files_[found->series], {qint32(found->file.day.toJulianDay()),
                                       quint16(found->file.part), found->file.compressed});
}

bool FolderRetention::waitUntilIdle(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // busy_ starts out true, so an empty queue does not count as idle before the listing is done.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !busy_ && requests_.empty(); });
}

bool FolderRetention::stopping() const {
    const std::lock_guard lock(mutex_);
    return stop_;
}

void FolderRetention::run() {
    list();
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            busy_ = false;
            // One condition variable serves both this thread and callers of waitUntilIdle, hence
            // notify_all throughout.
            changed_.notify_all();
            changed_.wait(lock, [this] { return stop_ || !requests_.empty(); });
            if (stop_)
                return;
            request = std::move(requests_.front());
            requests_.pop_front();
            busy_ = true;
        }
        work(request);
    }
}

void FolderRetention::list() {
    // Whatever the entry is: deleting takes plain files only and says what it left.
    QDirIterator entries(folder_, {QStringLiteral("*ZAV*.csv"), QStringLiteral("*ZAV*.csv.gz")},
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        if (step_)
            step_();
        const QString name = entries.nextFileInfo().fileName();
        // Taken anew for each name, so a store calling added() waits for one entry and not for the
        // whole listing.
        const std::lock_guard lock(mutex_);
        if (stop_)
            return;
        index(name);
    }
}

void FolderRetention::work(const Request& request) {
    if (request.series.isEmpty())
        finish(request.finished);
    else
        retain(request);
}

// Decides under the lock from the index alone and touches the files after releasing it.
void FolderRetention::retain(const Request& request) {
    std::vector<QString> past;
    std::vector<Entry> finishedDays;
    {
        const std::lock_guard lock(mutex_);
        const auto series = files_.find(request.series);
        if (series == files_.end())
            return;
        Entries& entries = series->second;
        if (request.keepDays > 0) {
            // The smallest entry a kept day can have, so the search ends before all of that day's
            // files. With today 10 March and keepDays 7 it stands for 3 March: 2 March and older
            // go, 3 March stays.
            const Entry oldestKept{qint32(request.today.addDays(-request.keepDays).toJulianDay()),
                                   0, false};
            const auto end = std::lower_bound(entries.begin(), entries.end(), oldestKept);
            for (auto it = entries.begin(); it != end; ++it)
                past.push_back(nameOf(request.series, *it));
            // The names leave the index before their files are deleted; those a stop leaves over
            // are found by the next listing.
            entries.erase(entries.begin(), end);
        }
        // Yesterday's may still take a late line: its store tells when it is done.
        if (compress_) {
            const qint64 yesterday = request.today.addDays(-1).toJulianDay();
            // With today 10 March, this takes 8 March and older. The entries are copied because
            // compress() changes this vector later.
            for (auto it = entries.begin(); it != entries.end() && it->day < yesterday; ++it)
                if (!it->compressed)
                    finishedDays.push_back(*it);
        }
    }
    if (!removePast(request, past))
        return;
    for (const Entry& entry : finishedDays) {
        if (step_)
            step_();
        if (stopping() || !compress(request.series, entry))
            return;
    }
}

// False when stopped on the way; what went until then is told all the same.
bool FolderRetention::removePast(const Request& request, const std::vector<QString>& past) {
    const QDir dir(folder_);
    int removed = 0;
    bool stopped = false;
    for (const QString& name : past) {
        if (step_)
            step_();
        if (stopping()) {
            stopped = true;
            break;
        }
        // Only what a store may have written: an entry of another kind is not ours.
        const QString path = dir.filePath(name);
        if (!isPlainFile(path))
            warnOnce(path, QStringLiteral("not a regular file, not deleted"));
        else if (QFile::remove(path))
            ++removed;
    }
    // Called with no lock held, so the callback may itself call prune() or added().
    if (removed > 0 && deleted_)
        deleted_(request.series, removed, request.keepDays);
    return !stopped;
}

void FolderRetention::finish(const QString& name) {
    const auto found = parseSeriesFileName(name);
    if (!found || found->file.compressed)
        return;
    if (step_)
        step_();
    if (stopping())
        return;
    if (compress_) {
        // The result can be ignored: run() checks stop_ before its next request.
        compress(found->series,
                 {qint32(found->file.day.toJulianDay()), quint16(found->file.part), false});
        return;
    }
    QFile file;
    QString error;
    // A descriptor opened for reading is enough to sync what the store wrote through its own.
    if (openDayFile(file, QDir(folder_).filePath(name), DayFileAccess::Read, error))
        syncDayFile(file);
}

// False once stopped.
bool FolderRetention::compress(const QString& series, const Entry& entry) {
    const QString path = QDir(folder_).filePath(nameOf(series, entry));
    QString error;
    if (!compressDayFile(path, error, cancel_)) {
        // Tells a stop from a file that failed. A failed one keeps its uncompressed entry, so a
        // later retention tries it again, and the others go on.
        if (cancel_)
            return false;
        warnOnce(path, error + QStringLiteral(", left uncompressed"));
        return true;
    }
    // The index follows the disk: the plain entry gives way to the compressed one, so a later
    // retention builds the name of the file that is there now.
    const std::lock_guard lock(mutex_);
    Entries& entries = files_[series];
    if (const auto at = std::lower_bound(entries.begin(), entries.end(), entry);
        at != entries.end() && *at == entry)
        entries.erase(at);
    insert(entries, {entry.day, entry.part, true});
    return true;
}

} // namespace history
