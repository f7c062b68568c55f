// The Windows icon file the build makes of the icon's pictures: laid out as Windows
// reads it, every picture found whole at its size.
#include "tools/icon/IcoFile.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

namespace {
// Each picture is one flat colour, so its bytes depend on both size and colour, and a PNG stored
// under the wrong entry shows up when bytes are compared.
QByteArray png(int size, QColor colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Reads raw memory without a bounds check, so both bytes must lie inside `data`. The icon format
// is little-endian whatever the byte order of the machine running the test.
quint16 at16(const QByteArray& data, qsizetype offset) {
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

quint32 at32(const QByteArray& data, qsizetype offset) {
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

// The directory entry of picture `index`: its size (0 for 256), 32 bits, and where its
// PNG lies, whole, right after the one before.
void checkEntry(const QByteArray& icon, qsizetype index, const IcoPicture& picture,
                qsizetype expectedOffset) {
    // The header takes 6 bytes and each entry 16: entry 0 starts at 6, entry 2 at 6 + 32 = 38.
    const qsizetype entry = 6 + 16 * index;
    // The field is one byte wide and ends at 255, which is why 256 needs the special value.
    const int side = picture.size == 256 ? 0 : picture.size;
    QCOMPARE(static_cast<quint8>(icon[entry]), side);
    QCOMPARE(static_cast<quint8>(icon[entry + 1]), side);
    // Colour planes here, bits per pixel in the next field.
    QCOMPARE(at16(icon, entry + 4), 1);
    QCOMPARE(at16(icon, entry + 6), 32);
    const quint32 length = at32(icon, entry + 8);
    const quint32 offset = at32(icon, entry + 12);
    QCOMPARE(offset, expectedOffset);
    QCOMPARE(icon.mid(offset, length), picture.png);
    // Decoding the stored bytes shows that the size named in the entry agrees with the PNG's own.
    QCOMPARE(QImage::fromData(icon.mid(offset, length)).size(), QSize(picture.size, picture.size));
}
} // namespace

class TestIcoFile : public QObject {
    Q_OBJECT

private slots:
    void laidOutAsWindowsReadsIt_data();
    void laidOutAsWindowsReadsIt();
    void refused_data();
    void refused();
};

void TestIcoFile::laidOutAsWindowsReadsIt_data() {
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("one") << QList<int>{16};
    QTest::newRow("Explorer's, 256 among them") << QList<int>{16, 32, 48, 256};
    QTest::newRow("the build's") << QList<int>{16, 20, 24, 32, 40, 48, 64, 256};
}

void TestIcoFile::laidOutAsWindowsReadsIt() {
    QFETCH(QList<int>, sizes);
    QList<IcoPicture> pictures;
    // The size doubles as the hue (16 gives hue 16, 256 gives 256), so no two pictures of a row
    // look alike.
    for (const int size : sizes)
        pictures.append({size, png(size, QColor::fromHsv(size % 360, 200, 200))});
    const QByteArray icon = icoFile(pictures);

    // Header fields in order: reserved, kind (1 is an icon, 2 would be a cursor), number of
    // pictures.
    QCOMPARE(at16(icon, 0), 0);
    QCOMPARE(at16(icon, 2), 1);
    QCOMPARE(at16(icon, 4), sizes.size());
    // Picture data starts behind the whole directory: with four sizes at 6 + 64 = 70.
    qsizetype expectedOffset = 6 + 16 * sizes.size();
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        checkEntry(icon, i, pictures[i], expectedOffset);
        // A failed QCOMPARE returns only from checkEntry, so the loop has to stop itself here.
        if (QTest::currentTestFailed())
            return;
        expectedOffset += pictures[i].png.size();
    }
    // The running offset now stands behind the last PNG, so this rules out trailing bytes.
    QCOMPARE(icon.size(), expectedOffset);

    // Qt's own reader of the format finds each picture too.
    if (!QImageReader::supportedImageFormats().contains("ico"))
        QSKIP("this Qt has no ico reader");
    QBuffer buffer;
    buffer.setData(icon);
    QImageReader reader(&buffer, "ico");
    QCOMPARE(reader.imageCount(), sizes.size());
}

void TestIcoFile::refused_data() {
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<bool>("lastWithoutPng");
    QTest::newRow("no picture") << QList<int>{} << false;
    QTest::newRow("size 0") << QList<int>{16, 0} << false;
    QTest::newRow("size 257") << QList<int>{257} << false;
    QTest::newRow("no PNG") << QList<int>{16, 32} << true;
}

void TestIcoFile::refused() {
    QFETCH(QList<int>, sizes);
    QFETCH(bool, lastWithoutPng);
    QList<IcoPicture> pictures;
    // The PNG is a real 16 px one whatever size is claimed. An image of size 0 would save no
    // bytes, and that row would then also lack its PNG.
    for (const int size : sizes)
        pictures.append({size, png(16, Qt::red)});
    // last() needs a non-empty list; the one row that sets this flag has two pictures.
    if (lastWithoutPng)
        pictures.last().png.clear();
    QVERIFY(icoFile(pictures).isEmpty());
}

QTEST_GUILESS_MAIN(TestIcoFile)
#include "test_icofile.moc"
