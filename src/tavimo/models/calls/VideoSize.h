#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantorel {
class VideoSize;
} // namespace vantorel

// One capture size of the camera as the settings page lists it: the SDK's name as the value,
// "<width>x<height> (<name>)" as the text.
class VideoSize : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString presentationName READ presentationName CONSTANT)
public:
    VideoSize(const vantorel::VideoSize& size, QObject* parent);

    QString id() const { return id_; }
    QString presentationName() const { return presentationName_; }

private:
    QString id_;
    QString presentationName_;
};
