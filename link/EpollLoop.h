#pragma once

#include <QAbstractEventDispatcher>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

// A thread's event loop on one epoll set: each pass is a single epoll_wait for every
// socket notifier, the cross-thread wake-up and the next timer, and a client (a fleet's
// EpollHub) may put its own sockets in the same set, so a wake-up costs one system call
// however many sockets there are. Timers are kept to the millisecond, whatever their
// type. Linux only; install it before the thread's QCoreApplication or QThread runs.
class EpollLoop final : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    // Hears the set's events under keys it took with takeKey().
    class Client {
    public:
        virtual void ready(std::uint64_t key, std::uint32_t events) = 0;

    protected:
        ~Client() = default;
    };

    // The most events one pass hands out; the rest come on the next.
    static constexpr int Batch = 256;

    explicit EpollLoop(QObject* parent = nullptr);
    ~EpollLoop() override;
    EpollLoop(const EpollLoop&) = delete;
    EpollLoop& operator=(const EpollLoop&) = delete;

    // The calling thread's loop when it is one of these.
    static EpollLoop* current();

    int epollFd() const { return epoll_; }
    // A key for the client's sockets, never handed out twice.
    std::uint64_t takeKey() { return nextClientKey_++; }
    // The one client (null: none); events under client keys go to it.
    void setClient(Client* client) { client_ = client; }
    Client* client() const { return client_; }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                       QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Timer {
        qint64 intervalMs = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject* object = nullptr;
        Clock::time_point due;
        bool firing = false; // its event is being handled: not again inside it
    };
    // The notifiers of one descriptor, one per kind.
    struct Watched {
        std::uint64_t key = 0;
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        QSocketNotifier* exception = nullptr;
    };

    // Milliseconds to wait for the next timer: -1 without any, 0 when one is due.
    int timerWaitMs(Clock::time_point now) const;
    int activateTimers();
    void notifiersReady(std::uint64_t key, std::uint32_t events);
    // Sets the descriptor's events in the set, or takes it out when none is left.
    void updateWatched(int fd, Watched& watched);

    int epoll_;
    int wake_;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> wakePending_{false};
    Client* client_ = nullptr;
    std::uint64_t nextClientKey_ = 1;
    std::uint64_t nextNotifierKey_ = 1;
    std::unordered_map<int, Timer> timers_;
    std::unordered_map<int, Watched> watched_;
    std::vector<std::pair<Clock::time_point, int>> due_;
};
