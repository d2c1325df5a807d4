/*
 * Converts actions to text and back through Qt's meta-object data, so renaming an enumerator
 * changes the key that buttons carry: ShowRoom travels as "ShowRoom".
 */
#include "tavimo/services/NotificationAction.h"

#include <QMetaEnum>

QString NotificationAction::keyOf(Enum action) {
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(action));
}

std::optional<NotificationAction::Enum> NotificationAction::fromKey(const QString& key) {
    bool known = false;
    const int value = QMetaEnum::fromType<Enum>().keyToValue(key.toLatin1().constData(), &known);
    if (!known) {
        return std::nullopt;
    }
    return static_cast<Enum>(value);
}
