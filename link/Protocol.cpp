/*
 * Builds the module's request strings and turns reply fields into numbers, with no state kept
 * between calls. firstRequest picks the opening request from the operation mode and goes through
 * sensorOptionRequest or octetRequest when that request carries a value. The field readers take
 * characters by position and never look at the tag, so hasTag has to settle the kind of reply
 * beforehand. They report bad text by throwing RuntimeError.
 */
#include "link/Protocol.h"

#include "core/ModuleState.h"
#include "core/RuntimeError.h"

#include <limits>

namespace protocol {

bool hasTag(const QString& reply, QLatin1StringView tag) {
    return reply.startsWith(tag, Qt::CaseSensitive);
}

QString sensorOptionRequest(quint8 sensorOption) {
    return QStringLiteral("SETSTP10000") + QString::number(sensorOption);
}

QString thresholdRequest(Threshold which, qint16 value) {
    const QString object =
        which == Threshold::Warning ? QStringLiteral("WAR") : QStringLiteral("ALE");
    // The prefix only pads 0..9999 to five digits; other values simply grow longer.
    QString zeros;
    // Negative values land in this first branch too. As an example, 250 gets "00" and a warning
    // request reads "SETWAR100250".
    if (value < 10)
        zeros = QStringLiteral("0000");
    else if (value < 100)
        zeros = QStringLiteral("000");
    else if (value < 1000)
        zeros = QStringLiteral("00");
    else
        zeros = QStringLiteral("0");
    return QStringLiteral("SET") + object + u'1' + zeros + QString::number(value);
}

QString octetRequest(int octetNumber, quint8 octet) {
    return QStringLiteral("SETDIP") + QString::number(octetNumber) + QStringLiteral("00") +
           QString::number(octet);
}

std::optional<QString> modeText(quint8 operationMode) {
    switch (operationMode) {
    case ModuleState::ModeNone:
        return QStringLiteral("---");
    case ModuleState::ModeStandard:
        return QStringLiteral("standard mode");
    case ModuleState::ModeReadSettings:
        return QStringLiteral("read settings");
    // Both writing modes share one caption, though firstRequest starts them differently.
    case ModuleState::ModeWriteSettings:
    case ModuleState::ModeIPChange:
        return QStringLiteral("write settings");
    default:
        return std::nullopt;
    }
}

std::optional<QString> firstRequest(const ModuleState& state) {
    switch (state.OperationMode) {
    case ModuleState::ModeStandard:
        return QString(GetSWT1);
    case ModuleState::ModeReadSettings:
        return QString(GetSTP1);
    case ModuleState::ModeWriteSettings:
        return sensorOptionRequest(state.SensorOption);
    case ModuleState::ModeIPChange:
        // Octet numbers count from 1 on the wire but from 0 in the array.
        return octetRequest(1, state.NewIPOctets[0]);
    default:
        return std::nullopt;
    }
}

qint16 decimalToInt16(const QString& text) {
    const bool negative = text.startsWith(u'-');
    const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
    if (digits.isEmpty())
        throw RuntimeError::TypeMismatch();
    qint32 magnitude = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            throw RuntimeError::TypeMismatch();
        // Cannot overflow 32 bits: magnitude is at most 32768 here, so the result stays within
        // 327689.
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        // Past the widest 16-bit magnitude further digits can only grow it.
        if (magnitude > 32768)
            throw RuntimeError::Overflow();
    }
    const qint32 value = negative ? -magnitude : magnitude;
    // The loop lets 32768 through because -32768 is valid; only the positive case is left to
    // reject here.
    if (value > std::numeric_limits<qint16>::max())
        throw RuntimeError::Overflow();
    return static_cast<qint16>(value);
}

qint16 readValueField(const QString& reply) {
    // A short reply with a line end ("SWT1123\r\n") carries the line end inside the
    // field; only CR, LF and blanks after the digits are dropped, other text stays an error.
    QStringView field = QStringView(reply).mid(4, 4);
    // For "SWT1123\r\n" the field is "123\r", and trimming leaves "123". A field that is empty or
    // becomes empty ends as Type mismatch in decimalToInt16.
    while (!field.isEmpty() &&
           (field.back() == u'\r' || field.back() == u'\n' || field.back() == u' '))
        field.chop(1);
    return decimalToInt16(field.toString());
}

quint8 readStatusChar(const QString& reply, int position) {
    const QString c = reply.mid(position - 1, 1);
    // The range test is on '0' to '9' alone, so digits of other scripts are refused.
    if (c.isEmpty() || c[0] < u'0' || c[0] > u'9')
        throw RuntimeError::TypeMismatch();
    return quint8(c[0].unicode() - u'0');
}

quint8 readPaddedDigit(const QString& reply, int position) {
    const QString c = reply.mid(position - 1, 1);
    if (c.isEmpty())
        return 0; // "00" alone
    if (c[0] < u'0' || c[0] > u'9')
        throw RuntimeError::TypeMismatch();
    return quint8(c[0].unicode() - u'0');
}

} // namespace protocol
