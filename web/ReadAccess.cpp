/*
 * Public reading needs no login on any address; otherwise an unparsable host name counts as
 * reachable from outside and needs one.
 */
#include "web/ReadAccess.h"

#include <QHostAddress>

bool readNeedsLogin(const QString& listenHost, bool publicRead) {
    if (publicRead)
        return false;
    // QHostAddress reads only literal addresses, so this name is matched by hand.
    if (listenHost.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    const QHostAddress address(listenHost);
    return address.isNull() || !address.isLoopback();
}
