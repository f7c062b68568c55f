#include "icon/AppIcon.h"

#include <QDirIterator>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <map>

namespace {
// Picture file by its edge length, as rendered from the source when the program was built.
using Pictures = std::map<int, QString>;

// Reads a picture when a size is asked for and holds none: the tray wants 16 to 24, the
// About dialog 32, the splash 96, a window manager up to 256, and each is asked for
// rarely. Qt's own engine would decode every file for the whole run.
class PictureIconEngine : public QIconEngine {
public:
    explicit PictureIconEngine(Pictures pictures) : pictures_(std::move(pictures)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        // The smallest picture at least as large, so scaling only ever shrinks.
        const int edge = qMax(size.width(), size.height());
        auto best = pictures_.lower_bound(edge);
        if (best == pictures_.end())
            best = std::prev(pictures_.end());
        // Through QImage: QPixmap's own loading would keep every picture in the pixmap
        // cache for the run.
        QPixmap pixmap = QPixmap::fromImage(QImage(best->second));
        if (pixmap.size() != size)
            pixmap = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const auto& [edge, file] : pictures_)
            sizes << QSize(edge, edge);
        return sizes;
    }

    // QIcon owns the copy it asks for.
    QIconEngine* clone() const override { return new PictureIconEngine(pictures_); }

private:
    Pictures pictures_;
};
} // namespace

QIcon zavIcon() {
    // The folder holds nothing else; a name filter would bring in the regular-expression
    // engine for the whole run.
    Pictures pictures;
    QDirIterator files(QStringLiteral(":/icons"), QDir::Files);
    while (files.hasNext()) {
        const QString file = files.next();
        const QSize size = QImageReader(file, "png").size();
        if (size.isValid() && size.width() == size.height())
            pictures.emplace(size.width(), file);
    }
    if (pictures.empty())
        return {};
    return QIcon(new PictureIconEngine(std::move(pictures))); // QIcon takes the engine
}
