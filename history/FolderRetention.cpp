#include "history/FolderRetention.h"

#include "history/DayFileOpen.h"
#include "history/HistoryFiles.h"
#include "history/HistoryWarn.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <chrono>

namespace history {

FolderRetention::FolderRetention(QString folder, StepHook step)
    : folder_(std::move(folder)), step_(std::move(step)), thread_([this] { run(); }) {}

FolderRetention::~FolderRetention() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FolderRetention::prune(const QString& series, QDate today, int keepDays) {
    if (keepDays <= 0 || !today.isValid())
        return;
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back({series, today.addDays(-keepDays)});
    }
    changed_.notify_all();
}

void FolderRetention::added(const QString& name) {
    const std::lock_guard lock(mutex_);
    index(name);
}

// With the lock held.
void FolderRetention::index(const QString& name) {
    if (auto found = parseSeriesFileName(name))
        files_[found->series].insert({found->file.day.toJulianDay(), found->file.part, name});
}

bool FolderRetention::waitUntilIdle(int timeoutMs) const {
    std::unique_lock lock(mutex_);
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
    QDirIterator entries(folder_, {QStringLiteral("*ZAV*.csv")},
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        if (step_)
            step_();
        const QString name = entries.nextFileInfo().fileName();
        const std::lock_guard lock(mutex_);
        if (stop_)
            return;
        index(name);
    }
}

void FolderRetention::work(const Request& request) {
    std::vector<QString> past;
    {
        const std::lock_guard lock(mutex_);
        const auto series = files_.find(request.series);
        if (series == files_.end())
            return;
        std::set<Entry>& entries = series->second;
        const auto end = entries.lower_bound(Entry{request.oldestKept.toJulianDay(), 0, {}});
        for (auto it = entries.begin(); it != end; ++it)
            past.push_back(it->name);
        entries.erase(entries.begin(), end);
    }
    const QDir dir(folder_);
    for (const QString& name : past) {
        if (step_)
            step_();
        if (stopping())
            return;
        // Only what a store may have written: an entry of another kind is not ours.
        const QString path = dir.filePath(name);
        if (!isPlainFile(path))
            warnOnce(path, QStringLiteral("not a regular file, not deleted"));
        else
            QFile::remove(path);
    }
}

} // namespace history
