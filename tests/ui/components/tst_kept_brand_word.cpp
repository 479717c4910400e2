/*
 * Checks the file that keeps the drawn brand word between uses. Images are drawn by Brand, stored
 * in a temporary folder and loaded back for a given pixel ratio, where a null image means that
 * nothing usable is kept. The damage tests start from a valid file, change its bytes and expect
 * that null image.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/components/brand.h"
#include "ui/components/kept_brand_word.h"

using namespace Qt::StringLiterals;
using app::Brand;
using app::KeptBrandWord;

namespace {

// A valid file's bytes, changed by a row of the table.
QByteArray keptBytes(const QString& path, const QImage& image) {
    // Removes any earlier file first, so the bytes returned can only come from this store. An
    // empty result means that storing or reading failed.
    QFile::remove(path);
    if (!KeptBrandWord(path).store(image))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Truncation matters for the shortened cases, where leftover bytes of the old file would make
    // it whole again.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Big-endian, as QDataStream writes it.
QByteArray quint32Bytes(quint32 value) {
    QByteArray bytes;
    // Takes the highest byte first: 1,000,000 is 0x000F4240 and becomes 00 0F 42 40.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
    return bytes;
}

} // namespace

class KeptBrandWordTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptAsDrawnAtWholeRatios_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1") << 1.0;
        QTest::newRow("2") << 2.0;
        QTest::newRow("3") << 3.0;
    }
    void keptAsDrawnAtWholeRatios() {
        QFETCH(qreal, ratio);
        QTemporaryDir dir;
        // The folder is made when the first image is kept.
        const KeptBrandWord kept(dir.filePath(u"cache/app/brand-word"_s));
        // With neither file nor folder there yet, loading must give a null image.
        QVERIFY(kept.load(ratio).isNull());
        const QImage word = Brand::wordImage(ratio);
        QCOMPARE(word.devicePixelRatio(), ratio);
        QVERIFY(kept.store(word));
        const QImage loaded = kept.load(ratio);
        QCOMPARE(loaded, word);
        // Comparing images covers their pixels, not their ratio, so the ratio is checked on its
        // own.
        QCOMPARE(loaded.devicePixelRatio(), ratio);
        QCOMPARE(loaded.deviceIndependentSize(), word.deviceIndependentSize());
        // Another ratio's screen draws with the font.
        QVERIFY(kept.load(ratio + 1).isNull());
    }

    // Between whole pixels a kept image would not land where the text does: not kept.
    void fractionalRatiosAreNotKept() {
        QTemporaryDir dir;
        const KeptBrandWord kept(dir.filePath(u"brand-word"_s));
        // The rule is tested at each entry: the static check, storing, which must leave no file
        // behind, and loading while a valid image for ratio 1 is kept.
        QVERIFY(!KeptBrandWord::keeps(1.25));
        QVERIFY(!kept.store(Brand::wordImage(1.5)));
        QVERIFY(!QFile::exists(kept.path()));
        QVERIFY(kept.store(Brand::wordImage(1)));
        QVERIFY(kept.load(1.25).isNull());
    }

    void aDamagedFileIsNotUsed_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty") << u"empty"_s;
        QTest::newRow("cut short") << u"cut"_s;
        QTest::newRow("bytes after the image") << u"longer"_s;
        QTest::newRow("another format") << u"magic"_s;
        QTest::newRow("a later version") << u"version"_s;
        QTest::newRow("a huge size") << u"huge"_s;
        QTest::newRow("a negative size") << u"negative"_s;
    }
    void aDamagedFileIsNotUsed() {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"brand-word"_s);
        // Drawn at ratio 1, the same ratio asked for at the end, so a null result comes from the
        // damage and not from a mismatch.
        QByteArray bytes = keptBytes(path, Brand::wordImage(1));
        QVERIFY(!bytes.isEmpty());
        // Magic, version, ratio, width, height, then the rows.
        if (damage == u"empty"_s)
            bytes.clear();
        else if (damage == u"cut"_s)
            bytes.chop(1);
        else if (damage == u"longer"_s)
            bytes.append('\0');
        else if (damage == u"magic"_s)
            bytes[0] = 'X';
        else if (damage == u"version"_s)
            bytes.replace(4, 4, quint32Bytes(2));
        else if (damage == u"huge"_s)
            bytes.replace(12, 8, QByteArray(quint32Bytes(1'000'000) + quint32Bytes(1'000'000)));
        else if (damage == u"negative"_s)
            bytes.replace(12, 4, quint32Bytes(quint32(-5)));
        // Each header field takes four bytes, so the version starts at 4, the width at 12 and the
        // height at 16. The huge case overwrites width and height together, claiming 10^12 pixels
        // that the file does not hold. The negative case changes the width alone, with -5 stored
        // as FF FF FF FB.
        writeFile(path, bytes);
        QVERIFY(KeptBrandWord(path).load(1).isNull());
    }

    // An image kept again replaces the last one whole.
    void storingReplacesTheKeptImage() {
        QTemporaryDir dir;
        const KeptBrandWord kept(dir.filePath(u"brand-word"_s));
        // A new image has ratio 1, so it competes for the same file as the brand word stored after
        // it. Its different size and colour would show if anything of it remained.
        QImage other(10, 5, QImage::Format_ARGB32_Premultiplied);
        other.fill(Qt::red);
        QVERIFY(kept.store(other));
        QCOMPARE(kept.load(1), other);
        QVERIFY(kept.store(Brand::wordImage(1)));
        QCOMPARE(kept.load(1), Brand::wordImage(1));
    }
};

QTEST_MAIN(KeptBrandWordTest)
#include "tst_kept_brand_word.moc"
