#pragma once

#include <QString>

class EventLog;
struct ModuleState;

// An IP text box as the checks use it.
class IPTextBox {
public:
    virtual ~IPTextBox() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual void setFocus() = 0;
    virtual void select(int start, int length) = 0;
};

// Key filter of an IP text box; with Enter (13) also the full check, which writes
// IPValid and, when accepted, AcceptedIP. Runs under the trap "IP check Sub".
void IPCheck(ModuleState& state, const EventLog& log, IPTextBox& box, qint16& keyAscii);

// Checks and normalises an address; true when valid, text and box then hold the
// normalised form. A part that is not a number raises to the caller.
bool ValidateIPText(QString& text, IPTextBox& box);

// Splits a dotted address into state.IPOctets; raises on a bad part.
void SplitIPOctets(ModuleState& state, const QString& address);
