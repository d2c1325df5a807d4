#pragma once

// The one bounded wait of the desktop tests that run real engines. Qt's QTRY_* waits keep
// waiting twice their limit more before they fail (only to report how long a pass would have
// taken), and count their limit in steps whose length grows with the machine's load: a 90 s
// wait failed after minutes, beyond ctest's limit, so the test never said what it waited
// for. These waits look at the steady clock, handle the thread's events meanwhile, and fail
// once, at their limit, naming what they awaited.

#include <QDeadlineTimer>
#include <QString>
#include <QTest>
#include <chrono>
#include <memory>

namespace tavimotest {

// Handles events until the condition holds: true then; at the limit false, the test failed
// with "Waited <seconds> s for <what>" and the detail the describer gives (may be empty).
template <class Condition, class Describer>
bool await(Condition condition, int seconds, const char* what, Describer describe, const char* file,
           int line) {
    const QDeadlineTimer deadline{std::chrono::seconds(seconds)};
    while (!condition()) {
        if (deadline.hasExpired()) {
            QString message = QStringLiteral("Waited %1 s for %2").arg(seconds).arg(QString::fromUtf8(what));
            if (const QString detail = describe(); !detail.isEmpty()) {
                message += QStringLiteral(": ") + detail;
            }
            QTest::qFail(qPrintable(message), file, line);
            return false;
        }
        // Also deletes what was deleted later, as Qt's own waits do.
        QTest::qWait(10);
    }
    return true;
}

// A value as the failure message shows it, as QCOMPARE would.
template <class T> QString shown(const T& value) {
    const std::unique_ptr<char[]> text(QTest::toString(value));
    return text ? QString::fromUtf8(text.get()) : QStringLiteral("?");
}

} // namespace tavimotest

// In a test function: waits up to the seconds until the condition holds, else fails the test
// there and returns.
#define TAVIMO_AWAIT(condition, seconds, what)                                                               \
    do {                                                                                                     \
        if (!tavimotest::await([&] { return static_cast<bool>(condition); }, (seconds), (what),              \
                               [] { return QStringLiteral(#condition " never held"); }, __FILE__,            \
                               __LINE__)) {                                                                  \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)

// In a test function: waits up to the seconds until the actual value equals the expected one,
// else fails the test there, showing both values as they were last, and returns.
#define TAVIMO_AWAIT_COMPARE(actual, expected, seconds, what)                                                \
    do {                                                                                                     \
        if (!tavimotest::await([&] { return (actual) == (expected); }, (seconds), (what),                    \
                               [&] {                                                                         \
                                   return QStringLiteral(#actual " is ") + tavimotest::shown(actual) +       \
                                          QStringLiteral(", expected ") + tavimotest::shown(expected);       \
                               },                                                                            \
                               __FILE__, __LINE__)) {                                                        \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
