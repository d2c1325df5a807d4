#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What a click on a link in a shown text may open. Texts come from other users, so only web
// and mail links go to the system's URL handler; a link of any other scheme (file:, a
// program's own scheme) could start a program or open a local file, and is refused.
class TextLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The person's participant id of a mention link "participant://<user>@<domain>" (the
    // domain in lower case); empty for any other link.
    Q_INVOKABLE static QString participantId(const QString& link);
    // The URL to hand to the system: the link itself when its scheme may be opened, "https://"
    // and the link for a link without a scheme (a bare host name), empty when refused.
    Q_INVOKABLE static QUrl externalUrl(const QString& link);
    // The scheme of a refused link, for the log (the link itself is the user's text).
    Q_INVOKABLE static QString scheme(const QString& link);
};
