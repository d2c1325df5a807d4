/*
 * Checks the emoji drawings built into the program's resources against the sequence table and
 * against the image package they come from. imageName turns a sequence into a file name without
 * variation selectors, and the tests use it to find and read each drawing. The package's own names
 * may still hold the selectors, so one test compares the two folders by count and one renamed
 * image by its bytes.
 */
#include "EmojiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTest>

using namespace emoji_test;

namespace {

const QString imageFolder = QStringLiteral(":/images/emoji/");

// The code points in lower-case hexadecimal, joined by "-", variation selectors left out.
QString imageName(const QString& sequence)
{
    // U+1F3F3 U+FE0F U+200D U+1F308 gives "1f3f3-200d-1f308.svg": the selector goes, the joiner
    // stays.
    QStringList hex;
    for (char32_t codePoint : codePointsOf(sequence))
        if (codePoint != 0xFE0E && codePoint != 0xFE0F)
            hex << QString::number(static_cast<uint>(codePoint), 16);
    return hex.join(QLatin1Char('-')) + QStringLiteral(".svg");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class EmojiImagesTest : public QObject {
    Q_OBJECT

private slots:
    void everyTableTextHasAnImageOfItsOwn()
    {
        QSet<QString> names;
        for (const QString& sequence : sortedEmojiSequences) {
            const QString name = imageName(sequence);
            QVERIFY2(QFile::exists(imageFolder + name), qPrintable(name));
            names.insert(name);
        }
        // The set drops duplicates, so the sizes agree only if no two sequences fall onto one name
        // once their selectors are gone.
        QCOMPARE(names.size(), emojiSequenceCount);
        QVERIFY(QFile::exists(imageFolder + QStringLiteral("39-20e3.svg"))); // keycap 9
    }

    void theFolderHoldsEveryImageOfThePackageUnderItsNewName()
    {
        const QStringList package = QDir(QStringLiteral(TAVIMO_EMOJI_IMAGES_DIR)).entryList({QStringLiteral("*.svg")}, QDir::Files);
        const QStringList resources = QDir(imageFolder).entryList(QDir::Files);
        // The package may hold more drawings than the table has sequences. Equal folder sizes then
        // show that renaming merged no two files.
        QVERIFY(package.size() >= emojiSequenceCount);
        QCOMPARE(resources.size(), package.size());
        for (const QString& name : resources)
            QVERIFY2(!name.contains(QLatin1String("fe0f")) && !name.contains(QLatin1String("fe0e")), qPrintable(name));
        // A renamed image keeps its bytes.
        const QByteArray original =
            readAll(QStringLiteral(TAVIMO_EMOJI_IMAGES_DIR) + QStringLiteral("/1f3f3-fe0f-200d-1f308.svg"));
        QVERIFY(!original.isEmpty());
        QCOMPARE(readAll(imageFolder + QStringLiteral("1f3f3-200d-1f308.svg")), original);
    }

    void imagesAreSquareSvgDrawings()
    {
        for (const QString& sequence : sortedEmojiSequences) {
            const QByteArray image = readAll(imageFolder + imageName(sequence));
            // A missing file reads as empty and fails here too.
            QVERIFY2(image.startsWith("<svg") && image.contains("viewBox=\"0 0 36 36\""), qPrintable(imageName(sequence)));
        }
    }

    void theImagesLicenceIsAmongTheNotices()
    {
        const QByteArray notice = readAll(QStringLiteral(":/notices/emoji-images.txt"));
        QVERIFY(notice.contains("CC-BY 4.0"));
        QVERIFY(notice.contains("@twemoji/svg, version 15.0.0"));
    }
};

std::unique_ptr<QObject> emoji_test::makeEmojiImagesTest()
{
    return std::make_unique<EmojiImagesTest>();
}

#include "EmojiImagesTest.moc"
