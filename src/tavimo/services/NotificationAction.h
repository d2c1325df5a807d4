#pragma once

#include <QObject>
#include <QString>
#include <optional>

// What a notification's button does. Its key names are the buttons' argument keys: a button
// carries "<key name>=<call id or room id>".
class NotificationAction {
    Q_GADGET
public:
    enum Enum { AnswerCall = 0, RejectCall = 1, ShowRoom = 2, ShowMessage = 3, Dismiss = 4 };
    Q_ENUM(Enum)

    static QString keyOf(Enum action);
    // None for a key that names no action.
    static std::optional<Enum> fromKey(const QString& key);
};
