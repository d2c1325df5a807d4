/*
 * Parses a link strictly as a URL and sorts it by scheme: one method takes mentions, another
 * allows or refuses what goes to the system.
 */
#include "tavimo/items/TextLinks.h"

#include <QStringList>

namespace {
const QString kParticipantScheme = QStringLiteral("participant");

bool mayBeOpened(const QUrl& url) {
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto")};
    // QUrl gives the scheme in lower case, so the spelling in the link does not matter.
    return schemes.contains(url.scheme());
}

bool isAbsolute(const QUrl& url) {
    return url.isValid() && !url.isRelative();
}
} // namespace

QString TextLinks::participantId(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    if (!isAbsolute(url) || url.scheme() != kParticipantScheme || url.userName().isEmpty() ||
        url.host().isEmpty()) {
        return {};
    }
    return url.userName() + QLatin1Char('@') + url.host();
}

QUrl TextLinks::externalUrl(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    if (isAbsolute(url)) {
        // A refused scheme ends here and never reaches the second attempt below.
        return mayBeOpened(url) ? url : QUrl();
    }
    const QUrl web(QStringLiteral("https://") + link, QUrl::StrictMode);
    // An empty link would leave only the scheme, which the host check refuses.
    return web.isValid() && !web.host().isEmpty() ? web : QUrl();
}

QString TextLinks::scheme(const QString& link) {
    return QUrl(link).scheme();
}
