#include "service/Journal.h"

// No journald reads the lines on Windows: a console or a service wrapper's log file
// takes them as they are, so they go out without the "<6>" priority prefix.
QByteArray Journal::format(Priority /*priority*/, const QString& text) {
    return flat(text);
}
