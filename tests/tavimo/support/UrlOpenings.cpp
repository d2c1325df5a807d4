/*
 * Registers one object as the QDesktopServices handler for a fixed list of schemes, from its
 * construction to its destruction; a URL opened under one of them reaches the slot open by name,
 * is kept as text, and changed() makes QML bindings read the list again.
 */
#include "support/UrlOpenings.h"

#include <QDesktopServices>

const QStringList UrlOpenings::kSchemes{QStringLiteral("http"),        QStringLiteral("https"),
                                        QStringLiteral("mailto"),      QStringLiteral("file"),
                                        QStringLiteral("participant"), QStringLiteral("tavimo-test")};

UrlOpenings::UrlOpenings() {
    for (const QString& scheme : kSchemes) {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
}

UrlOpenings::~UrlOpenings() {
    for (const QString& scheme : kSchemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

void UrlOpenings::clear() {
    opened_.clear();
    emit changed();
}

void UrlOpenings::open(const QUrl& url) {
    opened_.append(url.toString());
    emit changed();
}
