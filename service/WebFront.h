#pragma once

#include <QString>
#include <memory>

class Fleet;

// zavd's web console over the running fleet, where the build has one.
class WebFront {
public:
    explicit WebFront(Fleet& fleet);
    ~WebFront();
    WebFront(const WebFront&) = delete;
    WebFront& operator=(const WebFront&) = delete;

    // Listens on "host:port"; empty when it does, else why it stays off.
    QString start(const QString& listen);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
