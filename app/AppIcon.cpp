#include "app/AppIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>

namespace {
const QString Source = QStringLiteral(":/icons/zav.svg");

// Draws the one source at the size asked for, when it is asked for: the tray wants 16
// to 24, the About dialog 32, the splash 96, a window manager up to 256. Rendering
// every size up front would hold all of them for the whole run.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(std::shared_ptr<QSvgRenderer> renderer)
        : renderer_(std::move(renderer)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        renderer_->render(painter, rect);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int size : {16, 22, 24, 32, 48, 64, 96, 128, 256})
            sizes << QSize(size, size);
        return sizes;
    }

    // QIcon owns the copy it asks for.
    QIconEngine* clone() const override { return new SvgIconEngine(renderer_); }

private:
    std::shared_ptr<QSvgRenderer> renderer_;
};
} // namespace

QIcon zavIcon() {
    auto renderer = std::make_shared<QSvgRenderer>(Source);
    if (!renderer->isValid())
        return {};
    return QIcon(new SvgIconEngine(std::move(renderer))); // QIcon takes the engine
}
