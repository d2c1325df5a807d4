#pragma once

#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QTranslator>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

// The translations compiled into the resources under ":/i18n/", the one the user chose
// (remembered in the user settings as "SelectedLanguage"), installed for the whole
// application with the QML texts evaluated again. GUI thread only.
class LanguageSettings : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QList<QObject*> translations READ translations CONSTANT)
    Q_PROPERTY(QString selectedValue READ selectedValue WRITE setSelectedValue NOTIFY selectionChanged)
public:
    // Lists the translations and applies the stored choice, English without one.
    explicit LanguageSettings(QQmlEngine* engine, QObject* parent = nullptr);

    QList<QObject*> translations() const { return translations_; }
    // The resource path of the installed translation; empty when none could be loaded.
    QString selectedValue() const { return selectedValue_; }
    // Removes the installed translation, then loads and installs the one at the path. A
    // file that cannot be loaded leaves the recorded choice as it was.
    void setSelectedValue(const QString& value);

signals:
    void selectionChanged();

private:
    void apply(const QString& value);

    QQmlEngine* engine_;
    QTranslator translator_;
    QSettings settings_;
    QList<QObject*> translations_;
    QString selectedValue_;
};
