#include "history/HistoryStore.h"

#include "history/DayFileOpen.h"
#include "history/HistoryCsv.h"
#include "history/HistoryFiles.h"
#include "history/HistoryWarn.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr int MaxParts = 9999;

// What a file already there holds, as far as appending to it goes.
enum class Existing { Usable, EndsInHalfLine, Empty, Other };

Existing inspect(const QString& path) {
    QFile file;
    QString error;
    if (!history::openDayFile(file, path, history::DayFileAccess::Read, error)) {
        history::warnOnce(path, error + QStringLiteral(", the next part is written"));
        return Existing::Other;
    }
    if (file.size() == 0)
        return Existing::Empty;
    const QByteArray first = file.readLine(qint64(sizeof(history::HeaderLine)) + 1);
    const QByteArrayView header(history::HeaderLine);
    if (first != header && first != header.toByteArray() + '\n')
        return Existing::Other;
    char last = 0;
    if (!file.seek(file.size() - 1) || !file.getChar(&last))
        return Existing::Other;
    return last == '\n' ? Existing::Usable : Existing::EndsInHalfLine;
}
} // namespace

HistoryStore::HistoryStore(QString folder, quint8 moduleIndex, const QTimeZone& zone,
                           FailureReport report)
    : folder_(std::move(folder)), moduleIndex_(moduleIndex), zone_(zone), times_(zone),
      report_(std::move(report)) {}

HistoryStore::~HistoryStore() {
    if (!dayFinished_)
        history::syncDayFile(file_);
}

void HistoryStore::finishDay() {
    if (!file_.isOpen())
        return;
    if (dayFinished_)
        dayFinished_(QFileInfo(path_).fileName());
    else
        history::syncDayFile(file_);
    file_.close();
}

bool HistoryStore::append(const Snapshot& snapshot) {
    return append(snapshot, snapshot.time.toMSecsSinceEpoch());
}

bool HistoryStore::append(const Snapshot& snapshot, qint64 instant) {
    if (!snapshot.time.isValid())
        return false;
    const QDate day = times_.date(instant);
    if (!file_.isOpen() || day != fileDay_) {
        finishDay();
        QString error;
        if (!open(day, error)) {
            fail(day, instant, error);
            return false;
        }
        fileDay_ = day;
    }
    QByteArray lines;
    if (unwrittenSince_) {
        Snapshot gap = snapshot;
        gap.link = Snapshot::Link::Lost;
        lines = history::csvLine(gap, times_.timeText(*unwrittenSince_));
    }
    lines += history::csvLine(snapshot, times_.timeText(instant));
    QString error;
    if (!writeWhole(lines, error)) {
        fail(day, instant, path_ + QStringLiteral(": ") + error);
        file_.close(); // reopened next time
        return false;
    }
    if (unwrittenSince_)
        resumed(instant);
    return true;
}

// All of it or none: what a short write left is cut off again, so the next line
// never continues a part of one.
bool HistoryStore::writeWhole(const QByteArray& bytes, QString& error) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file_.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done == bytes.size()) {
        size_ += done;
        return true;
    }
    // The failed call's own reason; a short write alone has none.
    error = file_.errorString();
    if (done > 0 && !file_.resize(size_))
        error += QStringLiteral(", and a part of a line stays: ") + file_.errorString();
    return false;
}

bool HistoryStore::open(QDate day, QString& error) {
    const QDir dir(folder_);
    if (!dir.mkpath(QStringLiteral("."))) {
        error = QStringLiteral("cannot create the folder ") + folder_;
        return false;
    }
    warnIfShared();
    for (int part = 1; part <= MaxParts; ++part) {
        const QString path =
            dir.filePath(namePrefix_ + history::dayFileName(moduleIndex_, day, part));
        const QFileInfo info(path);
        const bool there = info.exists() || info.isSymLink();
        // A day compressed already (the clock set back) goes on in a part of its own.
        const QFileInfo twin(path + QStringLiteral(".gz"));
        if (twin.exists() || twin.isSymLink())
            continue;
        const Existing existing = there ? inspect(path) : Existing::Empty;
        if (existing == Existing::Other)
            continue;
        // Unbuffered: each line goes to the file in one write, so a failure shows at
        // once and readers never see a line cut by a buffer boundary. A new file is
        // made only where nothing is, and neither kind follows a link planted since.
        QString openError;
        if (!history::openDayFile(file_, path,
                                  there ? history::DayFileAccess::Append
                                        : history::DayFileAccess::Create,
                                  openError)) {
            error = path + QStringLiteral(": ") + openError;
            return false;
        }
        path_ = path;
        size_ = file_.size();
        if (!there && fileMade_)
            fileMade_(QFileInfo(path).fileName());
        QByteArray lead;
        if (existing == Existing::Empty)
            lead = QByteArray(history::HeaderLine) + '\n';
        else if (existing == Existing::EndsInHalfLine)
            lead = "\n";
        QString writeError;
        if (!lead.isEmpty() && !writeWhole(lead, writeError)) {
            error = path + QStringLiteral(": ") + writeError;
            file_.close();
            return false;
        }
        return true;
    }
    error = QStringLiteral("no free file name for ") + day.toString(Qt::ISODate) +
            QStringLiteral(" in ") + folder_;
    return false;
}

// Anyone who may write into the folder may plant entries under the day files' names.
void HistoryStore::warnIfShared() const {
    if (history::writableByOthers(folder_))
        history::warnOnce(QDir(folder_).absolutePath(),
                          QStringLiteral("the history folder is writable by group or others"));
}

void HistoryStore::fail(QDate day, qint64 instant, const QString& error) {
    if (!unwrittenSince_)
        unwrittenSince_ = instant;
    if (day == reportedDay_)
        return;
    reportedDay_ = day;
    if (report_)
        report_(QStringLiteral("History not written: ") + error);
}

void HistoryStore::resumed(qint64 instant) {
    const qint64 lostSeconds = (instant - *unwrittenSince_ + 500) / 1000;
    const QByteArray since = times_.timeText(*unwrittenSince_);
    unwrittenSince_.reset();
    reportedDay_ = {}; // a new failure is told again
    if (report_)
        report_(QStringLiteral("History written again: %1 s not written since %2, a lost row "
                               "marks the gap in %3")
                    .arg(lostSeconds)
                    .arg(QString::fromLatin1(since), path_));
}
