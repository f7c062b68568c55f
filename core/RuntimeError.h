#pragma once

#include <QString>

// A runtime error as the event log reports it: a number and a description.
// Thrown by conversions and checked arithmetic, caught by the error traps (EventLog.h).
struct RuntimeError {
    int number = 0;
    QString description;

    // "[" number "] " description, the second line of every trap.
    QString bracketLine() const { return QStringLiteral("[%1] %2").arg(number).arg(description); }

    static RuntimeError Overflow() { return {6, QStringLiteral("Overflow")}; }
    static RuntimeError TypeMismatch() { return {13, QStringLiteral("Type mismatch")}; }
    // File errors keep the system's own text.
    static RuntimeError FileAccess(const QString& systemText) { return {75, systemText}; }
};
