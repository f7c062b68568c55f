#pragma once

#include <QStringList>

class QProcess;

// What a started program inherits: its standard input, output and error only. Libraries
// open descriptors the program cannot mark close-on-exec (the MQTT library's socket and
// its wake-up pair), and a child holding the broker's connection keeps the last will
// from being sent when the program dies.
void inheritOnlyStandardDescriptors(QProcess& process);

// Starts a program that outlives this one (a session of its own, reaped by the system),
// with the same inheritance; false when it cannot be started. Qt's own detached start
// runs no child modifier.
bool startDetachedWithStandardDescriptors(const QString& program,
                                          const QStringList& arguments = {});
