/*
 * Runs a thread's Qt events from one epoll set that holds an eventfd for wake-ups, the descriptors
 * of the socket notifiers and the client's own sockets. A pass sends posted events, waits once,
 * hands each ready key to a notifier or to the client, then fires the timers that are due. The
 * next due time sets how long the wait may last. Handlers run inside the pass and may remove
 * notifiers or timers or start a nested pass, so entries are looked up again by key or id around
 * each call.
 */
#include "link/EpollLoop.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
// Keys of the set: the client's count up from 1; a descriptor's notifiers carry this
// bit with a generation and the descriptor, so an event of a descriptor given up
// under a pass finds nothing when the number comes back.
constexpr std::uint64_t NotifierBit = std::uint64_t(1) << 63;
constexpr std::uint64_t WakeKey = ~std::uint64_t(0);
constexpr std::uint64_t FdMask = 0xffffffffu;

// The low 32 bits hold the descriptor: a key made from generation 1 and descriptor 7 gives back 7.
int descriptorOf(std::uint64_t key) {
    return int(key & FdMask);
}
} // namespace

EpollLoop::EpollLoop(QObject* parent)
    : QAbstractEventDispatcher(parent), epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (epoll_ < 0 || wake_ < 0)
        qFatal("EpollLoop: no epoll set or event descriptor (errno %d)", errno);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = WakeKey;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
}

EpollLoop::~EpollLoop() {
    ::close(wake_);
    ::close(epoll_);
}

// Null when the thread has no dispatcher or one of another type.
EpollLoop* EpollLoop::current() {
    return qobject_cast<EpollLoop*>(QAbstractEventDispatcher::instance(QThread::currentThread()));
}

bool EpollLoop::processEvents(QEventLoop::ProcessEventsFlags flags) {
    interrupted_.store(false, std::memory_order_relaxed);
    emit awake();
    QCoreApplication::sendPostedEvents();
    // A handler of a posted event may have called interrupt(); returning here keeps the pass from
    // blocking after that.
    if (interrupted_.load(std::memory_order_relaxed))
        return false;

    const bool withTimers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
    const bool withSockets = !flags.testFlag(QEventLoop::ExcludeSocketNotifiers);
    // Zero only polls. With WaitForMoreEvents the wait lasts until the next timer, or without
    // limit (-1) when timers are excluded or none is waiting.
    int waitMs = 0;
    if (flags.testFlag(QEventLoop::WaitForMoreEvents)) {
        emit aboutToBlock();
        waitMs = withTimers ? timerWaitMs(Clock::now()) : -1;
    }
    std::array<epoll_event, Batch> ready{};
    int count = 0;
    do {
        count = ::epoll_wait(epoll_, ready.data(), Batch, waitMs);
    } while (count < 0 && errno == EINTR);

    int handled = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t key = ready[i].data.u64;
        // Tested before NotifierBit, because WakeKey has every bit set and would pass for a
        // notifier's key.
        if (key == WakeKey) {
            // Cleared before the read: a wake-up after it writes again. What was posted
            // before it is sent at the start of the next pass.
            wakePending_.store(false, std::memory_order_release);
            // Reading resets the counter to zero; left unread, the level-triggered descriptor
            // would end every later wait at once.
            eventfd_t drained = 0;
            ::eventfd_read(wake_, &drained);
            continue;
        }
        // Left ready in the set (level-triggered): a later pass takes it.
        if (!withSockets)
            continue;
        ++handled;
        if ((key & NotifierBit) != 0)
            notifiersReady(key, ready[i].events);
        else if (client_ != nullptr)
            client_->ready(key, ready[i].events);
    }
    if (withTimers)
        handled += activateTimers();
    return handled > 0;
}

// A hang-up is reported to the read notifier only, an error to both the read and the write
// notifier.
void EpollLoop::notifiersReady(std::uint64_t key, std::uint32_t events) {
    const int fd = descriptorOf(key);
    // Looked up before each notifier: a handler may end any of them.
    const auto notify = [&](QSocketNotifier* Watched::*kind) {
        const auto it = watched_.find(fd);
        // The descriptor number may have been closed and registered again by an earlier handler;
        // the new entry then has another key, and the old event is dropped.
        if (it == watched_.end() || it->second.key != key || it->second.*kind == nullptr)
            return;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(it->second.*kind, &event);
    };
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0)
        notify(&Watched::read);
    if ((events & (EPOLLOUT | EPOLLERR)) != 0)
        notify(&Watched::write);
    if ((events & EPOLLPRI) != 0)
        notify(&Watched::exception);
}

void EpollLoop::registerSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    Watched& watched = watched_[fd];
    const bool fresh = watched.key == 0;
    // The generation is cut to 31 bits so that, shifted by 32, it stays below NotifierBit.
    // Notifiers added later to the same descriptor share this key.
    if (fresh)
        watched.key = NotifierBit | ((nextNotifierKey_++ & 0x7fffffffu) << 32) | std::uint32_t(fd);
    switch (notifier->type()) {
    case QSocketNotifier::Read:
        watched.read = notifier;
        break;
    case QSocketNotifier::Write:
        watched.write = notifier;
        break;
    case QSocketNotifier::Exception:
        watched.exception = notifier;
        break;
    }
    epoll_event event{};
    // EPOLL_CTL_MOD replaces the whole event mask, so it is built from all the notifiers present,
    // not just the new one.
    event.events = (watched.read ? EPOLLIN : 0u) | (watched.write ? EPOLLOUT : 0u) |
                   (watched.exception ? EPOLLPRI : 0u);
    event.data.u64 = watched.key;
    if (::epoll_ctl(epoll_, fresh ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event) != 0)
        qWarning("EpollLoop: descriptor %d cannot be watched (errno %d)", fd, errno);
}

void EpollLoop::unregisterSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    const auto it = watched_.find(fd);
    if (it == watched_.end())
        return;
    Watched& watched = it->second;
    for (QSocketNotifier** kind : {&watched.read, &watched.write, &watched.exception}) {
        if (*kind == notifier)
            *kind = nullptr;
    }
    updateWatched(fd, watched);
}

void EpollLoop::updateWatched(int fd, Watched& watched) {
    const std::uint32_t events = (watched.read ? EPOLLIN : 0u) | (watched.write ? EPOLLOUT : 0u) |
                                 (watched.exception ? EPOLLPRI : 0u);
    if (events == 0) {
        // The descriptor may be closed already, which took it out of the set.
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        // Erasing the entry makes the next registration of this number take a new generation.
        watched_.erase(fd);
        return;
    }
    epoll_event event{};
    event.events = events;
    event.data.u64 = watched.key;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
}

void EpollLoop::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                              QObject* object) {
    timers_[timerId] = Timer{interval, timerType, object,
                             Clock::now() + std::chrono::milliseconds(interval), false};
}

bool EpollLoop::unregisterTimer(int timerId) {
    return timers_.erase(timerId) != 0;
}

bool EpollLoop::unregisterTimers(QObject* object) {
    return std::erase_if(
               timers_, [object](const auto& entry) { return entry.second.object == object; }) != 0;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollLoop::registeredTimers(QObject* object) const {
    QList<TimerInfo> infos;
    for (const auto& [id, timer] : timers_) {
        if (timer.object == object)
            infos.append(TimerInfo(id, int(timer.intervalMs), timer.type));
    }
    return infos;
}

// Returns -1 for an unknown timer and 0 for one overdue; part milliseconds are dropped.
int EpollLoop::remainingTime(int timerId) {
    const auto it = timers_.find(timerId);
    if (it == timers_.end())
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(it->second.due - Clock::now());
    return int(std::max<qint64>(0, left.count()));
}

int EpollLoop::timerWaitMs(Clock::time_point now) const {
    bool any = false;
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [id, timer] : timers_) {
        // A timer whose handler is running cannot fire in a nested pass; counted here, an overdue
        // one would make that pass's wait return at once, over and over.
        if (timer.firing)
            continue;
        any = true;
        next = std::min(next, timer.due);
    }
    if (!any)
        return -1;
    if (next <= now)
        return 0;
    // Rounded up: woken early the pass would find nothing due and wait again.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
    // 2.3 ms left gives 3; a wait beyond the range of int is cut to its maximum.
    return int(std::min<qint64>(wait.count(), std::numeric_limits<int>::max()));
}

// Works from a list taken at the start, in order of due time and then id, so a timer fires at most
// once per call, even with a zero interval.
int EpollLoop::activateTimers() {
    const Clock::time_point now = Clock::now();
    due_.clear();
    for (const auto& [id, timer] : timers_) {
        if (!timer.firing && timer.due <= now)
            due_.emplace_back(timer.due, id);
    }
    std::sort(due_.begin(), due_.end());
    // A handler may start a nested loop: it takes its own list.
    const auto due = std::move(due_);
    due_ = {};
    int fired = 0;
    for (const auto& [when, id] : due) {
        auto it = timers_.find(id);
        // Gone, or started again, under an earlier handler of this pass.
        if (it == timers_.end() || it->second.due != when || it->second.firing)
            continue;
        Timer& timer = it->second;
        // As a precise timer: the next one from this one's time, or from now when late.
        timer.due += std::chrono::milliseconds(timer.intervalMs);
        // With a 100 ms interval and a due time of 1000, firing at 1030 sets 1100; firing at 1250
        // skips the missed times and sets 1350.
        if (timer.due < now)
            timer.due = now + std::chrono::milliseconds(timer.intervalMs);
        timer.firing = true;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(timer.object, &event);
        ++fired;
        // The handler may have removed this timer or added others, so neither the iterator nor the
        // reference is used again.
        it = timers_.find(id);
        if (it != timers_.end())
            it->second.firing = false;
    }
    return fired;
}

void EpollLoop::wakeUp() {
    // Only the first call since the flag was last cleared writes to the eventfd; later ones rely
    // on that write.
    if (wakePending_.exchange(true, std::memory_order_acq_rel))
        return;
    ::eventfd_write(wake_, 1);
}

void EpollLoop::interrupt() {
    // Set before the wake-up: the flag stops a pass still sending posted events, the wake-up ends
    // one already waiting.
    interrupted_.store(true, std::memory_order_relaxed);
    wakeUp();
}
