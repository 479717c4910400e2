/*
 * Keeps one image in a file: a header of five 32-bit numbers (magic, version, ratio, width,
 * height), then the raw pixel rows. store writes and load reads the same order and pixel format,
 * so the two must change together. Both apply the same limits on ratio and size, and load returns
 * a null image for anything that does not match exactly.
 */
#include "ui/components/kept_brand_word.h"

#include <cmath>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace app {
namespace {

constexpr quint32 magic = 0x51504257; // "QPBW"
// Raise this when the layout or pixel format changes; load then ignores files written before.
constexpr quint32 version = 1;
constexpr int maxRatio = 4;
constexpr int maxWidth = 400 * maxRatio;
constexpr int maxHeight = 100 * maxRatio;
// The largest pixel data, 1600 x 400 x 4 = 2,560,000 bytes, plus 64 that leave room for the
// 20-byte header.
constexpr qint64 maxFileSize = 64 + qint64(maxWidth) * maxHeight * 4;

// Without a cache folder nothing is kept: never a file in the working folder.
QString defaultPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(u"brand-word"_s);
}

} // namespace

KeptBrandWord::KeptBrandWord()
    : KeptBrandWord(defaultPath()) {}

KeptBrandWord::KeptBrandWord(QString path)
    : m_path(std::move(path)) {}

// Passes 1, 2, 3 and 4; 1.25, 0.5 and 5 fail.
bool KeptBrandWord::keeps(qreal devicePixelRatio) {
    return devicePixelRatio >= 1 && devicePixelRatio <= maxRatio &&
           devicePixelRatio == std::round(devicePixelRatio);
}

QImage KeptBrandWord::load(qreal devicePixelRatio) const {
    if (m_path.isEmpty() || !keeps(devicePixelRatio))
        return {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize)
        return {};
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 fileMagic = 0, fileVersion = 0;
    qint32 ratio = 0, width = 0, height = 0;
    in >> fileMagic >> fileVersion >> ratio >> width >> height;
    // The size is checked before the image is allocated, so a damaged header cannot ask for a huge
    // one.
    if (in.status() != QDataStream::Ok || fileMagic != magic || fileVersion != version ||
        ratio != qint32(devicePixelRatio) || width < 1 || width > maxWidth || height < 1 ||
        height > maxHeight)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const qsizetype rowBytes = qsizetype(width) * 4;
    for (int y = 0; y < height; ++y) {
        if (in.readRawData(reinterpret_cast<char*>(image.scanLine(y)), int(rowBytes)) != rowBytes)
            return {};
    }
    // Bytes left after the last row mean the file does not fit its header.
    if (!file.atEnd())
        return {};
    image.setDevicePixelRatio(ratio);
    return image;
}

bool KeptBrandWord::store(const QImage& word) const {
    if (m_path.isEmpty() || !keeps(word.devicePixelRatio()) || word.width() < 1 || word.width() > maxWidth ||
        word.height() < 1 || word.height() > maxHeight)
        return false;
    // Whatever format comes in, each pixel now takes four bytes, which the row length below and in
    // load relies on.
    const QImage image = word.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out << magic << version << qint32(word.devicePixelRatio()) << qint32(image.width())
        << qint32(image.height());
    const qsizetype rowBytes = qsizetype(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        out.writeRawData(reinterpret_cast<const char*>(image.constScanLine(y)), int(rowBytes));
    // Without a commit QSaveFile drops what was written, and the earlier file stays.
    return out.status() == QDataStream::Ok && file.commit();
}

} // namespace app
