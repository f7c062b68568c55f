/*
 * Implements SocketWatch with two QSocketNotifiers that forward their activations to the owner's
 * handlers. They start without a socket; setSocket() must come before the enable calls, since it
 * switches both directions off.
 */
#include "link/SocketWatch.h"

#include <QSocketNotifier>
#include <utility>

namespace {

class NotifierWatch final : public SocketWatch {
public:
    NotifierWatch(QObject& owner, Handlers handlers)
        : handlers_(std::move(handlers)),
          reader_(new QSocketNotifier(QSocketNotifier::Read, &owner)),
          writer_(new QSocketNotifier(QSocketNotifier::Write, &owner)) {
        // The notifier is its own context object, so the connection ends with it.
        QObject::connect(reader_, &QSocketNotifier::activated, reader_,
                         [this] { handlers_.readable(); });
        QObject::connect(writer_, &QSocketNotifier::activated, writer_,
                         [this] { handlers_.writable(); });
    }
    ~NotifierWatch() override {
        // The lambdas use this watch, so the notifiers must not outlive it. The watch has to go
        // before the owner's QObject base, which deletes its remaining children itself.
        delete reader_;
        delete writer_;
    }
    NotifierWatch(const NotifierWatch&) = delete;
    NotifierWatch& operator=(const NotifierWatch&) = delete;

    // Moving a notifier to another socket disables it.
    void setSocket(SocketHandle socket) override {
        reader_->setSocket(qintptr(socket));
        writer_->setSocket(qintptr(socket));
    }
    void setReadEnabled(bool enabled) override { reader_->setEnabled(enabled); }
    void setWriteEnabled(bool enabled) override { writer_->setEnabled(enabled); }

private:
    Handlers handlers_;
    QSocketNotifier* reader_;
    QSocketNotifier* writer_;
};

} // namespace

std::unique_ptr<SocketWatch> makeNotifierWatch(QObject& owner, SocketWatch::Handlers handlers) {
    return std::make_unique<NotifierWatch>(owner, std::move(handlers));
}
