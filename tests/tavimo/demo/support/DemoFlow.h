#pragma once

// A flow between demo users' programs as a Qt Test class: before its first case the demo
// organisation starts with the users, each user's program enrolled and its window active; at
// its end the log tells how long the whole flow took. A flow derives from it, names itself
// and hands it its users, which it holds as members of its own.

#include "DemoOrganisation.h"
#include "UserWindow.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class DemoFlow : public QObject {
    Q_OBJECT
public:
    // The flow's name for the log line, e.g. "The calls' flow"; the users are the flow's
    // members, used from the first case on.
    DemoFlow(QString flowName, QList<UserWindow*> users);

protected:
    // What the flow sets up before the programs start (a service on a user's bus): empty when
    // it is ready, else what failed.
    virtual QString prepare() { return {}; }

    // The organisation the users were enrolled at, started before the first case.
    const DemoOrganisation& organisation() const { return organisation_; }

private slots:
    void initTestCase();
    void cleanupTestCase();

private:
    QString flowName_;
    QList<UserWindow*> users_;
    QElapsedTimer clock_;
    DemoOrganisation organisation_;
};
