/*
 * Keeps what the code under test writes to the window in public containers, from which the getters
 * read, so a test can inspect that state or prepare it beforehand.
 */
#pragma once

#include "core/Surface.h"

#include <QMap>
#include <QPair>
#include <QStringList>

// The main window's captions and on-screen log, held in memory.
class FakeSurface : public Surface {
public:
    void setCaption(Ctl control, const QString& text, int index = 0) override {
        captions[{control, index}] = text;
    }
    QString caption(Ctl control, int index = 0) const override {
        // A caption never set reads as empty, and the lookup adds no entry.
        return captions.value({control, index});
    }
    void setStatusColour(quint8 red, quint8 green, quint8 blue) override {
        statusColour = {red, green, blue};
    }
    void addLogLine(const QString& line) override { log << line; }
    int logLineCount() const override { return int(log.size()); }
    void clearLog() override { log.clear(); }
    bool isChecked(Ctl control) const override { return checked.value(control); }
    void setChecked(Ctl control, bool on) override { checked[control] = on; }

    QMap<QPair<Ctl, int>, QString> captions;
    QStringList log;
    QMap<Ctl, bool> checked;
    struct Rgb {
        // Holds light grey until setStatusColour is called; the defaulted comparison lets a test
        // check all three channels at once.
        quint8 red = 224, green = 224, blue = 224;
        bool operator==(const Rgb&) const = default;
    } statusColour;
};
