// zav-icon-render: renders the program's one SVG icon source into a PNG per size at
// build time, so the program shows sharp pictures at every size without carrying an
// SVG renderer for the whole run; on Windows also into the icon file the programs'
// resources carry.
//   zav-icon-render SOURCE.svg OUTPUT-FOLDER SIZE...   writes OUTPUT-FOLDER/zav-SIZE.png
//   zav-icon-render --ico SOURCE.svg OUTPUT.ico SIZE... writes one icon file of them

#include "tools/icon/IcoFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
// The whole argument must be a number from 1 to 1024: "32" passes, while "32px", "0" and "2000"
// give nullopt.
std::optional<int> sizeOf(const char* text) {
    bool ok = false;
    const int size = QByteArray(text).toInt(&ok);
    if (!ok || size <= 0 || size > 1024)
        return std::nullopt;
    return size;
}

QImage rendered(QSvgRenderer& renderer, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the SVG need not cover them all.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed out.
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    return image;
}

// Returns the process's exit code: 2 for a bad size, 1 for a failed write. It stops at the first
// failure, and PNGs written before it stay in the folder.
int writePictures(QSvgRenderer& renderer, const char* program, const QDir& folder, int count,
                  char* sizes[]) {
    for (int i = 0; i < count; ++i) {
        const std::optional<int> size = sizeOf(sizes[i]);
        if (!size) {
            std::fprintf(stderr, "%s: not a size: %s\n", program, sizes[i]);
            return 2;
        }
        const QString file = folder.filePath(QStringLiteral("zav-%1.png").arg(*size));
        if (!rendered(renderer, *size).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", program, qPrintable(file));
            return 1;
        }
    }
    return 0;
}

// Renders every size in memory before touching the output, so a bad size leaves an existing icon
// file as it was. Exit codes are those of writePictures.
int writeIcon(QSvgRenderer& renderer, const char* program, const char* path, int count,
              char* sizes[]) {
    QList<IcoPicture> pictures;
    for (int i = 0; i < count; ++i) {
        const std::optional<int> size = sizeOf(sizes[i]);
        // sizeOf allows up to 1024, but an icon entry can state 256 at most.
        if (!size || *size > 256) {
            std::fprintf(stderr, "%s: not an icon size: %s\n", program, sizes[i]);
            return 2;
        }
        IcoPicture picture{*size, {}};
        // The buffer writes straight into picture.png, so the picture is appended to the list only
        // after the save. If no bytes arrive, icoFile returns an empty result and the check below
        // reports it.
        QBuffer buffer(&picture.png);
        buffer.open(QIODevice::WriteOnly);
        rendered(renderer, *size).save(&buffer, "PNG");
        pictures.append(picture);
    }
    QFile file(QString::fromLocal8Bit(path));
    const QByteArray icon = icoFile(pictures);
    // The order matters: the file is opened, and thereby truncated, only once there is an icon to
    // write. The flush brings out write errors that QFile's buffering would otherwise hold back
    // until closing.
    if (icon.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(icon) != icon.size() || !file.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path);
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char* argv[]) {
    const bool icon = argc > 1 && std::strcmp(argv[1], "--ico") == 0;
    // Index of the source argument; the output follows it, then at least one size, hence the
    // minimum of first + 3.
    const int first = icon ? 2 : 1;
    if (argc < first + 3) {
        std::fprintf(stderr,
                     "usage: %s SOURCE.svg OUTPUT-FOLDER SIZE...\n"
                     "       %s --ico SOURCE.svg OUTPUT.ico SIZE...\n",
                     argv[0], argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[first]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read the icon source %s\n", argv[0], argv[first]);
        return 1;
    }
    // With "--ico a.svg b.ico 16 32", argc is 6 and first is 2, so count is 2 and the sizes start
    // at argv[4].
    const int count = argc - first - 2;
    char** sizes = argv + first + 2;
    if (icon)
        return writeIcon(renderer, argv[0], argv[first + 1], count, sizes);
    return writePictures(renderer, argv[0], QDir(QString::fromLocal8Bit(argv[first + 1])), count,
                         sizes);
}
