/*
 * Tests the sorting of links found in shown text. One function returns the URL to open outside the
 * application, or an empty one if the link must not be opened; another returns the user and domain
 * of a mention link, or an empty string; a third returns just the scheme. All three take the link
 * as plain text and need no set-up, so tables of inputs and expected strings suffice.
 */
#include "tavimo/items/TextLinks.h"

#include "support/TestRegistry.h"

#include <QtTest>

// Which links of a shown text go to the system, and which person a mention link names.
class TextLinksTest : public QObject {
    Q_OBJECT

private slots:
    void externalUrl_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://example.org/a?b=c"
                               << "https://example.org/a?b=c";
        QTest::newRow("http") << "http://example.org"
                              << "http://example.org";
        // URL parsing puts the scheme in lower case, so the check does not depend on how it was
        // typed.
        QTest::newRow("scheme in capitals") << "HTTPS://example.org"
                                            << "https://example.org";
        QTest::newRow("mailto") << "mailto:someone@example.org"
                                << "mailto:someone@example.org";
        // Text without a scheme that begins with a host name is completed with https.
        QTest::newRow("bare host") << "www.example.org"
                                   << "https://www.example.org";
        QTest::newRow("bare host with path") << "example.org/page"
                                             << "https://example.org/page";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("file, host form") << "file://server/share"
                                         << "";
        QTest::newRow("custom scheme") << "tavimo-test://run?x=1"
                                       << "";
        QTest::newRow("script") << "javascript:alert(1)"
                                << "";
        // A dot is allowed in a scheme, so example.org is read as the scheme and 8080 as the path.
        // The link is refused rather than completed with https.
        QTest::newRow("host and port read as a scheme") << "example.org:8080"
                                                        << "";
        // Mentions are not for the system; participantId() handles them.
        QTest::newRow("participant") << "participant://user@example.org"
                                     << "";
        // A bare path has no scheme either, but must not be turned into a web address.
        QTest::newRow("no host") << "/etc/passwd"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void externalUrl() {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        // An empty QUrl gives an empty string, which is how the table writes a refused link.
        QCOMPARE(TextLinks::externalUrl(link).toString(), opened);
    }

    void participantId_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("id");
        QTest::newRow("mention") << "participant://anna.berg@example.org"
                                 << "anna.berg@example.org";
        // Just the domain is put in lower case. The user part keeps its capitals, so Anna and anna
        // stay different ids.
        QTest::newRow("domain in capitals") << "participant://Anna@Example.ORG"
                                            << "Anna@example.org";
        QTest::newRow("no user") << "participant://example.org"
                                 << "";
        // A user and a host are not enough; the scheme must be participant as well.
        QTest::newRow("web link") << "https://anna@example.org"
                                  << "";
        QTest::newRow("not a URL") << "participant"
                                   << "";
    }

    void participantId() {
        QFETCH(QString, link);
        QFETCH(QString, id);
        QCOMPARE(TextLinks::participantId(link), id);
    }

    // A log line can name the scheme of a link without giving away its path, here a file in
    // someone's home folder.
    void schemeForTheLog() {
        QCOMPARE(TextLinks::scheme(QStringLiteral("file:///home/user/secret.txt")), QStringLiteral("file"));
    }
};

TAVIMO_TEST_CLASS(TextLinksTest);

#include "TextLinksTest.moc"
