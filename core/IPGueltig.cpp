#include "core/IPGueltig.h"

#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/MsgBox.h"
#include "core/Numbers.h"

#include <QStringList>
#include <array>

namespace {
constexpr qint16 KeyBackspace = 8;
constexpr qint16 KeyEnter = 13;
constexpr qint16 KeyComma = 44;
constexpr qint16 KeyDot = 46;
constexpr int MaxAddressLength = 15;

struct PartRange {
    qint32 lowest;
    qint32 highest;
};
// Accepted values per part, left to right.
constexpr std::array<PartRange, 4> PartRanges{{{10, 255}, {0, 255}, {0, 255}, {1, 255}}};

// An empty text has no parts at all, not one empty part.
QStringList splitParts(const QString& address) {
    return address.isEmpty() ? QStringList{} : address.split(u'.');
}

qint16 filterKey(qint16 key) {
    if ((key >= '0' && key <= '9') || key == KeyBackspace || key == KeyEnter || key == KeyDot)
        return key;
    if (key == KeyComma)
        return KeyDot;
    return 0;
}

// A failing step of the rejection is skipped and the next one runs.
template <typename Step> void ignoringErrors(Step&& step) {
    (void)attempt(step);
}
} // namespace

void IPCheck(ModuleState& state, const EventLog& log, IPTextBox& box, qint16& keyAscii) {
    log.trap(QStringLiteral("IP check Sub"), [&] {
        keyAscii = filterKey(keyAscii);
        if (keyAscii != KeyEnter)
            return;
        keyAscii = 0; // Enter must not reach the box

        QString text = box.text();
        if (ValidateIPText(text, box)) {
            state.IPValid = 1;
            state.AcceptedIP = box.text();
            return;
        }

        Beep();
        ignoringErrors([] {
            MsgBox(QStringLiteral("Invalid IP-Adress input"), QStringLiteral("ZAV"),
                   MsgIcon::Critical);
        });
        ignoringErrors([&] { box.setFocus(); });
        ignoringErrors([&] { box.select(0, int(box.text().size())); });
        state.IPValid = 0;
    });
}

bool ValidateIPText(QString& text, IPTextBox& box) {
    if (text.size() > MaxAddressLength)
        return false;
    QStringList parts = splitParts(text);
    if (parts.size() != 4)
        return false;

    // In order, stopping at the first part out of range: a later part that is no
    // number raises only when every earlier part passed.
    for (int i = 0; i < 4; ++i) {
        const qint32 value = num::textToInt32(parts[i]);
        if (value < PartRanges[i].lowest || value > PartRanges[i].highest)
            return false;
        parts[i] = QString::number(value);
    }

    text = parts.join(u'.');
    box.setText(text);
    return true;
}

void SplitIPOctets(ModuleState& state, const QString& address) {
    const QStringList parts = splitParts(address);
    for (int i = 0; i < parts.size(); ++i) {
        const quint8 octet = num::textToByte(parts[i]);
        if (i < 4)
            state.IPOctets[i] = octet; // parts beyond the fourth are checked, not kept
    }
}
