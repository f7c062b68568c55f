// The programs' icon: rendered from its SVG source at every size it is built in.
#include "icon/AppIcon.h"

#include <QtTest>

namespace {
enum class Expect { Blue, White, Red, Clear };

// Points of the drawing on its 16-unit grid, with what lies there.
struct Probe {
    // In grid units, from 0 up to but not including 16, so a point scales to a pixel inside the
    // image at any size.
    double x, y;
    Expect expect;
    const char* where;
};
constexpr Probe Probes[] = {
    {2.0, 8.0, Expect::Blue, "tile"},       {8.0, 3.0, Expect::White, "tube"},
    {8.0, 11.5, Expect::Red, "bulb"},       {8.0, 7.0, Expect::Red, "column"},
    {5.3, 11.5, Expect::White, "bulb rim"}, {0.2, 0.2, Expect::Clear, "rounded corner"},
};

// Tests ranges instead of exact colours, so slight blending from smoothing or scaling still
// passes. Clear accepts anything less than about half opaque, while the other three demand a
// nearly opaque pixel.
bool matches(QColor c, Expect expect) {
    switch (expect) {
    case Expect::Blue:
        return c.alpha() > 240 && c.blue() > 100 && c.blue() > c.red() + 60;
    case Expect::White:
        return c.alpha() > 240 && c.red() > 230 && c.green() > 230 && c.blue() > 230;
    case Expect::Red:
        return c.alpha() > 240 && c.red() > 180 && c.green() < 80 && c.blue() < 80;
    case Expect::Clear:
        return c.alpha() < 128;
    }
    // Every enumerator returns above; this covers a value outside the enum.
    return false;
}

QImage picture(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}
} // namespace

class TestIcon : public QObject {
    Q_OBJECT

private slots:
    void drawnAtEachSize_data();
    void drawnAtEachSize();
};

void TestIcon::drawnAtEachSize_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 32, 40, 96, 256, 300}) // 40 and 300: scaled
        QTest::addRow("%d px", size) << size;
}

void TestIcon::drawnAtEachSize() {
    QFETCH(int, size);
    const QIcon icon = zavIcon();
    QVERIFY(!icon.isNull());
    const QImage image = picture(icon, size);
    // QIcon may hand back a pixmap smaller than asked for, so the size is checked before pixels
    // are looked up by it.
    QCOMPARE(image.size(), QSize(size, size));
    for (const Probe& probe : Probes) {
        // The cast rounds down: at 40 px the bulb rim point (5.3, 11.5) becomes 13.25 and 28.75,
        // hence pixel (13, 28).
        const QColor c = image.pixelColor(int(probe.x * size / 16), int(probe.y * size / 16));
        QVERIFY2(matches(c, probe.expect),
                 qPrintable(QStringLiteral("%1 at %2 px: rgba(%3, %4, %5, %6)")
                                .arg(QLatin1String(probe.where))
                                .arg(size)
                                .arg(c.red())
                                .arg(c.green())
                                .arg(c.blue())
                                .arg(c.alpha())));
    }
}

// Pixmaps need a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TestIcon)
#include "test_icon.moc"
