#pragma once

#include <QByteArray>
#include <QList>

// A Windows icon file of PNG pictures, one per size, as Windows Vista and later read
// it: the resource compiler takes it as it is, so Explorer, the taskbar and the
// program's windows draw the same pictures the program shows elsewhere.
struct IcoPicture {
    int size = 0;   // width and height in pixels, 1 to 256
    QByteArray png; // the picture's PNG file
};

// Empty when a size is out of range or there is no picture.
QByteArray icoFile(const QList<IcoPicture>& pictures);
