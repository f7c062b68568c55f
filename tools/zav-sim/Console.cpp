/*
 * Drives a running fleet from text commands and hangups. Lines and SIGHUP arrive through
 * consoleinput as callbacks in the event loop, and execute picks the action by the first word.
 * Words it doesn't know go to simoptions, with the first module deciding whether the command
 * holds. The fleet is kept by reference, so it must outlive the console.
 */
#include "Console.h"

#include "ConsoleInput.h"
#include "FaultSwitches.h"
#include "SimModule.h"
#include "SimServer.h"
#include "TrafficLog.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// The plain state in Auto mode; in other modes it is marked, as in "on(held)".
QString relayText(SimModule::RelayMode mode, bool on) {
    const QString state = on ? QStringLiteral("on") : QStringLiteral("off");
    return mode == SimModule::RelayMode::Auto ? state : state + QStringLiteral("(held)");
}

} // namespace

Console::Console(SimFleet& fleet, QObject* parent) : QObject(parent), fleet_(fleet) {
    consoleinput::watchLines(this, [this](const QString& line) { execute(line); });
    consoleinput::watchHangup(this, [this] { restartAll(); });
}

void Console::restartAll() {
    for (const auto& member : fleet_.members()) {
        member->server.restart();
    }
}

void Console::execute(const QString& line) {
    // Only the first word is compared, so anything after "restart" or "quit" has no effect on what
    // runs.
    const QString word = line.section(QLatin1Char(' '), 0, 0);
    if (word == QLatin1String("restart")) {
        traffic::event(QStringLiteral("COMMAND"), line);
        restartAll();
    } else if (word == QLatin1String("state")) {
        traffic::event(QStringLiteral("COMMAND"), line);
        for (const auto& member : fleet_.members()) {
            printState(*member);
        }
    } else if (word == QLatin1String("clear")) {
        for (const auto& member : fleet_.members()) {
            member->faults.clear();
        }
        traffic::event(QStringLiteral("COMMAND"), line);
    } else if (word == QLatin1String("help")) {
        std::fputs(simoptions::helpText().toUtf8().constData(), stdout);
        // Standard output may be buffered when it is a pipe; the flush gets the help out at once.
        std::fflush(stdout);
    } else if (word == QLatin1String("quit")) {
        traffic::event(QStringLiteral("COMMAND"), line);
        QCoreApplication::quit();
    } else if (const QString error = simoptions::applyCommand(line, fleet_.first().targets);
               error.isEmpty()) {
        // The first module took it, so every other one takes it as well.
        for (std::size_t i = 1; i < fleet_.members().size(); ++i) {
            // Starts at 1 because the first module has already applied the line in the condition
            // above. When that one refuses it, the others are left alone and the error is printed
            // once.
            simoptions::applyCommand(line, fleet_.members().at(i)->targets);
        }
        traffic::event(QStringLiteral("COMMAND"), line);
    } else {
        traffic::event(QStringLiteral("ERROR"), error);
    }
}

// Gathers one module's state into a single STATE line under its own tag, so the lines of a fleet
// can be told apart.
void Console::printState(const SimFleet::Member& member) {
    const SimModule& m = member.module;
    QStringList values;
    QString sensors;
    QString ptc;
    for (int ch = 0; ch < 3; ++ch) {
        values << QString::number(m.channelValue(ch));
        sensors += QString::number(m.sensorStatus(ch));
        ptc += m.ptcOn(ch) ? QLatin1Char('1') : QLatin1Char('0');
    }
    QStringList pending;
    for (const auto& o : m.pendingOctets()) {
        // An octet without a pending value shows as "-": with only the last one set to 7 the text
        // is "-.-.-.7".
        pending << (o ? QString::number(*o) : QStringLiteral("-"));
    }
    // The call with five strings fills %6 to %10 in one go, and the other calls each fill the
    // lowest place left, so the order of the arg calls must follow the numbers in the text.
    traffic::Source{member.tag}.event(
        QStringLiteral("STATE"),
        QStringLiteral("listen=%1:%2 option=%3 warn=%4 alarm=%5 values=%6 sensors=%7 "
                       "ptc=%8 relay1=%9 relay2=%10 adc=%11 pending=%12")
            .arg(member.server.address().toString())
            .arg(member.server.port())
            .arg(m.sensorOption())
            .arg(m.warnThreshold())
            .arg(m.alarmThreshold())
            .arg(values.join(QLatin1Char(',')), sensors, ptc,
                 relayText(m.relayMode(0), m.relayOn(0)), relayText(m.relayMode(1), m.relayOn(1)))
            .arg(m.adcValue())
            .arg(pending.join(QLatin1Char('.'))));
}
