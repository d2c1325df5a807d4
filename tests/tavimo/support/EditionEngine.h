#pragma once

#include <QByteArray>
#include <QFileSelector>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <memory>

// A QML engine that resolves files through the program's kind of file selector, with one
// edition word as its extra selector, as the program sets it up before loading main.qml.
class EditionEngine {
public:
    explicit EditionEngine(const QString& edition);

    QQmlEngine& engine() noexcept { return engine_; }

    // Creates the QML document (which may import "qrc:/qml" and its folders) as though it
    // were the file at the URL, so that it sees that folder's types; empty, with the errors
    // logged, when it does not load.
    std::unique_ptr<QObject> create(const QByteArray& qml,
                                    const QUrl& url = QUrl(QStringLiteral("qrc:/tests/document.qml")));

    // The singleton Theme of qrc:/qml/ as this engine resolves it; kept by the engine.
    QObject* theme();

private:
    // Declared before the engine, which uses it until its end.
    QFileSelector selector_;
    QQmlEngine engine_;
    std::unique_ptr<QObject> themeHolder_;
};
