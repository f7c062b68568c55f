#include "app/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace {
QPixmap paintIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;

    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor(48, 112, 196));
    tile.setColorAt(1, QColor(20, 56, 120));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);

    // The glass: a tube with a bulb at its foot.
    const double tubeWidth = s * 0.22;
    const double bulb = s * 0.38;
    const QPointF bulbCentre(s * 0.5, s * 0.72);
    QPainterPath glass;
    glass.addRoundedRect(QRectF(bulbCentre.x() - tubeWidth / 2, s * 0.1, tubeWidth, s * 0.6),
                         tubeWidth / 2, tubeWidth / 2);
    glass.addEllipse(bulbCentre, bulb / 2, bulb / 2);
    p.setBrush(Qt::white);
    p.drawPath(glass.simplified());

    // The red column.
    const double columnWidth = tubeWidth * 0.45;
    p.setBrush(QColor(214, 40, 40));
    p.drawRoundedRect(QRectF(bulbCentre.x() - columnWidth / 2, s * 0.3, columnWidth, s * 0.42),
                      columnWidth / 2, columnWidth / 2);
    p.drawEllipse(bulbCentre, bulb * 0.32, bulb * 0.32);
    return pixmap;
}
} // namespace

QIcon zavIcon() {
    QIcon icon;
    for (const int size : std::array{16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(paintIcon(size));
    return icon;
}
