// Fuzzes the main window's load with a settings file: the input is written as the
// store's ZAV.conf, then the load runs. It must either complete, with the stored
// values in the state and the three start lines in the event log, or end in its trap
// at the first stored value that is no byte, with exactly the three trap lines and
// the values before that one loaded.
#include "FuzzCheck.h"
#include "core/EventLog.h"
#include "core/MainLoad.h"
#include "core/ModuleState.h"
#include "core/Numbers.h"
#include "core/RuntimeError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStringEncoder>
#include <QStringList>
#include <array>
#include <optional>

namespace {

struct Places {
    QString storeFile;
    QString programFolder;
};
Places& places() {
    static Places p;
    return p;
}

// The store file as the input gives it. Qt re-reads a cached store file only when
// its size or time stamp changed, so each input gets a time stamp of its own.
void writeStore(const QByteArray& content) {
    static qint64 stamp = QDateTime::currentMSecsSinceEpoch() - 1000LL * 3600 * 24 * 365;
    QFile file(places().storeFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        fuzz::fail(QStringLiteral("cannot write the store file"));
    file.flush();
    if (!file.setFileTime(QDateTime::fromMSecsSinceEpoch(++stamp),
                          QFileDevice::FileModificationTime))
        fuzz::fail(QStringLiteral("cannot stamp the store file"));
}

// The byte keys of section "Settings" in the order the load reads them, with their
// defaults.
struct ByteKey {
    const char* key;
    const char* byDefault;
};
constexpr std::array<ByteKey, 5> ByteKeys{
    {{"New", "0"}, {"ZAV", "1"}, {"Mehide", "0"}, {"Autostart", "0"}, {"Einheit", "0"}}};

// What the store holds, read apart from the load.
struct Expected {
    std::array<quint8, 5> bytes{};
    std::optional<std::pair<std::size_t, RuntimeError>> failure; // first key that is no byte
    QString ip, alias;
};

Expected expectedFromStore() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                    QStringLiteral("ZAV"));
    Expected e;
    for (std::size_t i = 0; i < ByteKeys.size(); ++i) {
        const QString text =
            store
                .value(QStringLiteral("Settings/") + QLatin1String(ByteKeys[i].key),
                       QLatin1String(ByteKeys[i].byDefault))
                .toString();
        const auto error = attempt([&] { e.bytes[i] = num::textToByte(text); });
        // Where the verdict is plain, the number rules must give it.
        static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,9}\\z"));
        if (digits.match(text).hasMatch()) {
            const bool fits = text.toInt() <= 255;
            fuzz::require(fits ? !error && e.bytes[i] == text.toInt() : error && error->number == 6,
                          "a plain whole number converted wrongly to a byte");
        }
        static const QRegularExpression anyDigit(QStringLiteral("\\p{Nd}"));
        if (!text.contains(anyDigit))
            fuzz::require(error && error->number == 13, "a text without digits read as a byte");
        if (error) {
            e.failure = {i, *error};
            return e;
        }
    }
    const QString section = QStringLiteral("ZAV") + QString::number(e.bytes[1]) + u'/';
    e.ip =
        store.value(section + QStringLiteral("IP"), QStringLiteral("192.168.100.200")).toString();
    e.alias = store.value(section + QStringLiteral("Alias"), QStringLiteral("ZAV 1")).toString();
    return e;
}

// The event log holds exactly these lines: date and time (no blanks in either), three
// blanks after each, the text in the system's encoding, CR LF. Texts may hold anything.
bool logHolds(const QStringList& texts) {
    QFile file(QDir(places().programFolder).filePath(QStringLiteral("Log.txt")));
    const QByteArray log = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.remove();
    QStringEncoder encode(QStringEncoder::System);
    qsizetype at = 0;
    for (const QString& text : texts) {
        const qsizetype dateEnd = log.indexOf("   ", at);
        const qsizetype timeEnd = dateEnd < 0 ? -1 : log.indexOf("   ", dateEnd + 3);
        if (timeEnd < 0 || dateEnd == at || timeEnd == dateEnd + 3 ||
            log.mid(at, timeEnd - at).contains('\n'))
            return false;
        const QByteArray body = encode(text + QStringLiteral("\r\n"));
        if (log.mid(timeEnd + 3, body.size()) != body)
            return false;
        at = timeEnd + 3 + body.size();
    }
    return at == log.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const QString home = fuzz::privateConfigHome();
    fuzz::require(QDir(home).mkpath(QStringLiteral("ZAV")), "no store folder");
    places().storeFile = home + QStringLiteral("/ZAV/ZAV.conf");
    static const QTemporaryDir programFolder;
    fuzz::require(programFolder.isValid(), "no program folder");
    places().programFolder = programFolder.path();
    // Qt's complaints about unreadable store lines are expected here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeStore(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const Expected expected = expectedFromStore();

    ModuleState state;
    MainFormVars form;
    const EventLog log(state);
    QStringList steps;
    const auto step = [&steps](const char* name) {
        return [&steps, name] { steps << QLatin1String(name); };
    };
    const MainLoadSteps windowSteps{step("size"), step("tray"), step("timer"), step("menus"),
                                    step("captions")};
    MainLoad(state, form, log, places().programFolder, {QStringLiteral("zav")}, windowSteps);

    const std::array<quint8, 5> loaded{form.SetupDone, state.ModuleIndex, state.StartHidden,
                                       state.AutostartFlag, state.UnitCode};
    if (expected.failure) {
        const auto& [failed, error] = *expected.failure;
        fuzz::require(logHolds({QStringLiteral("Formload Sub"), QStringLiteral("runlevel 1 - 40%"),
                                error.bracketLine()}),
                      "a value that is no byte did not end the load with the trap lines");
        fuzz::require(steps == QStringList{"size", "tray", "timer"},
                      "the load went on past the failing value");
        for (std::size_t i = 0; i < loaded.size(); ++i)
            fuzz::require(loaded[i] == (i < failed ? expected.bytes[i] : 0),
                          "values around the failing one loaded wrongly");
        fuzz::require(state.ModuleIP.isEmpty() && state.ModuleAlias.isEmpty() &&
                          state.ConnectRequest == 0 && state.LinkEnabled == 0 &&
                          state.OperationMode == 0,
                      "a failed load set what comes after the failing value");
    } else {
        fuzz::require(logHolds({QStringLiteral("---------------------"),
                                QStringLiteral("ZAV Software started"),
                                QStringLiteral("IP Adress: ") + expected.ip}),
                      "a complete load did not write the three start lines");
        fuzz::require(steps == QStringList{"size", "tray", "timer", "menus", "captions"},
                      "a complete load skipped a window step");
        fuzz::require(loaded == expected.bytes && state.ModuleIP == expected.ip &&
                          state.ModuleAlias == expected.alias,
                      "the stored values did not reach the state");
        fuzz::require(state.ConnectRequest == 1 && state.OperationMode == 2 &&
                          state.LinkEnabled == 1 && state.CyclePauseLimit == 8 &&
                          state.LastRelay1State == 1 && state.LastRelay2State == 0,
                      "a complete load left the link flags wrong");
    }
    return 0;
}
