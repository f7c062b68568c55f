#include "app/TrayBadge.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <array>

namespace {

// The edges a tray asks for, and twice that for dense screens; others are scaled.
constexpr std::array<int, 6> Edges{16, 22, 24, 32, 44, 48};

QIcon withDot(const QIcon& plain, const QColor& colour) {
    QIcon icon;
    for (const int edge : Edges) {
        QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Filled to the edge, as the tray shows the plain icon: QIcon itself never
        // scales a picture up.
        p.drawPixmap(image.rect(), plain.pixmap(QSize(edge, edge)));
        // Over half the icon's edge: still a dot at 16 px, where a smaller one is lost.
        const qreal d = edge * 0.5;
        // Upper right: the icon's thermometer bulb, red itself, sits low in the middle.
        const QRectF dot(edge - d, 0, d, d);
        // A light ring keeps the dot apart from the icon and from a dark panel.
        p.setPen(QPen(Qt::white, qMax(1.0, edge / 16.0)));
        p.setBrush(colour);
        p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        p.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

TrayBadge::TrayBadge(const QIcon& plain)
    : plain_(plain), amber_(withDot(plain, colour(Badge::Amber))),
      red_(withDot(plain, colour(Badge::Red))) {}

const QIcon& TrayBadge::icon(Badge badge) const {
    switch (badge) {
    case Badge::Red:
        return red_;
    case Badge::Amber:
        return amber_;
    case Badge::None:
        break;
    }
    return plain_;
}

QColor TrayBadge::colour(Badge badge) {
    switch (badge) {
    case Badge::Red:
        return {0xd3, 0x2f, 0x2f};
    case Badge::Amber:
        return {0xff, 0xa0, 0x00};
    case Badge::None:
        break;
    }
    return {};
}
