#pragma once

#include <QDate>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace history {

// The day files of one folder that many stores write into, and the deleting of those
// past their retention, on a thread of its own: a folder of a thousand modules' ninety
// days is ninety thousand entries, and no measuring cycle may wait while they are
// listed or deleted. The folder is listed once, at start; the stores tell of every
// file they make, so it never needs listing again. The thread works a file at a time
// and stops after the one in hand.
class FolderRetention {
public:
    // Runs before each file the thread lists or deletes: tests slow the folder with it.
    using StepHook = std::function<void()>;

    explicit FolderRetention(QString folder, StepHook step = {});
    ~FolderRetention();
    FolderRetention(const FolderRetention&) = delete;
    FolderRetention& operator=(const FolderRetention&) = delete;

    const QString& folder() const { return folder_; }

    // Deletes the series' files of days more than keepDays before today, as
    // pruneDayFiles does, once the folder is listed; returns at once. The series is
    // the name's part before the date: "boiler_ZAV1", "ZAV3".
    void prune(const QString& series, QDate today, int keepDays);
    // A file a store made in the folder, by its name.
    void added(const QString& name);

    // Until the folder is listed and every request so far is done, or the time is up.
    bool waitUntilIdle(int timeoutMs) const;

private:
    struct Request {
        QString series;
        QDate oldestKept;
    };
    struct Entry {
        qint64 day; // Julian
        int part;
        QString name;
        bool operator<(const Entry& other) const {
            return std::tie(day, part, name) < std::tie(other.day, other.part, other.name);
        }
    };

    void run();
    void list();
    void work(const Request& request);
    bool stopping() const;
    void index(const QString& name);

    const QString folder_;
    const StepHook step_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    bool busy_ = true; // listing first
    std::deque<Request> requests_;
    // By series, then day and part.
    std::map<QString, std::set<Entry>> files_;
    std::thread thread_;
};

} // namespace history
