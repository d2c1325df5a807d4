#pragma once

// One demo user's program for a test: an X server of its own (so that its window can be the
// active one) and the window driver (demo/driver) showing the program's own window over a
// fresh data folder, enrolled with the user's invitation of the demo organisation and seeing
// only the organisation's name server. The test talks to the driver over its standard input
// and output, one JSON line each way: no socket to name or clean up, and the driver ends
// with the test's end of its input. Stops with the object.

#include "DemoOrganisation.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <utility>

class UserWindow {
public:
    static constexpr int kStartMilliseconds = 60'000;
    // Every answer comes within the request's own time-out and this much more.
    static constexpr int kAnswerMarginMilliseconds = 30'000;

    explicit UserWindow(QString user) : user_(std::move(user)) {}
    ~UserWindow();
    UserWindow(const UserWindow&) = delete;
    UserWindow& operator=(const UserWindow&) = delete;

    // The session bus the program is to see (a test's private bus); without one it sees none.
    void setSessionBus(QString address) { sessionBus_ = std::move(address); }

    // Starts the X server and the program, which enrols: empty when both run, else what failed.
    QString start(const DemoOrganisation& organisation);
    // Ends the program as its user quits it and starts it again on the same X server over the
    // same data folder, with the device enrolled before: empty when it runs, else what failed.
    QString restart(const DemoOrganisation& organisation);

    // Sends the request and waits for its answer: empty when the driver answered ok, else the
    // driver's error or what went wrong, with the user's name.
    QString ask(const QJsonObject& request);

    // What the program wrote to its error output so far, for a failure message.
    QString log() const;
    QString folder() const { return folder_.path(); }
    QString name() const { return user_; }

private:
    QString startServer();
    // The program over the data folder, given the arguments after it (the CA file, and the
    // invitation to enrol with).
    QString startProgram(const DemoOrganisation& organisation, const QStringList& arguments);
    // The end of its input ends the driver, which stops the program as the program stops.
    void stopProgram();

    QString user_;
    QString sessionBus_;
    QTemporaryDir folder_;
    QString display_;
    QProcess server_;
    QProcess driver_;
    QByteArray output_;
};
