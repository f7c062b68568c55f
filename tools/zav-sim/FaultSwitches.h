#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Ways the emulated module can misbehave, switched on for tests. A fault is aimed
// at requests by a selector: the request's first 7 characters ("GETSWT2"), the tag
// of the reply it would get ("SWT2", "NAK", "ZAV1" for the greeting), or "*" for all.
class FaultSwitches {
public:
    enum class Kind { Nak, Silent, Split, Garble, Huge, Noise };

    // How one reply goes out.
    struct Delivery {
        QList<QByteArray> parts; // written one after another, a pause between them
        QString fault;           // the fault applied, empty when none
        bool close = false;      // close the connection once the parts are out
    };

    static constexpr qsizetype HugeSize = 1024 * 1024;

    explicit FaultSwitches(quint32 seed = 1);

    // The delivery of a reply the module gave to a request (empty request: the greeting).
    Delivery shape(const QByteArray& request, const QByteArray& reply);

    // A selector list separated by commas; "none" clears the kind. Returns false on
    // an empty selector.
    bool aim(Kind kind, const QString& selectors);
    QStringList selectors(Kind kind) const { return selectors_.at(int(kind)); }
    void clear();

    void setSeed(quint32 seed) { rng_.seed(seed); }
    // Share of replies (0..1) that get a fault picked at random.
    bool setRandomRate(double rate);
    double randomRate() const { return randomRate_; }

    int closeAfter() const { return closeAfter_; }
    void setCloseAfter(int replies) { closeAfter_ = replies; }
    bool helloEnabled() const { return hello_; }
    void setHelloEnabled(bool on) { hello_ = on; }
    int splitPauseMs() const { return splitPauseMs_; }
    void setSplitPauseMs(int ms) { splitPauseMs_ = ms; }

    static QString name(Kind kind);

private:
    bool matches(Kind kind, const QByteArray& request, const QByteArray& reply) const;
    QByteArray garbled(const QByteArray& reply) const;
    QByteArray noise();
    static QList<QByteArray> halves(const QByteArray& text);

    QList<QStringList> selectors_;
    QRandomGenerator rng_;
    double randomRate_ = 0.0;
    int closeAfter_ = 0;
    bool hello_ = true;
    int splitPauseMs_ = 50;
};
