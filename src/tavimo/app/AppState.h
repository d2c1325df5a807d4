#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The application state that selects the page the main window shows. Also a type of the
// module "Tavimo", so that its pages and the tools that check them know the values.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Error: only enums")
public:
    using QObject::QObject;

    enum Value {
        FAILED_PROVISIONING = 0,
        LOADING = 1,
        NOT_PROVISIONED = 2,
        OFFLINE = 3,
        READY = 4,
        RESTARTING = 5,
        REVOKED = 6,
        MAINTENANCE = 7,
        CAN_MIGRATE_TO_DEVICE = 8,
        CAN_MIGRATE_FROM_DEVICE = 9,
        MIGRATING_FROM_DEVICE = 10,
    };
    Q_ENUM(Value)
};
