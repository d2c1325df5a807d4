#pragma once

#include <QObject>

class QEvent;

// ThreadSanitizer does not see how Qt hands a queued call to the receiving thread: Qt locks
// its event queues with futexes of its own, in a library built without ThreadSanitizer. This
// object tells it, for the signals of one sender or of every object: each emission releases on
// the emitting thread before Qt posts the call (connected directly, it runs ahead of the
// receivers that connect after it; for every object, Qt's hook for signal spies runs before
// any receiver), and the GUI thread acquires as it takes each event. Without ThreadSanitizer
// it does nothing.
class ThreadSanitizerHandOver : public QObject {
    Q_OBJECT
public:
    // Before any receiver connects to the sender.
    explicit ThreadSanitizerHandOver(QObject* sender);
    // Every signal of every object, for objects that the code under test makes and connects
    // itself (the image providers' responses); one such object at a time.
    ThreadSanitizerHandOver();
    ~ThreadSanitizerHandOver() override;
    ThreadSanitizerHandOver(const ThreadSanitizerHandOver&) = delete;
    ThreadSanitizerHandOver& operator=(const ThreadSanitizerHandOver&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void emitted();

private:
    const bool everyObject_ = false;
};
