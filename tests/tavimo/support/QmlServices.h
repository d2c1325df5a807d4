#pragma once

#include "LogoEngine.h"
#include "tavimo/Router.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/services/ContactService.h"

#include <QObject>
#include <memory>

// The program's "Manager" for the Quick Test files that run over a real engine: a messenger
// enrolled at the stand-in with people who have logos (see LogoEngine.h), and the services
// and the router that the controller would hand QML, made over it.
class QmlServices : public QObject {
    Q_OBJECT
    Q_PROPERTY(ContactService* contactService READ contactService CONSTANT)
    Q_PROPERTY(Router* router READ router CONSTANT)
public:
    using QObject::QObject;
    ~QmlServices() override;

    // Enrols and starts the engine and makes the services; false when that failed.
    bool start();
    DesktopMessenger* messenger() const { return engine_.messenger(); }
    ContactService* contactService() const { return contacts_.get(); }
    Router* router() const { return router_.get(); }

private:
    LogoEngine engine_;
    std::unique_ptr<ContactCache> cache_;
    std::unique_ptr<ContactService> contacts_;
    std::unique_ptr<Router> router_;
};
