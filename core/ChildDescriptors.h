#pragma once

class QProcess;

// What a started program inherits: its standard input, output and error only. Libraries
// open descriptors the program cannot mark close-on-exec (the MQTT library's socket and
// its wake-up pair), and a child holding the broker's connection keeps the last will
// from being sent when the program dies.
void inheritOnlyStandardDescriptors(QProcess& process);
