/*
 * Renders the icons TrayBadge hands out at several tray sizes and checks single pixels: the badge
 * colour in the upper right quarter, the icon's own blue away from it. Each test builds its
 * TrayBadge from a generated 32-pixel icon, and picture() turns the result into an image with a
 * known pixel format. Where it matters whether an icon is reused or drawn anew, cache keys are
 * compared instead of pixels.
 */
#include "app/TrayBadge.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// The tray badge over a plain blue icon.
namespace {

QIcon blueIcon() {
    QPixmap p(32, 32);
    p.fill(QColor(0x20, 0x40, 0xc0));
    return QIcon(p);
}

// QIcon::pixmap may give less than the size asked for and does not scale a 32-pixel pixmap up to
// 44, so a test that relies on the edge has to check the image's size first.
QImage picture(const QIcon& icon, int edge) {
    return icon.pixmap(edge, edge).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestTrayBadge : public QObject {
    Q_OBJECT
private slots:
    void dotInTheCorner_data() {
        QTest::addColumn<int>("badge");
        QTest::addColumn<int>("edge");
        QTest::addColumn<QColor>("dot");
        for (const int edge : {16, 22, 24, 44}) {
            // The badge travels as an int, which Qt Test stores without a metatype declaration,
            // and is cast back in the test.
            QTest::addRow("red %d", edge) << int(Badge::Red) << edge << QColor(0xd3, 0x2f, 0x2f);
            QTest::addRow("amber %d", edge)
                << int(Badge::Amber) << edge << QColor(0xff, 0xa0, 0x00);
        }
    }
    void dotInTheCorner() {
        QFETCH(int, badge);
        QFETCH(int, edge);
        QFETCH(QColor, dot);
        const TrayBadge badges(blueIcon());
        const QImage image = picture(badges.icon(Badge(badge)), edge);
        QCOMPARE(image.size(), QSize(edge, edge));
        // The dot's middle, in the upper right quarter.
        QCOMPARE(image.pixelColor(edge - edge / 4, edge / 4), dot);
        // The icon itself is untouched away from the corner.
        QCOMPARE(image.pixelColor(2, 2), QColor(0x20, 0x40, 0xc0));
        QCOMPARE(image.pixelColor(edge - 3, edge - 3), QColor(0x20, 0x40, 0xc0));
    }

    // What cleared unacknowledged: the red as a ring, light inside, so it tells "was"
    // from the filled dot of "is".
    void clearedIsAnOutlinedRing_data() {
        QTest::addColumn<int>("edge");
        for (const int edge : {22, 44, 48})
            QTest::addRow("%d", edge) << edge;
    }
    void clearedIsAnOutlinedRing() {
        QFETCH(int, edge);
        const TrayBadge badges(blueIcon());
        const QImage image = picture(badges.icon(Badge::Cleared), edge);
        const QPointF centre(edge - edge / 4.0, edge / 4.0);
        const QColor inside = image.pixelColor(centre.toPoint());
        QVERIFY2(inside.red() > 200 && inside.green() > 200 && inside.blue() > 200,
                 qPrintable(inside.name()));
        // Somewhere between the centre and the dot's edge lies the red ring.
        bool ring = false;
        // Walks down the column through the centre and stops above it: for edge 22 that is column
        // 16, rows 0 to 4. The colour limits are loose, so a ring pixel blended with its
        // neighbours still counts.
        for (int y = 0; y < edge / 4; ++y) {
            const QColor c = image.pixelColor(int(centre.x()), y);
            ring = ring || (c.red() > 180 && c.green() < 110 && c.blue() < 110);
        }
        QVERIFY(ring);
        QCOMPARE(image.pixelColor(2, 2), QColor(0x20, 0x40, 0xc0));
    }

    void noBadgeIsThePlainIcon() {
        const QIcon plain = blueIcon();
        const TrayBadge badges(plain);
        QCOMPARE(badges.icon(Badge::None).cacheKey(), plain.cacheKey());
        const QImage image = picture(badges.icon(Badge::None), 16);
        QCOMPARE(image.pixelColor(12, 12), QColor(0x20, 0x40, 0xc0));
    }

    void drawnOnce() {
        const TrayBadge badges(blueIcon());
        // Equal keys mean both calls handed out the same icon; a second drawing would carry a key
        // of its own.
        QCOMPARE(badges.icon(Badge::Red).cacheKey(), badges.icon(Badge::Red).cacheKey());
        QVERIFY(badges.icon(Badge::Red).cacheKey() != badges.icon(Badge::Amber).cacheKey());
    }
};

QTEST_MAIN(TestTrayBadge)
#include "test_traybadge.moc"
