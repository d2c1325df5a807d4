/*
 * Runs a flow's preparation, then the organisation and the users' programs; a failure text from
 * either fails initTestCase, and Qt Test then runs none of the flow's cases.
 */
#include "DemoFlow.h"

#include "DriverSteps.h"

#include <QtTest>
#include <utility>

DemoFlow::DemoFlow(QString flowName, QList<UserWindow*> users)
    : flowName_(std::move(flowName)), users_(std::move(users)) {}

void DemoFlow::initTestCase() {
    clock_.start();
    const QString unprepared = prepare();
    QVERIFY2(unprepared.isEmpty(), qPrintable(unprepared));
    const QString failed = driversteps::startEnrolled(organisation_, users_);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void DemoFlow::cleanupTestCase() {
    qInfo().noquote() << QStringLiteral("%1 took %2 s").arg(flowName_).arg(clock_.elapsed() / 1000.0);
}
