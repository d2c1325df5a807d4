#pragma once

#include <QList>
#include <QString>

// A button of a desktop notification: pressing it hands back key and value.
struct ToastButton {
    QString key;
    QString label;
    QString value;
};

// One desktop notification to show, or the removal of one.
struct ToastRequest {
    enum Kind { Message = 0, Call = 1, Removal = 2 };

    // A request with a tag replaces the notification shown earlier with that tag; a removal
    // takes it away.
    QString tag;
    QString title;
    QString text;
    Kind kind = Message;
    QList<ToastButton> buttons;
};
