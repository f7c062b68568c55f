#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>
#include <optional>

struct ModuleState;

// The module's text protocol, without a socket: the request texts the program sends,
// the reply tags it recognises and the readers of the reply fields. Positions count
// from 1 at the first character of a reply, as the module's documentation does.
namespace protocol {

// Requests sent as they stand.
inline constexpr QLatin1StringView GetSWT1{"GETSWT100000"};
inline constexpr QLatin1StringView GetSWT2{"GETSWT200000"};
inline constexpr QLatin1StringView GetSWT3{"GETSWT300000"};
inline constexpr QLatin1StringView GetSST1{"GETSST100000"};
inline constexpr QLatin1StringView GetREL1{"GETREL100000"};
inline constexpr QLatin1StringView GetSTP1{"GETSTP100000"};
inline constexpr QLatin1StringView GetWAR1{"GETWAR100000"};
inline constexpr QLatin1StringView GetALE1{"GETALE100000"};
inline constexpr QLatin1StringView End{"END"};

// Reply tags, each recognised only at the first character, case-sensitive.
inline constexpr QLatin1StringView TagADC4{"ADC4"};
inline constexpr QLatin1StringView TagNAK{"NAK"};
inline constexpr QLatin1StringView TagZAV1{"ZAV1"};
inline constexpr QLatin1StringView TagBYE{"BYEBYEBYE"};
inline constexpr QLatin1StringView TagSWT1{"SWT1"};
inline constexpr QLatin1StringView TagSWT2{"SWT2"};
inline constexpr QLatin1StringView TagSWT3{"SWT3"};
inline constexpr QLatin1StringView TagSST1{"SST1"};
inline constexpr QLatin1StringView TagREL1{"REL1"};
inline constexpr QLatin1StringView TagSTP1{"STP1"};
inline constexpr QLatin1StringView TagWAR1{"WAR1"};
inline constexpr QLatin1StringView TagALE1{"ALE1"};
inline constexpr QLatin1StringView TagDIP1{"DIP1"};
inline constexpr QLatin1StringView TagDIP2{"DIP2"};
inline constexpr QLatin1StringView TagDIP3{"DIP3"};
inline constexpr QLatin1StringView TagDIP4{"DIP4"};

bool hasTag(const QString& reply, QLatin1StringView tag);

// "SETSTP10000" and the option in decimal.
QString sensorOptionRequest(quint8 sensorOption);

enum class Threshold { Warning, Alarm }; // "WAR" switches relay 1, "ALE" relay 2

// "SETWAR1"/"SETALE1" and the value zero-filled to five digits for 0..9999; a
// negative value keeps its minus sign behind "0000", 10000 and more give 13 characters.
QString thresholdRequest(Threshold which, qint16 value);

// "SETDIP", the octet number 1..4, "00", the octet without leading zeros.
QString octetRequest(int octetNumber, quint8 octet);

// The mode's text for the captions; none for a mode above 4.
std::optional<QString> modeText(quint8 operationMode);

// The request that starts a sequence of the state's OperationMode; none for mode 0
// and unknown modes.
std::optional<QString> firstRequest(const ModuleState& state);

// Field readers. Each raises Type mismatch for a text that is not a number, so a
// reply is read completely before anything of it is stored.

// Characters 5..8 (fewer when the reply is shorter): a signed decimal integer,
// leading zeros and one leading minus accepted, CR, LF and blanks after the digits
// ignored, nothing else; beyond 16 bits Overflow.
qint16 readValueField(const QString& reply);

// One sensor-status character alone: a digit, or Type mismatch when missing or not one.
quint8 readStatusChar(const QString& reply, int position);

// A digit read as "00" followed by the character: missing reads 0, a digit reads
// itself, anything else is Type mismatch.
quint8 readPaddedDigit(const QString& reply, int position);

// The strict decimal reader behind readValueField.
qint16 decimalToInt16(const QString& text);

} // namespace protocol
