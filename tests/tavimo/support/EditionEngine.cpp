/*
 * Creates QML objects in an engine whose file selector also knows one edition word, and reaches
 * the Theme singleton through a small holder document.
 */
#include "support/EditionEngine.h"

#include <QQmlComponent>
#include <QQmlFileSelector>
#include <QtTest>

EditionEngine::EditionEngine(const QString& edition) {
    selector_.setExtraSelectors({edition});
    auto* fileSelector = new QQmlFileSelector(&engine_, &engine_);
    fileSelector->setSelector(&selector_);
}

std::unique_ptr<QObject> EditionEngine::create(const QByteArray& qml, const QUrl& url) {
    QQmlComponent component(&engine_);
    component.setData(qml, url);
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        qWarning() << component.errors();
    }
    return object;
}

// The holder is created on first use and kept; after a failed load it stays empty, so the next
// call tries again.
QObject* EditionEngine::theme() {
    if (!themeHolder_) {
        themeHolder_ =
            create("import QtQml\nimport \"qrc:/qml\"\nQtObject { readonly property QtObject theme: Theme }");
    }
    return themeHolder_ ? themeHolder_->property("theme").value<QObject*>() : nullptr;
}
