// The XMP packet of an export: who exported which room and when, its members, the PDF/A part it
// declares, a document id per room and an instance id per export, inside the packet wrapper.

#include "PdfCanvas.h"
#include "support/TestRegistry.h"
#include "tavimo/models/export/RoomSnapshot.h"
#include "tavimo/models/export/UserSnapshot.h"
#include "tavimo/pdf/XmpDocument.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QtTest>

namespace {

// The subject holds an ampersand and angle brackets, so it only comes back intact if the packet
// escapes it. The members are sorted neither by name nor by id, so a sorted contributor list would
// not match.
RoomSnapshot plans() {
    RoomSnapshot room;
    room.roomId = QStringLiteral("room-7");
    room.subject = QStringLiteral("Plans & <more>");
    room.memberEntries = {{"Ann Lee", "ann@example.org"}, {"Ops", "team-1"}, {"Bob Stone", "bob@example.org"}};
    return room;
}

// The contact id and the member's id are the same address, so the expected creator and identifier
// texts do not show which of the two was read.
UserSnapshot mia(const QString& department = {}, const QString& company = {}) {
    UserSnapshot user;
    user.contactId = QStringLiteral("me@example.org");
    user.department = department;
    user.company = company;
    user.member = {QStringLiteral("Mia Meyer"), QStringLiteral("me@example.org")};
    return user;
}

// The packet read with its prefixes as written; it must also be well-formed with namespaces.
QDomElement description(const QByteArray& packet) {
    // This parse is only a check: an undeclared prefix makes it fail. The second parse leaves
    // namespaces alone, so xmlns declarations stay ordinary attributes, which the test of
    // xmlns:pdfaid reads.
    QDomDocument withNamespaces;
    if (!withNamespaces.setContent(packet, true)) {
        qWarning() << "not namespace-well-formed XML:" << packet;
        // A null element is harmless to the helpers below: items() then finds nothing and
        // attribute() gives "<missing>", so the caller's comparison fails instead of crashing.
        return {};
    }
    QDomDocument document;
    document.setContent(packet, false);
    return document.documentElement().firstChildElement("rdf:RDF").firstChildElement();
}

QStringList items(const QDomElement& parent, const QString& name) {
    QStringList texts;
    // The search goes to any depth, so the list items are found whatever container holds them. A
    // missing property gives an empty list, while a property with one blank item gives a list of
    // one empty string.
    const QDomNodeList list = parent.elementsByTagName(name).at(0).toElement().elementsByTagName("rdf:li");
    for (int index = 0; index < list.size(); ++index) {
        texts << list.at(index).toElement().text();
    }
    return texts;
}

QString attribute(const QDomElement& element, const char* name) {
    // The default keeps an absent attribute apart from an empty one: rdf:about is expected to be
    // present and empty.
    return element.attribute(QString::fromLatin1(name), QStringLiteral("<missing>"));
}

} // namespace

class XmpDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Name and version belong to the whole process, so they are kept here and put back in
        // cleanupTestCase(). The expected creator tool, "Tavimo Version 0", depends on the name
        // set here and on the version being empty.
        name_ = QCoreApplication::applicationName();
        version_ = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationName("Tavimo");
        QCoreApplication::setApplicationVersion(QString());
    }
    void cleanupTestCase() {
        QCoreApplication::setApplicationName(name_);
        QCoreApplication::setApplicationVersion(version_);
    }

    void thePacketIsWrappedAndStartsWithTheByteOrderMark() {
        PdfCanvas canvas;
        const QByteArray packet = BuildXmpMetadata(plans(), *canvas.context, mia());
        // The raw bytes are compared because the header is a processing instruction, which
        // description() does not look at. EF BB BF is the byte order mark U+FEFF in UTF-8.
        QVERIFY2(packet.startsWith("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"),
                 packet.left(60).constData());
        // Trimming allows white space after the trailer. The "r" marks the packet as read-only in
        // XMP.
        QVERIFY(packet.trimmed().endsWith("<?xpacket end=\"r\"?>"));
        // An XML declaration may stand only at the very start of a document, so one behind the
        // packet header would make the packet ill-formed.
        QVERIFY(!packet.contains("<?xml "));
        QVERIFY(packet.contains("\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n    <rdf:RDF")); // indented by 4
    }

    void descriptionNamesTheRoomTheExportAndThePdfaPart() {
        PdfCanvas canvas(FilteringAmount::NothingFiltered, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        // The range runs backwards from its names: toTime is the older end and fromTime the newer.
        // So 2 January comes out first as "start" and 1 March second as "end".
        canvas.context->toTime = QDateTime(QDate(2024, 1, 2), QTime(9, 0));
        canvas.context->fromTime = QDateTime(QDate(2024, 3, 1), QTime(18, 30));
        const QDomElement about = description(BuildXmpMetadata(plans(), *canvas.context, mia()));
        QCOMPARE(about.tagName(), QStringLiteral("rdf:Description"));
        QCOMPARE(attribute(about, "rdf:about"), QString());
        QCOMPARE(attribute(about, "xmp:ModifyDate"), QStringLiteral("2024-03-05T14:07:09+00:00"));
        QCOMPARE(attribute(about, "xmp:CreateDate"), QStringLiteral("2024-03-05T14:07:09+00:00"));
        QCOMPARE(attribute(about, "xmp:CreatorTool"), QStringLiteral("Tavimo Version 0"));
        QCOMPARE(attribute(about, "xapMM:DocumentID"), QStringLiteral("guid:room-7"));
        QCOMPARE(attribute(about, "pdfaid:part"), QStringLiteral("3"));
        QCOMPARE(attribute(about, "pdfaid:conformance"), QStringLiteral("B"));
        QCOMPARE(attribute(about, "xmlns:pdfaid"), QStringLiteral("http://www.aiim.org/pdfa/ns/id/"));
        QCOMPARE(items(about, "dc:date"),
                 (QStringList{"2024-01-02T09:00:00+00:00", "2024-03-01T18:30:00+00:00"}));
        // items() returns only texts, so the list is fetched again for the event attributes.
        const QDomNodeList dates = about.elementsByTagName("dc:date").at(0).toElement().elementsByTagName("rdf:li");
        QCOMPARE(dates.at(0).toElement().attribute("event"), QStringLiteral("start"));
        QCOMPARE(dates.at(1).toElement().attribute("event"), QStringLiteral("end"));
        QCOMPARE(about.firstChildElement("dc:format").text(), QStringLiteral("application/pdf"));
        // The room id and the user's id, joined by a hyphen.
        QCOMPARE(about.firstChildElement("dc:identifier").text(), QStringLiteral("room-7-me@example.org"));
        QCOMPARE(items(about, "dc:title"), QStringList{"Plans & <more>"});
        QCOMPARE(items(about, "dc:type"), QStringList{"Text"});
        // Only direct children are collected, so the comparison fixes their order and also fails
        // on an additional or missing property.
        QStringList order;
        for (QDomElement child = about.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            order << child.tagName();
        }
        QCOMPARE(order, (QStringList{"dc:contributor", "dc:creator", "dc:date", "dc:format", "dc:identifier",
                                     "dc:rights", "dcterms:accessRights", "dc:title", "dc:type"}));
    }

    // A team entry takes the same "name (id)" form as a person.
    void everyMemberEntryIsOneContributorInListOrder() {
        PdfCanvas canvas;
        const QDomElement about = description(BuildXmpMetadata(plans(), *canvas.context, mia()));
        QCOMPARE(items(about, "dc:contributor"),
                 (QStringList{"Ann Lee (ann@example.org)", "Ops (team-1)", "Bob Stone (bob@example.org)"}));
    }

    // The blank items hold the places: department is always second and company third, so a reader
    // can tell them apart by position.
    void theCreatorHasThreeItemsEvenWithoutDepartmentOrCompany() {
        PdfCanvas canvas;
        QCOMPARE(items(description(BuildXmpMetadata(plans(), *canvas.context, mia())), "dc:creator"),
                 (QStringList{"Mia Meyer (me@example.org)", "", ""}));
        QCOMPARE(items(description(BuildXmpMetadata(plans(), *canvas.context, mia("Sales", "Acme"))), "dc:creator"),
                 (QStringList{"Mia Meyer (me@example.org)", "Sales", "Acme"}));
    }

    void rightsAreLanguageAlternativesOfTheAccessRights() {
        PdfCanvas plain;
        const QDomElement none = description(BuildXmpMetadata(plans(), *plain.context, mia()));
        for (const char* name : {"dc:rights", "dcterms:accessRights"}) {
            QCOMPARE(items(none, name), QStringList{""});
            // Here the path is followed step by step, unlike in items(), so the container must
            // really be an rdf:Alt directly under the property.
            const QDomElement item = none.elementsByTagName(name).at(0).toElement().firstChildElement("rdf:Alt")
                                         .firstChildElement("rdf:li");
            QCOMPARE(attribute(item, "xml:lang"), QStringLiteral("x-default"));
        }
        // The settings are filled in before the canvas is built, because the canvas takes its own
        // copy and its context points to that one. A later change to this variable would not reach
        // the packet.
        LayoutConfiguration marked;
        marked.accessRights = QStringLiteral("Internal");
        PdfCanvas canvas(FilteringAmount::NothingFiltered, QDateTime::currentDateTime(), marked);
        const QDomElement about = description(BuildXmpMetadata(plans(), *canvas.context, mia()));
        QCOMPARE(items(about, "dc:rights"), QStringList{"Internal"});
        QCOMPARE(items(about, "dcterms:accessRights"), QStringList{"Internal"});
    }

    // Both packets come from the same room, user and context, with one export time. An instance id
    // computed from these alone would be equal in both, so the test asks for a fresh random one.
    void theDocumentIdStaysWhileTheInstanceIdIsNewForEachExport() {
        PdfCanvas canvas;
        const QDomElement first = description(BuildXmpMetadata(plans(), *canvas.context, mia()));
        const QDomElement second = description(BuildXmpMetadata(plans(), *canvas.context, mia()));
        QCOMPARE(attribute(first, "xapMM:DocumentID"), attribute(second, "xapMM:DocumentID"));
        const QString instance = attribute(first, "xapMM:InstanceID");
        QVERIFY(instance != attribute(second, "xapMM:InstanceID"));
        // The fixed 4 and the [89ab] are the version and variant digits of a random (version 4)
        // UUID. Upper-case digits or surrounding braces would not match.
        static const QRegularExpression uuid(
            "^guid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        QVERIFY2(uuid.match(instance).hasMatch(), qPrintable(instance));
    }

    void anExportWithoutMessagesHasEmptyDates() {
        PdfCanvas canvas;
        const QDomElement about = description(BuildXmpMetadata(plans(), *canvas.context, mia()));
        // The export time is the canvas's default and does not depend on messages, so this date is
        // still complete.
        QCOMPARE(attribute(about, "xmp:ModifyDate"), QStringLiteral("2024-03-05T14:07:09+00:00"));
        // Nothing sets toTime or fromTime here. Both items remain, each reduced to the bare offset
        // without a date before it.
        QCOMPARE(items(about, "dc:date"), (QStringList{"+00:00", "+00:00"}));
    }

private:
    QString name_;
    QString version_;
};

TAVIMO_TEST_CLASS(XmpDocumentTest);
#include "XmpDocumentTest.moc"
