/*
 * Runs the emoji table generator as a separate process and judges it by its exit code, its error
 * output and the file it writes. An unchanged list must give exactly the bytes of the built
 * tables. A changed list goes through expectRefused, which writes it to a temporary folder, runs
 * generate on it and expects exit code 1, the given error and no output file.
 */
#include "EmojiTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace emoji_test;

namespace {

// Gives an empty array when the file cannot be opened, so a caller has to check for emptiness
// before comparing two results.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Run {
    int exitCode;
    QString errors;
};

Run generate(const QString& input, const QString& output)
{
    // A start failure, a crash or a run over 120000 ms becomes exit code -1, which matches neither
    // the 0 nor the 1 the tests expect.
    QProcess generator;
    generator.start(QStringLiteral(TAVIMO_EMOJI_GENERATOR), {input, output});
    if (!generator.waitForFinished(120000) || generator.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("the generator did not finish")};
    return {generator.exitCode(), QString::fromUtf8(generator.readAllStandardError())};
}

// The generator, given this changed list, fails with the error and writes no tables.
void expectRefused(const QByteArray& list, QLatin1String error)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile input(dir.filePath(QStringLiteral("emoji-test.txt")));
    QVERIFY(input.open(QIODevice::WriteOnly) && input.write(list) == list.size());
    // Closing flushes the buffered bytes, so the other process reads the whole list.
    input.close();

    const QString output = dir.filePath(QStringLiteral("tables.cpp"));
    const Run run = generate(input.fileName(), output);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(error), qPrintable(run.errors));
    QVERIFY(!QFile::exists(output));
}

} // namespace

class EmojiGeneratorTest : public QObject {
    Q_OBJECT

private slots:
    void regenerationGivesTheSameBytes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString output = dir.filePath(QStringLiteral("tables.cpp"));
        const Run run = generate(QStringLiteral(TAVIMO_EMOJI_TEST_FILE), output);
        QCOMPARE(run.exitCode, 0);
        const QByteArray built = readAll(QStringLiteral(TAVIMO_EMOJI_TABLES));
        // Without this, two unreadable files would compare as equal.
        QVERIFY(!built.isEmpty());
        QVERIFY(readAll(output) == built);
    }

    void listsOfOtherVersionsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("versionLine");
        QTest::newRow("15.1") << QByteArray("# Version: 15.1");
        QTest::newRow("14.0") << QByteArray("# Version: 14.0");
        // Begins with the accepted "15.0", so a comparison of the prefix alone would let it
        // through.
        QTest::newRow("15.0.1") << QByteArray("# Version: 15.0.1");
        QTest::newRow("no version line") << QByteArray("# (no version)");
    }

    void listsOfOtherVersionsAreRefused()
    {
        QFETCH(QByteArray, versionLine);
        QByteArray list = readAll(QStringLiteral(TAVIMO_EMOJI_TEST_FILE));
        // If the line were missing, the replacement would change nothing and the generator would
        // get the original list.
        QVERIFY(list.contains("\n# Version: 15.0\n"));
        list.replace("\n# Version: 15.0\n", "\n" + versionLine + "\n");
        expectRefused(list, QLatin1String("version 15.0 only"));
    }

    void anEntryOutsideTheListsFormIsRefused()
    {
        QByteArray list = readAll(QStringLiteral(TAVIMO_EMOJI_TEST_FILE));
        const QByteArray entry = "1F600                                                  ; fully-qualified     # \xF0\x9F\x98\x80 E1.0 grinning face";
        QVERIFY(list.contains(entry));
        list.replace(entry, "1F600 ; fully-qualified");
        expectRefused(list, QLatin1String("not an entry"));
    }
};

std::unique_ptr<QObject> emoji_test::makeEmojiGeneratorTest()
{
    return std::make_unique<EmojiGeneratorTest>();
}

#include "EmojiGeneratorTest.moc"
