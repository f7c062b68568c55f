#pragma once

#include <QDate>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace history {

// The day files of one folder that many stores write into, and the work on them no
// measuring cycle may wait for, on a thread of its own: deleting those past their
// retention (a folder of a thousand modules' ninety days is ninety thousand entries),
// compressing finished days and syncing them. The folder is listed once, at start;
// the stores tell of every file they make and every day they finish, so it never
// needs listing again. The thread works a file at a time and stops after the one in
// hand (a compression in hand is given up, its plain file left as it was).
class FolderRetention {
public:
    // Runs before each file the thread lists or deletes: tests slow the folder with it.
    using StepHook = std::function<void()>;
    // After a retention deleted files of a series, how many; on the folder's thread.
    using Deleted = std::function<void(const QString& series, int files, int keepDays)>;

    // `compress`: finished days are kept compressed (history/DayFileGzip.h).
    explicit FolderRetention(QString folder, bool compress = false, StepHook step = {},
                             Deleted deleted = {});
    ~FolderRetention();
    FolderRetention(const FolderRetention&) = delete;
    FolderRetention& operator=(const FolderRetention&) = delete;

    const QString& folder() const { return folder_; }
    bool compresses() const { return compress_; }

    // Deletes the series' files of days more than keepDays before today, as
    // pruneDayFiles does, once the folder is listed; returns at once. The series is
    // the name's part before the date: "boiler_ZAV1", "ZAV3".
    void prune(const QString& series, QDate today, int keepDays);
    // A file a store made in the folder, by its name.
    void added(const QString& name);
    // A day's file its store has left for the next day's: compressed, or synced.
    void finished(const QString& name);
    // Every file of the folder's file system to the disk, at once (at the end).
    void syncAll() const;

    // Until the folder is listed and every request so far is done, or the time is up.
    bool waitUntilIdle(int timeoutMs) const;

private:
    // A series' retention, or (series empty) a finished file.
    struct Request {
        QString series;
        QDate today;
        int keepDays = 0;
        QString finished;
    };
    // A day file of a series; its name follows from the series and these (the names
    // indexed are only those the stores make), so ninety days of a thousand series
    // hold no ninety thousand names.
    struct Entry {
        qint32 day; // Julian
        quint16 part;
        bool compressed;
        bool operator<(const Entry& other) const {
            return std::tie(day, part, compressed) <
                   std::tie(other.day, other.part, other.compressed);
        }
        bool operator==(const Entry& other) const = default;
    };
    // By day, then part; each entry once.
    using Entries = std::vector<Entry>;

    static QString nameOf(const QString& series, const Entry& entry);
    static void insert(Entries& entries, const Entry& entry);
    void run();
    void list();
    void work(const Request& request);
    void retain(const Request& request);
    bool removePast(const Request& request, const std::vector<QString>& past);
    void finish(const QString& name);
    bool compress(const QString& series, const Entry& entry);
    bool stopping() const;
    void index(const QString& name);

    const QString folder_;
    const bool compress_;
    const StepHook step_;
    const Deleted deleted_;
    std::atomic_bool cancel_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    bool busy_ = true; // listing first
    std::deque<Request> requests_;
    // By series, then day and part.
    std::map<QString, Entries> files_;
    std::thread thread_;
};

} // namespace history
