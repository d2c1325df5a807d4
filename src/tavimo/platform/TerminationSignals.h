#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (a session's logout) and SIGINT (Ctrl+C in a terminal) into a quit of the
// event loop, so that the program ends as it does when its last window closes: the
// messenger is stopped and the files it keeps are left whole. The signal handler only
// writes to a socket; the quit runs on the thread of the object. One per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void onReadable();

    QSocketNotifier* notifier_ = nullptr;
};
