#include "support/QmlServices.h"

QmlServices::~QmlServices() {
    router_.reset();
    contacts_.reset();
    cache_.reset();
    engine_.stop();
}

bool QmlServices::start() {
    if (!engine_.start(QStringLiteral("QmlServices"))) {
        return false;
    }
    cache_ = std::make_unique<ContactCache>(engine_.messenger());
    contacts_ = std::make_unique<ContactService>(cache_.get(), engine_.messenger(), nullptr);
    router_ = std::make_unique<Router>();
    return true;
}
