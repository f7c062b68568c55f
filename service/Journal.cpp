/*
 * Prefixes the flattened text with its priority number; write() adds the line end.
 */
#include "service/Journal.h"

QByteArray Journal::format(Priority priority, const QString& text) {
    return '<' + QByteArray::number(int(priority)) + '>' + flat(text);
}
