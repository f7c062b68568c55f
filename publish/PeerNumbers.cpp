#include "publish/PeerNumbers.h"

namespace publish {

QByteArray decimalText(double value, int decimals) {
    // QByteArray::number never uses the locale.
    return QByteArray::number(value, 'f', decimals);
}

double rounded(double value, int decimals) {
    return decimalText(value, decimals).toDouble();
}

} // namespace publish
