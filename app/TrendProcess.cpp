/*
 * Runs zav-trend as a child process and writes its feed to the child's standard input. open()
 * starts the process, makes a fresh feeder and sends the opening bytes; from then on the timer
 * polls the feeder and send() passes on what it returns. Process, feeder and running timer belong
 * together: ended() takes all three down when the process finishes, so a null process_ means that
 * nothing runs.
 */
#include "app/TrendProcess.h"

#include "core/ChildDescriptors.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {
constexpr int PollMs = 500;
constexpr int StartMs = 10000;
// How long the end of the program waits for the window to keep its size and range.
constexpr int EndMs = 3000;
// A day's ring is about 4 MB of feed; a window this far behind does not read at all.
constexpr qint64 MaxBacklogBytes = 64LL << 20;
} // namespace

QString TrendProcess::programBeside(const QString& folder) {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("zav-trend"), {folder});
    return found.isEmpty() ? QDir(folder).filePath(QStringLiteral("zav-trend")) : found;
}

TrendProcess::TrendProcess(const ModuleState& state, QString program, QObject* parent)
    : QObject(parent), state_(state), program_(std::move(program)), poll_(new QTimer(this)) {
    poll_->setInterval(PollMs);
    // feeder_ is used unchecked: the timer runs only between open() and ended(), while it holds a
    // value.
    connect(poll_, &QTimer::timeout, this, [this] { send(feeder_->poll()); });
}

TrendProcess::~TrendProcess() {
    if (!process_)
        return;
    // Comes before the waits: ended() would otherwise run inside them, null process_ and emit from
    // an object being destroyed.
    process_->disconnect(this);
    close();
    if (!process_->waitForFinished(EndMs))
        process_->kill();
    process_->waitForFinished(EndMs);
}

qint64 TrendProcess::processId() const {
    return process_ ? process_->processId() : 0;
}

QString TrendProcess::open(const QString& folder, quint8 moduleIndex, const HistoryRing* ring,
                           const QTimeZone& zone) {
    if (process_) {
        send(trendfeed::raise());
        return {};
    }
    if (!QFileInfo(program_).isExecutable())
        return QDir::toNativeSeparators(program_) + QStringLiteral(" not found");

    process_ = new QProcess(this);
    process_->setProgram(program_);
    inheritOnlyStandardDescriptors(*process_);
    process_->setStandardOutputFile(QProcess::nullDevice());
    // Its complaints belong where the program's own go.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Opened for reading too: write-only would send its complaints to the null device.
    process_->start();
    if (!process_->waitForStarted(StartMs)) {
        // The reason is read before the process is deleted; process_ goes back to null so that the
        // next open() tries again.
        QString why =
            QDir::toNativeSeparators(program_) + QStringLiteral(": ") + process_->errorString();
        delete process_;
        process_ = nullptr;
        return why;
    }
    connect(process_, &QProcess::finished, this, &TrendProcess::ended);
    feeder_.emplace(state_, ring);
    send(feeder_->start(folder, moduleIndex, zone));
    poll_->start();
    return {};
}

void TrendProcess::close() {
    if (process_)
        process_->closeWriteChannel();
}

void TrendProcess::send(const QByteArray& bytes) {
    if (!process_ || bytes.isEmpty() || process_->state() != QProcess::Running)
        return;
    // bytesToWrite() counts what the child has not yet taken. The kill reaches ended() as a crash,
    // so finished carries -1.
    if (process_->bytesToWrite() > MaxBacklogBytes) {
        qWarning("zav-trend reads nothing of its feed: ended");
        process_->kill();
        return;
    }
    process_->write(bytes);
}

void TrendProcess::ended() {
    const int exitCode = process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    poll_->stop();
    feeder_.reset();
    // This runs inside a signal of the process, so it is deleted later. process_ is null before
    // finished goes out, so a slot may call open() again.
    process_->deleteLater();
    process_ = nullptr;
    emit finished(exitCode);
}
