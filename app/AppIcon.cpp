#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <array>

namespace {
const QString Source = QStringLiteral(":/icons/zav.svg");

QPixmap render(QSvgRenderer& renderer, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}
} // namespace

QIcon zavIcon() {
    QSvgRenderer renderer(Source);
    if (!renderer.isValid())
        return {};
    // Rendered per size rather than scaled from one picture: the tray asks for 16 to 24,
    // the About dialog for 32, the splash for 96, a window manager for up to 256.
    QIcon icon;
    for (const int size : std::array{16, 22, 24, 32, 48, 64, 96, 128, 256})
        icon.addPixmap(render(renderer, size));
    return icon;
}
