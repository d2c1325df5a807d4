#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// The QML element that keeps the properties declared on it in the application's settings
// store (QSettings of the organisation and application names), one top-level value per
// property, named as the property: the stored values are read into the properties when the
// element completes, and each change is written at once. It stands in for Qt's settings
// element, which Qt 6.4's packages here do not carry. GUI thread only.
class SettingsStore : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(Settings)
public:
    explicit SettingsStore(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    // Writes every declared property now. A change of a property that aliases another
    // object's is not always announced to the store: the window saves its geometry this way
    // when it closes.
    Q_INVOKABLE void save();

private slots:
    void storeChanged();
};
