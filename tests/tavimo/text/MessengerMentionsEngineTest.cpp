// The mentions that the editor's helpers find in a text, over a real engine enrolled at the
// stand-in: known people only, and none once the messenger can no longer be asked.

#include "EnrolledMessenger.h"
#include "communication-sdk/Mention.h"
#include "communication-sdk/Participant.h"
#include "support/TestRegistry.h"
#include "tavimo/text/MessengerMentions.h"

#include <QRegularExpression>
#include <QtTest>
#include <string>

class MessengerMentionsEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(engine_.start(QStringLiteral("MessengerMentionsEngineTest"))); }

    void onlyPeopleTheMessengerKnowsAreMentions() {
        const std::string own = engine_.messenger()->getOwnParticipant()->getId();
        const std::string text = "Hi @<" + own + "(Me)>, ask @<nobody@example.org(No One)> &lt;now&gt;";
        const vantorel::TextWithMentions found = textforms::messengerMentions(*engine_.messenger(), text);
        QCOMPARE(found.text, text);
        QCOMPARE(found.mentions.size(), std::size_t{1});
        QCOMPARE(found.mentions.front()->getParticipant()->getId(), own);
    }

    // Deep sleep or the stop closes the database: the text is shown as written.
    void aMessengerThatCannotBeAskedGivesNoMentions() {
        const std::string own = engine_.messenger()->getOwnParticipant()->getId();
        engine_.stop();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Mentions could not be looked up:")));
        const std::string text = "Hi @<" + own + "(Me)>";
        const vantorel::TextWithMentions found = textforms::messengerMentions(*engine_.messenger(), text);
        QCOMPARE(found.text, text);
        QVERIFY(found.mentions.empty());
    }

private:
    EnrolledMessenger engine_;
};

TAVIMO_TEST_CLASS(MessengerMentionsEngineTest);
#include "MessengerMentionsEngineTest.moc"
