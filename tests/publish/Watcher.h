/*
 * Collects what a broker delivers so that a test can look at it afterwards. The library's thread
 * runs two callbacks, one storing messages and one counting subscription acknowledgements, and the
 * test's thread reads both results under the same mutex. connect() comes before subscribe() and
 * publish(), because it opens the connection and starts that thread. The query methods build on
 * messages(), so they search a copy and hold the lock only while it is made.
 */
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>
#include <mosquitto.h>
#include <mutex>
#include <optional>
#include <vector>

// A subscriber of the test's own, on libmosquitto's thread: every message as it came.
// With an id and no clean session, the broker keeps what arrives while it is away.
class Watcher {
public:
    struct Message {
        QByteArray topic;
        QByteArray payload;
        int qos = 0;
        bool retain = false;
    };

    explicit Watcher(const QByteArray& id = {}, bool cleanSession = true) {
        mosquitto_lib_init();
        // An empty id goes in as null and the library makes one up, which it allows only with a
        // clean session: cleanSession = false needs an id. The callbacks get this object's address
        // back, hence no copying.
        client_ = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), cleanSession, this);
        mosquitto_message_callback_set(client_, [](mosquitto*, void* self,
                                                   const mosquitto_message* m) {
            auto* w = static_cast<Watcher*>(self);
            const std::lock_guard lock(w->mutex_);
            // Deep copies, because the library frees the message once the callback returns.
            w->messages_.push_back({QByteArray(m->topic),
                                    QByteArray(static_cast<const char*>(m->payload), m->payloadlen),
                                    m->qos, m->retain});
        });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
            auto* w = static_cast<Watcher*>(self);
            const std::lock_guard lock(w->mutex_);
            ++w->subscribed_;
        });
    }
    ~Watcher() {
        // The order matters: the disconnect lets the loop thread end, the unforced stop waits for
        // it, and only then can the client be freed.
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    bool connect(const QString& host, int port) {
        if (mosquitto_connect(client_, host.toLatin1().constData(), port, 30) != MOSQ_ERR_SUCCESS)
            return false;
        return mosquitto_loop_start(client_) == MOSQ_ERR_SUCCESS;
    }
    // Returns once the broker has confirmed, so nothing published after is missed.
    bool subscribe(const char* pattern) {
        int before = 0;
        {
            const std::lock_guard lock(mutex_);
            // Taken before the request goes out, so a quick acknowledgement still counts: with 1
            // confirmed earlier, the wait ends at 2.
            before = subscribed_;
        }
        if (mosquitto_subscribe(client_, nullptr, pattern, 1) != MOSQ_ERR_SUCCESS)
            return false;
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            {
                const std::lock_guard lock(mutex_);
                if (subscribed_ > before)
                    return true;
            }
            QThread::msleep(10);
        }
        return false;
    }
    bool publish(const char* topic, const QByteArray& payload) {
        // QoS 1, not retained. True means the library took the message, not that the broker has
        // it.
        return mosquitto_publish(client_, nullptr, topic, int(payload.size()), payload.constData(),
                                 1, false) == MOSQ_ERR_SUCCESS;
    }

    std::vector<Message> messages() const {
        const std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<Message> on(const QByteArray& topic) const {
        std::vector<Message> out;
        for (const Message& m : messages())
            if (m.topic == topic)
                out.push_back(m);
        return out;
    }
    std::optional<Message> last(const QByteArray& topic) const {
        const auto all = on(topic);
        return all.empty() ? std::nullopt : std::optional<Message>(all.back());
    }
    QByteArray lastPayload(const QByteArray& topic) const {
        const auto m = last(topic);
        // The placeholder tells "no message" from a message with an empty payload.
        return m ? m->payload : QByteArray("(nothing)");
    }

private:
    mosquitto* client_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    int subscribed_ = 0;
};
