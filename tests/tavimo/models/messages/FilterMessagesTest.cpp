// A page of messages filtered by a selection for the export: kept messages, and one gap for
// each run of readable messages left out between two kept ones.

#include "tavimo/models/messages/FilterMessages.h"

#include "support/TestRegistry.h"

#include "communication-sdk/Message.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Time.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

constexpr std::int64_t kFirstSent = 1'770'000'000'000;

// A page message by its letter: its send time is kFirstSent plus its position in the
// alphabet in seconds. Upper-case letters are selected. Its kind: "n" a message without
// window, "e" an expired one, "t" one not yet readable, "o" one waiting to be opened, "s" a
// subject change.
struct Entry {
    char letter;
    char kind = 'n';
};

std::int64_t sentOf(char letter) {
    return kFirstSent + (std::tolower(letter) - 'a') * 1000;
}

std::shared_ptr<vantorel::Message> messageOf(const Entry& entry) {
    const std::string id(1, static_cast<char>(std::tolower(entry.letter)));
    std::shared_ptr<vantorel::Message> message;
    if (entry.kind == 's') {
        message = std::make_shared<vantorel::Message>(vantorel::MessageTypeSubjectChange,
                                                      std::weak_ptr<vantorel::MessengerImpl>());
    } else {
        auto normal = std::make_shared<vantorel::MessageNormal>(id, std::weak_ptr<vantorel::MessengerImpl>());
        if (entry.kind == 'e') {
            normal->setVisibleNotAfter(std::make_shared<vantorel::Time>(kFirstSent - 1));
        } else if (entry.kind == 't') {
            normal->setVisibleNotBefore(std::make_shared<vantorel::Time>(4'000'000'000'000));
        } else if (entry.kind == 'o') {
            normal->setVisibleDuration(60);
        }
        message = normal;
    }
    message->setSent(sentOf(entry.letter));
    return message;
}

// The entries as text: a kept message by its send time's letter, a gap as its count.
QStringList describe(const std::vector<FilteredEntry>& entries) {
    QStringList result;
    for (const FilteredEntry& entry : entries) {
        if (const auto* gap = std::get_if<std::shared_ptr<GapMessage>>(&entry)) {
            result << QStringLiteral("gap %1").arg((*gap)->count);
        } else {
            const auto& message = std::get<std::shared_ptr<vantorel::Message>>(entry);
            result << QString(QChar(u'a' + static_cast<char16_t>((message->getSent() - kFirstSent) / 1000)));
        }
    }
    return result;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Entry>)
Q_DECLARE_METATYPE(FilteringAmount)

class FilterMessagesTest : public QObject {
    Q_OBJECT
private slots:
    void withoutASelectionEveryMessagePasses() {
        vantorel::MessageList page;
        for (const char letter : {'a', 'b'}) {
            page.addMessage(messageOf({letter}));
        }
        const auto [entries, amount] = FilterMessages(page, std::nullopt);
        QCOMPARE(describe(entries), (QStringList{"a", "b"}));
        QCOMPARE(amount, FilteringAmount::NothingFiltered);
    }

    void runsLeftOutBetweenSelectedMessagesBecomeGaps_data() {
        QTest::addColumn<std::vector<Entry>>("page");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<FilteringAmount>("amount");
        using P = std::vector<Entry>;
        QTest::newRow("two left out between two kept")
            << P{{'A'}, {'b'}, {'c'}, {'D'}} << QStringList{"a", "gap 2", "d"} << FilteringAmount::FilteredWithGap;
        QTest::newRow("left out only before the first kept")
            << P{{'a'}, {'b'}, {'C'}, {'D'}} << QStringList{"c", "d"} << FilteringAmount::FilteredWithoutGap;
        QTest::newRow("left out only after the last kept")
            << P{{'A'}, {'b'}} << QStringList{"a"} << FilteringAmount::FilteredWithoutGap;
        QTest::newRow("an expired message counts in no gap")
            << P{{'A'}, {'b', 'e'}, {'C'}} << QStringList{"a", "c"} << FilteringAmount::NothingFiltered;
        QTest::newRow("messages waiting to be opened and events count in no gap")
            << P{{'A'}, {'b', 'o'}, {'c', 's'}, {'d', 't'}, {'E'}} << QStringList{"a", "gap 1", "e"}
            << FilteringAmount::FilteredWithGap;
        QTest::newRow("one gap per run") << P{{'A'}, {'b'}, {'C'}, {'d'}, {'e'}, {'F'}}
                                         << QStringList{"a", "gap 1", "c", "gap 2", "f"}
                                         << FilteringAmount::FilteredWithGap;
    }
    void runsLeftOutBetweenSelectedMessagesBecomeGaps() {
        QFETCH(std::vector<Entry>, page);
        QFETCH(QStringList, entries);
        QFETCH(FilteringAmount, amount);
        MessageSelection selection;
        vantorel::MessageList messages;
        for (const Entry& entry : page) {
            messages.addMessage(messageOf(entry));
            if (std::isupper(entry.letter)) {
                selection.UpdateSelection(QDateTime::fromMSecsSinceEpoch(sentOf(entry.letter)), true, false);
            }
        }
        const auto [filtered, filteredAmount] = FilterMessages(messages, selection);
        QCOMPARE(describe(filtered), entries);
        QCOMPARE(filteredAmount, amount);
    }
};

TAVIMO_TEST_CLASS(FilterMessagesTest);
#include "FilterMessagesTest.moc"
