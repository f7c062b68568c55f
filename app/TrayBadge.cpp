#include "app/TrayBadge.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <array>

namespace {

// The edges a tray asks for, and twice that for dense screens; others are scaled.
constexpr std::array<int, 6> Edges{16, 22, 24, 32, 44, 48};

// `filled` false: a ring in the colour, hollow, so it reads as "was" rather than "is".
QIcon withDot(const QIcon& plain, const QColor& colour, bool filled = true) {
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
        const qreal light = qMax(1.0, edge / 16.0);
        p.setPen(QPen(Qt::white, light));
        p.setBrush(filled ? QBrush(colour) : QBrush(Qt::white));
        p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        if (!filled) {
            const qreal ring = qMax(1.5, edge / 12.0);
            const qreal inset = light + ring / 2;
            p.setPen(QPen(colour, ring));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(dot.adjusted(inset, inset, -inset, -inset));
        }
        p.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

TrayBadge::TrayBadge(const QIcon& plain)
    : plain_(plain), amber_(withDot(plain, colour(Badge::Amber))),
      red_(withDot(plain, colour(Badge::Red))),
      cleared_(withDot(plain, colour(Badge::Cleared), false)) {}

const QIcon& TrayBadge::icon(Badge badge) const {
    switch (badge) {
    case Badge::Red:
        return red_;
    case Badge::Amber:
        return amber_;
    case Badge::Cleared:
        return cleared_;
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
    case Badge::Cleared:
        return {0xd3, 0x2f, 0x2f}; // the red of an alarm, only as its outline
    case Badge::None:
        break;
    }
    return {};
}
