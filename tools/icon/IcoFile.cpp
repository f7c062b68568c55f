/*
 * Packs ready-made PNG files into one icon file held in memory. The result is a six-byte header,
 * then a sixteen-byte entry per picture, then the PNG bytes, with numbers written little-endian
 * whatever the host. A picture that cannot be described makes the whole result empty, so callers
 * never get a partial icon.
 */
#include "tools/icon/IcoFile.h"

#include <QtEndian>

namespace {
constexpr int HeaderSize = 6;
constexpr int EntrySize = 16;

void append16(QByteArray& out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void append32(QByteArray& out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}
} // namespace

QByteArray icoFile(const QList<IcoPicture>& pictures) {
    // The header's count field has 16 bits, so a longer list could not be stated.
    if (pictures.isEmpty() || pictures.size() > 0xffff)
        return {};
    QByteArray out;
    append16(out, 0); // reserved
    append16(out, 1); // an icon, not a cursor
    append16(out, static_cast<quint16>(pictures.size()));
    // Picture data starts after all entries: with two pictures the first offset is 6 + 2 * 16 =
    // 38, the second 38 plus the first PNG's length.
    quint32 offset = HeaderSize + EntrySize * static_cast<quint32>(pictures.size());
    for (const IcoPicture& picture : pictures) {
        if (picture.size < 1 || picture.size > 256 || picture.png.isEmpty())
            return {};
        // 256 does not fit the byte: 0 stands for it.
        const char side = static_cast<char>(picture.size == 256 ? 0 : picture.size);
        out.append(side);  // width
        out.append(side);  // height
        out.append('\0');  // no palette
        out.append('\0');  // reserved
        append16(out, 1);  // colour planes
        append16(out, 32); // bits per pixel
        append32(out, static_cast<quint32>(picture.png.size()));
        append32(out, offset);
        offset += static_cast<quint32>(picture.png.size());
    }
    // Same order as the entries, or their offsets would point at the wrong picture.
    for (const IcoPicture& picture : pictures)
        out.append(picture.png);
    return out;
}
