// The state of a mention being typed, as the composer gets it from the QML helpers.

#include "tavimo/models/rooms/SearchTextState.h"

#include "support/TestRegistry.h"
#include "tavimo/text/QMLHelpers.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Checks the object QMLHelpers hands out for a symbol at position 7: it has no parent, belongs to
// the JavaScript side, and starts with both positions at 7. Writes to the end are then counted by
// a signal spy.
class SearchTextStateTest : public QObject {
    Q_OBJECT
private slots:
    void everyWriteOfTheEndIsAnnounced() {
        QMLHelpers helpers([](const std::string& text) { return vantorel::TextWithMentions{{}, text}; },
                           [] { return true; });
        std::unique_ptr<SearchTextState> state(helpers.newSearchTextState(7));
        QCOMPARE(state->parent(), nullptr);
        QCOMPARE(QQmlEngine::objectOwnership(state.get()), QQmlEngine::JavaScriptOwnership);
        QCOMPARE(state->property("startSymbolPosition").toInt(), 7);
        QCOMPARE(state->endSymbolPosition(), 7);
        QSignalSpy moved(state.get(), &SearchTextState::endSymbolPositionChanged);
        // Writing the 7 it already holds must still signal, so the count goes to 1; the write of 9
        // makes it 2 and leaves the start at 7.
        state->setProperty("endSymbolPosition", 7);
        QCOMPARE(moved.count(), 1);
        state->setEndSymbolPosition(9);
        QCOMPARE(moved.count(), 2);
        QCOMPARE(state->endSymbolPosition(), 9);
        QCOMPARE(state->startSymbolPosition(), 7);
    }
};

TAVIMO_TEST_CLASS(SearchTextStateTest);
#include "SearchTextStateTest.moc"
