#include "measure/INI.h"

#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Numbers.h"
#include "core/RuntimeError.h"
#include "core/Surface.h"

#include <QSaveFile>
#include <utility>

namespace {
constexpr qint16 FirstWriteTick = 20;
constexpr qint16 CounterWrap = 30000;
const QString WriteDoneLine = QStringLiteral("INI Write ausgeführt");
} // namespace

ValueExport::ValueExport(ModuleState& state, MainFormVars& form, Surface& surface,
                         const EventLog& log, QString filePath)
    : state_(state), form_(form), surface_(surface), log_(log), filePath_(std::move(filePath)) {}

QByteArray ValueExport::content(qint16 counter, qint16 sensor1, qint16 sensor2, qint16 sensor3) {
    QByteArray text = "[Value]\r\n";
    text += "Messung=" + QByteArray::number(counter) + "\r\n";
    text += "Sensor 1=" + QByteArray::number(sensor1) + "\r\n";
    text += "Sensor 2=" + QByteArray::number(sensor2) + "\r\n";
    text += "Sensor 3=" + QByteArray::number(sensor3) + "\r\n";
    // The file has always ended with one empty line; readers may rely on it.
    text += "\r\n";
    return text;
}

void ValueExport::iniwrite() {
    log_.trap(QStringLiteral("iniwrite Sub"), [&] {
        state_.ValueIniCounter = num::addInt16(state_.ValueIniCounter, 1);
        if (state_.ValueIniCounter == CounterWrap) {
            // The export switches itself off until the user checks the box again.
            state_.ValueIniCounter = 0;
            surface_.setChecked(Ctl::chINI, false);
        }
        const QByteArray text = content(state_.ValueIniCounter, state_.ChannelDisplay[0],
                                        state_.ChannelDisplay[1], state_.ChannelDisplay[2]);

        // Written beside the target and renamed over it, so a reader sees either the
        // old file or the new one, never a half-written one. A program folder that
        // refuses the temporary file but holds a writable Value.ini gets it rewritten in
        // place instead.
        QSaveFile file(filePath_);
        file.setDirectWriteFallback(true);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            throw RuntimeError::FileAccess(file.errorString());
    });
}

void ValueExport::tick() {
    if (!surface_.isChecked(Ctl::chINI))
        return;
    form_.IniTickCounter = num::addInt16(form_.IniTickCounter, 1);
    if (form_.IniTickCounter == FirstWriteTick) {
        iniwrite();
        surface_.addLogLine(WriteDoneLine);
    }
    // Read on every tick, so a text that is no number fails on every tick.
    const double interval = num::textToDouble(surface_.caption(Ctl::txtInterval));
    if (interval < form_.IniTickCounter) {
        form_.IniTickCounter = FirstWriteTick;
        iniwrite();
        surface_.addLogLine(WriteDoneLine);
    }
}
