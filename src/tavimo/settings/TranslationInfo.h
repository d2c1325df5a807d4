#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One translation the user can choose: the language's own name for itself and the
// resource path of its translation file.
class TranslationInfo : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString presentationName READ presentationName CONSTANT)
    Q_PROPERTY(QString value READ value CONSTANT)
public:
    TranslationInfo(QString presentationName, QString value, QObject* parent = nullptr);

    QString presentationName() const { return presentationName_; }
    QString value() const { return value_; }

private:
    const QString presentationName_;
    const QString value_;
};
