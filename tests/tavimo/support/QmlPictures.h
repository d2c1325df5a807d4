#pragma once

#include <QObject>
#include <QString>

class QQuickItem;

// The picture check of the Qt Quick Test files, published to them as "Pictures": an item of
// a fixed size, as the window shows it once its scene has settled, compared with the reference
// picture data/screenshots/<name>.png (see support/Screenshot.h for the settling rule, the
// tolerance, the kept picture on a failure and the re-make command).
class QmlPictures : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Empty when the item looks like the reference; otherwise what differs.
    Q_INVOKABLE QString compare(QQuickItem* item, const QString& name) const;
};
