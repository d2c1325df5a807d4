/*
 * Lets six threads look up the whole sorted sequence table and copy texts from the shared tables
 * at once, each comparing its rows with those the test thread found beforehand.
 */
#include "EmojiTestSupport.h"

#include <QTest>

#include <latch>
#include <thread>
#include <vector>

using namespace emoji_test;

class EmojiConcurrencyTest : public QObject {
    Q_OBJECT

private slots:
    // The tables are read on the GUI thread and on the threads that draw an export at once,
    // without locks: every reader sees the same tables, and copies count their shares
    // atomically.
    void threadsLookUpAndCopyAtTheSameTime()
    {
        // Filled before a thread starts and only read afterwards, so the threads share it without
        // a lock. A sequence the first lookup misses stands as -1.
        std::vector<qint64> expectedRows;
        for (const QString& sequence : sortedEmojiSequences)
            expectedRows.push_back(emojiRowOf(sequence).value_or(-1));
        const QString notAnEmoji = text({0x261D});

        constexpr int threads = 6;
        // Holds each thread until the sixth has arrived, so the loops overlap instead of running
        // one after another.
        std::latch start(threads);
        // Each thread writes its own element only, and the vector is read after the joins. A
        // QCOMPARE inside the lambda would leave just that lambda.
        std::vector<int> mismatches(threads, 0);
        std::vector<std::thread> readers;
        for (int t = 0; t < threads; ++t)
            readers.emplace_back([&, t] {
                start.arrive_and_wait();
                for (qsizetype p = 0; p < emojiSequenceCount; ++p) {
                    const QString sequence = sortedEmojiSequences[p];
                    const std::optional<qint64> row = emojiRowOf(sequence);
                    if (!row || *row != expectedRows[static_cast<std::size_t>(p)]) {
                        ++mismatches[static_cast<std::size_t>(t)];
                        continue;
                    }
                    const QStringList variations = emojiVariations[*row];
                    const QString name = emojiNames[*row];
                    if (!variations.contains(sequence) || name.isEmpty() || emojiRowOf(notAnEmoji))
                        ++mismatches[static_cast<std::size_t>(t)];
                }
            });
        for (std::thread& reader : readers)
            reader.join();
        QCOMPARE(mismatches, std::vector<int>(threads, 0));
    }
};

std::unique_ptr<QObject> emoji_test::makeEmojiConcurrencyTest()
{
    return std::make_unique<EmojiConcurrencyTest>();
}

#include "EmojiConcurrencyTest.moc"
