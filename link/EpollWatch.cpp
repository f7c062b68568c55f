#include "link/EpollWatch.h"

#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>
#include <utility>

namespace {
// A key is a serial number above its slot; the top bit stays clear (the loop's own).
constexpr std::uint64_t SlotMask = 0xffffffffu;
constexpr std::uint64_t SerialMask = 0x7fffffffu;
} // namespace

// One socket's place in the hub's set: in it only while a direction is asked for, so
// a socket nobody listens to cannot keep the set ready with a hang-up or an error.
class EpollWatch final : public SocketWatch {
public:
    EpollWatch(QObject& owner, std::shared_ptr<EpollHub> hub, Handlers handlers)
        : owner_(owner), hub_(std::move(hub)), handlers_(std::move(handlers)) {}
    ~EpollWatch() override { leave(); }
    EpollWatch(const EpollWatch&) = delete;
    EpollWatch& operator=(const EpollWatch&) = delete;

    void setSocket(SocketHandle socket) override {
        leave();
        fd_ = socket;
        read_ = write_ = false;
        // Kept, not ended: this may run inside one of its notifiers' handlers.
        if (fallback_)
            fallback_->setSocket(socket);
    }
    void setReadEnabled(bool enabled) override {
        read_ = enabled;
        update();
    }
    void setWriteEnabled(bool enabled) override {
        write_ = enabled;
        update();
    }

    // From the hub's pass, with what epoll saw: the read side on data, a close or an
    // error, the write side on room, a hang-up or an error, as the event loop's own
    // notifiers take them. Only what is still asked for runs.
    void readReady() const {
        if (read_)
            handlers_.readable();
    }
    void writeReady() const {
        if (write_)
            handlers_.writable();
    }

private:
    void update() {
        if (fallback_) {
            fallback_->setReadEnabled(read_);
            fallback_->setWriteEnabled(write_);
            return;
        }
        const std::uint32_t events = (read_ ? EPOLLIN : 0u) | (write_ ? EPOLLOUT : 0u);
        if (events == 0) {
            leave();
        } else if (key_ != 0) {
            hub_->change(fd_, key_, events);
        } else if (fd_ >= 0) {
            key_ = hub_->add(*this, fd_, events);
            if (key_ == 0) {
                // The set is full: from now on this watch is the event loop's own.
                fallback_ = makeNotifierWatch(owner_, handlers_);
                fallback_->setSocket(fd_);
                update();
            }
        }
    }
    void leave() {
        if (key_ != 0)
            hub_->remove(fd_, std::exchange(key_, 0));
    }

    QObject& owner_;
    std::shared_ptr<EpollHub> hub_;
    Handlers handlers_;
    std::unique_ptr<SocketWatch> fallback_;
    int fd_ = -1;
    std::uint64_t key_ = 0;
    bool read_ = false;
    bool write_ = false;
};

std::shared_ptr<EpollHub> EpollHub::create() {
    if (EpollLoop* loop = EpollLoop::current(); loop != nullptr && loop->client() == nullptr)
        return std::make_shared<EpollHub>(Passkey{}, loop->epollFd(), loop);
    const int fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_shared<EpollHub>(Passkey{}, fd, nullptr);
}

EpollHub::EpollHub(Passkey /*unused*/, int epollFd, EpollLoop* loop)
    : loop_(loop), epoll_(epollFd) {
    if (loop_ != nullptr) {
        loop_->setClient(this);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(epollFd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { onReady(); });
}

EpollHub::~EpollHub() {
    if (loop_ != nullptr) {
        // The loop's set is the loop's; what is left of this hub's sockets left it
        // with their watches.
        loop_->setClient(nullptr);
        return;
    }
    notifier_.reset();
    ::close(epoll_);
}

SocketWatchFactory EpollHub::factory() {
    return [hub = shared_from_this()](QObject& owner, SocketWatch::Handlers handlers) {
        return std::make_unique<EpollWatch>(owner, hub, std::move(handlers));
    };
}

std::uint64_t EpollHub::add(EpollWatch& watch, int fd, std::uint32_t events) {
    // The loop's keys outlive a hub: a pass may still hold a key of the one before.
    const std::uint64_t serial = (loop_ != nullptr ? loop_->takeKey() : nextSerial_++) & SerialMask;
    std::uint32_t slot = 0;
    if (freeSlots_.empty()) {
        slot = std::uint32_t(slots_.size());
        slots_.emplace_back();
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    }
    const std::uint64_t key = (std::max<std::uint64_t>(serial, 1) << 32) | slot;
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
        freeSlots_.push_back(slot);
        return 0;
    }
    slots_[slot] = {key, &watch};
    return key;
}

void EpollHub::change(int fd, std::uint64_t key, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
}

void EpollHub::remove(int fd, std::uint64_t key) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    const auto slot = std::uint32_t(key & SlotMask);
    if (slot < slots_.size() && slots_[slot].key == key) {
        slots_[slot] = {};
        freeSlots_.push_back(slot);
    }
}

void EpollHub::onReady() {
    // A handler may end the last watch, and with it the hub's last owner.
    const auto keep = shared_from_this();
    std::array<epoll_event, Batch> batch{};
    int count = 0;
    do {
        count = ::epoll_wait(epoll_, batch.data(), Batch, 0);
    } while (count < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i)
        ready(batch[i].data.u64, batch[i].events);
}

void EpollHub::ready(std::uint64_t key, std::uint32_t events) {
    // A handler may end the last watch, and with it the hub's last owner.
    const auto keep = shared_from_this();
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) {
        if (EpollWatch* watch = find(key))
            watch->readReady();
    }
    // Looked up again: the read side's handler may have closed or ended the watch.
    if ((events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) != 0) {
        if (EpollWatch* watch = find(key))
            watch->writeReady();
    }
}

EpollWatch* EpollHub::find(std::uint64_t key) const {
    const auto slot = std::size_t(key & SlotMask);
    if (slot >= slots_.size() || slots_[slot].key != key)
        return nullptr;
    return slots_[slot].watch;
}
