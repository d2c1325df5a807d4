#include "tavimo/StartupRegistrations.h"

#include "tavimo/AppState.h"
#include "tavimo/PageTag.h"
#include "tavimo/PageType.h"
#include "tavimo/SemiColumnLayout.h"
#include "tavimo/TextFieldIntValidator.h"
#include "tavimo/models/contacts/ContactType.h"
#include "tavimo/models/messages/MessageExpiryStates.h"
#include "tavimo/models/messages/MessageStates.h"
#include "tavimo/models/messages/MessageTypes.h"
#include "tavimo/models/messages/messageModel.h"

#include <QQmlEngine>

namespace {
const QString kOnlyEnums = QStringLiteral("Error: only enums");

void registerEnumerations(const QMetaObject& holder, const char* uri, const char* name) {
    qmlRegisterUncreatableMetaObject(holder, uri, 1, 0, name, kOnlyEnums);
}
} // namespace

void registerStartupQmlTypes() {
    registerEnumerations(PageType::staticMetaObject, "PageType", "PageType");
    registerEnumerations(PageTag::staticMetaObject, "PageTag", "PageTag");
    qmlRegisterType<AppState>("AppState", 1, 0, "AppState");
    qmlRegisterType<TextFieldIntValidator>("TextFieldIntValidator", 1, 0, "TextFieldIntValidator");
    registerEnumerations(enums::staticMetaObject, "ContactType", "ContactType");
    qmlRegisterType<SemiColumnLayout>("Tavimo", 1, 0, "SemiColumnLayout");
    registerEnumerations(MessageTypes::staticMetaObject, "MessageTypes", "MessageTypes");
    registerEnumerations(MessageStates::staticMetaObject, "MessageStates", "MessageStates");
    registerEnumerations(MessageExpiryStates::staticMetaObject, "MessageExpiryStates", "MessageExpiryStates");
    qmlRegisterType<messageModel>("Message", 1, 0, "MessageModel");
}
