/*
 * Builds the XMP metadata packet of an exported PDF as a DOM tree and serializes it. The
 * constructor sets up the packet's opening, the wrapper and one main description; the add methods
 * hang their properties below that description, except for the extension schemas, which get a
 * description of their own. BuildXmpMetadata runs the whole sequence, and finish() has to come
 * last because it appends the closing instruction. The document, rdf and description handles all
 * refer to the same tree, so an element appended through one is part of the final output.
 */
#include "tavimo/pdf/XmpDocument.h"

#include "tavimo/models/export/RoomSnapshot.h"
#include "tavimo/models/export/UserSnapshot.h"
#include "tavimo/pdf/LayoutContext.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QCoreApplication>
#include <QUuid>
#include <algorithm>

namespace {

const QString kRdfNamespace = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

struct Namespace {
    const char* attribute;
    const char* uri;
};

// Written as ordinary attributes, since the properties are created with their prefix as part of a
// plain name. A property with a new prefix needs an entry here, or the packet is not well-formed
// with respect to namespaces.
const Namespace kDescriptionNamespaces[] = {
    {"xmlns:xmp", "http://ns.adobe.com/xap/1.0/"},
    {"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
    {"xmlns:dcterms", "http://purl.org/dc/terms/"},
    {"xmlns:xapMM", "http://ns.adobe.com/xap/1.0/mm/"},
    {"xmlns:pdfaid", "http://www.aiim.org/pdfa/ns/id/"},
    {"xmlns:pdf", "http://ns.adobe.com/pdf/1.3/"},
};

// PDF/A validators accept only the properties of schemas they know or that the packet
// describes: the DCMI terms' accessRights is described here.
const Namespace kExtensionNamespaces[] = {
    {"xmlns:pdfaExtension", "http://www.aiim.org/pdfa/ns/extension/"},
    {"xmlns:pdfaSchema", "http://www.aiim.org/pdfa/ns/schema#"},
    {"xmlns:pdfaProperty", "http://www.aiim.org/pdfa/ns/property#"},
};

QString isoText(const QDateTime& time) {
    return desktophelpers::FormatIsoDateTime(time);
}

} // namespace

QString XmpCreatorTool() {
    const QString version = QCoreApplication::applicationVersion();
    // Without an application version the text still keeps its form and ends in "Version 0".
    return QCoreApplication::applicationName() + QStringLiteral(" Version ") +
           (version.isEmpty() ? QStringLiteral("0") : version);
}

QString XmpProducer() {
    // qVersion() names the Qt library loaded at run time, which may differ from the one compiled
    // against.
    return QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
}

XmpDocument::XmpDocument() {
    // The byte order mark in the begin attribute lets a reader that scans the raw file recognize
    // the packet's encoding.
    document.appendChild(document.createProcessingInstruction(
        QStringLiteral("xpacket"), QStringLiteral("begin=\"%1\" id=\"W5M0MpCehiHzreSzNTczkc9d\"").arg(QChar(0xFEFF))));
    // PDF/A validators read XMP only inside the standard wrapper element.
    QDomElement meta = document.createElementNS(QStringLiteral("adobe:ns:meta/"), QStringLiteral("x:xmpmeta"));
    document.appendChild(meta);
    // Created with its namespace, so Qt writes the declaration of the rdf prefix here; the plain
    // rdf elements further down depend on it.
    rdf = document.createElementNS(kRdfNamespace, QStringLiteral("rdf:RDF"));
    meta.appendChild(rdf);
    description = document.createElement(QStringLiteral("rdf:Description"));
    description.setAttribute(QStringLiteral("rdf:about"), QString());
    for (const Namespace& space : kDescriptionNamespaces) {
        description.setAttribute(QString::fromLatin1(space.attribute), QString::fromLatin1(space.uri));
    }
    rdf.appendChild(description);
}

void XmpDocument::setDescriptionAttributes(const LayoutContext& context, const QString& roomId,
                                           const QString& instanceId) {
    // The document is made once, at the export time: it was never changed after.
    description.setAttribute(QStringLiteral("xmp:ModifyDate"), isoText(context.exportTime));
    description.setAttribute(QStringLiteral("xmp:CreateDate"), isoText(context.exportTime));
    description.setAttribute(QStringLiteral("xmp:CreatorTool"), XmpCreatorTool());
    description.setAttribute(QStringLiteral("pdf:Producer"), XmpProducer());
    // The document ID comes from the room, so repeated exports of one room share it, while the
    // instance ID tells the single exports apart.
    description.setAttribute(QStringLiteral("xapMM:DocumentID"), QStringLiteral("guid:") + roomId);
    description.setAttribute(QStringLiteral("xapMM:InstanceID"), QStringLiteral("guid:") + instanceId);
    // Part and conformance together claim a PDF/A level, so they have to match what the PDF writer
    // really produces.
    description.setAttribute(QStringLiteral("pdfaid:part"), QString::number(kPdfaPart));
    description.setAttribute(QStringLiteral("pdfaid:conformance"), QStringLiteral("B"));
}

// Adds the named property to the description and returns the list inside it, not the property
// itself. The list is already in the tree, so callers only append their items. A second call with
// the same name would add a second property.
QDomElement XmpDocument::container(const QString& name, const QString& kind) {
    QDomElement outer = document.createElement(name);
    description.appendChild(outer);
    return outer.appendChild(document.createElement(kind)).toElement();
}

void XmpDocument::addContributors(const std::vector<SnapshotMember>& members) {
    // A bag carries no order, unlike the sequences used for the creator and the dates. Without
    // members it is written empty.
    QDomElement bag = container(QStringLiteral("dc:contributor"), QStringLiteral("rdf:Bag"));
    for (const SnapshotMember& member : members) {
        bag.appendChild(participantItem(member));
    }
}

void XmpDocument::addCreator(const UserSnapshot& user) {
    QDomElement sequence = container(QStringLiteral("dc:creator"), QStringLiteral("rdf:Seq"));
    // The position tells the items apart: the person comes first, the department second and the
    // company third. Empty texts get an item as well, so the positions do not shift.
    sequence.appendChild(participantItem(user.member));
    sequence.appendChild(textElement(QStringLiteral("rdf:li"), user.department));
    sequence.appendChild(textElement(QStringLiteral("rdf:li"), user.company));
}

void XmpDocument::addDates(const LayoutContext& context) {
    QDomElement sequence = container(QStringLiteral("dc:date"), QStringLiteral("rdf:Seq"));
    // The span of the messages from the oldest to the newest, in whichever order they came.
    const auto [oldest, newest] = std::minmax(context.fromTime, context.toTime);
    // The first pair is spelled out to fix the list's element type, which the second one in bare
    // braces then takes on.
    for (const auto& [time, event] : {std::pair{oldest, "start"}, {newest, "end"}}) {
        QDomElement item = textElement(QStringLiteral("rdf:li"), isoText(time));
        item.setAttribute(QStringLiteral("event"), QString::fromLatin1(event));
        sequence.appendChild(item);
    }
}

void XmpDocument::addType() {
    container(QStringLiteral("dc:type"), QStringLiteral("rdf:Bag"))
        .appendChild(textElement(QStringLiteral("rdf:li"), QStringLiteral("Text")));
}

void XmpDocument::addText(const QString& name, const QString& text) {
    description.appendChild(textElement(name, text));
}

// For properties whose value is a list of language variants, such as titles and rights; addText is
// for those with a plain value.
void XmpDocument::addLanguageAlternative(const QString& name, const QString& text) {
    description.appendChild(languageAlternative(name, text));
}

void XmpDocument::addExtensionSchemas() {
    QDomElement schemas = document.createElement(QStringLiteral("rdf:Description"));
    schemas.setAttribute(QStringLiteral("rdf:about"), QString());
    for (const Namespace& space : kExtensionNamespaces) {
        schemas.setAttribute(QString::fromLatin1(space.attribute), QString::fromLatin1(space.uri));
    }
    rdf.appendChild(schemas);
    // appendChild returns the node just added, so the chain steps down from the description to the
    // property and its bag, and resource() puts the item into that bag.
    QDomElement schema = resource(schemas.appendChild(document.createElement(QStringLiteral("pdfaExtension:schemas")))
                                      .appendChild(document.createElement(QStringLiteral("rdf:Bag")))
                                      .toElement());
    schema.appendChild(textElement(QStringLiteral("pdfaSchema:schema"), QStringLiteral("DCMI Metadata Terms")));
    // Prefix and URI must equal the dcterms entry in kDescriptionNamespaces, or the schema would
    // describe a different property than the one the packet uses.
    schema.appendChild(textElement(QStringLiteral("pdfaSchema:namespaceURI"), QStringLiteral("http://purl.org/dc/terms/")));
    schema.appendChild(textElement(QStringLiteral("pdfaSchema:prefix"), QStringLiteral("dcterms")));
    QDomElement property = resource(schema.appendChild(document.createElement(QStringLiteral("pdfaSchema:property")))
                                        .appendChild(document.createElement(QStringLiteral("rdf:Seq")))
                                        .toElement());
    property.appendChild(textElement(QStringLiteral("pdfaProperty:name"), QStringLiteral("accessRights")));
    // Has to fit the way the value is written: BuildXmpMetadata adds dcterms:accessRights with
    // addLanguageAlternative.
    property.appendChild(textElement(QStringLiteral("pdfaProperty:valueType"), QStringLiteral("Lang Alt")));
    property.appendChild(textElement(QStringLiteral("pdfaProperty:category"), QStringLiteral("external")));
    property.appendChild(textElement(QStringLiteral("pdfaProperty:description"),
                                     QStringLiteral("Who may access the document")));
}

QDomElement XmpDocument::resource(QDomElement list) {
    QDomElement item = document.createElement(QStringLiteral("rdf:li"));
    // With this parse type the item can hold properties directly, without a nested description
    // element around them.
    item.setAttribute(QStringLiteral("rdf:parseType"), QStringLiteral("Resource"));
    list.appendChild(item);
    return item;
}

// Call once, after all additions: each call appends another closing instruction. The "r" marks the
// packet as read-only, so tools should not edit it in place. The bytes are UTF-8, indented by four
// spaces.
QByteArray XmpDocument::finish() {
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("end=\"r\"")));
    return document.toByteArray(4);
}

QDomElement XmpDocument::participantItem(const SnapshotMember& member) {
    // Both values go into one arg() call, which replaces the markers in a single pass; with
    // chained calls, a name containing %2 would be changed by the second one.
    return textElement(QStringLiteral("rdf:li"), QStringLiteral("%1 (%2)").arg(member.name, member.id));
}

QDomElement XmpDocument::languageAlternative(const QString& name, const QString& text) {
    QDomElement outer = document.createElement(name);
    QDomElement item = textElement(QStringLiteral("rdf:li"), text);
    // x-default marks the variant to use when no language matches; it is the only one written.
    item.setAttribute(QStringLiteral("xml:lang"), QStringLiteral("x-default"));
    // The item goes into the alternative, but the outer element is returned, still without a
    // parent; the caller has to append it.
    outer.appendChild(document.createElement(QStringLiteral("rdf:Alt"))).appendChild(item);
    return outer;
}

QDomElement XmpDocument::textElement(const QString& name, const QString& text) {
    QDomElement element = document.createElement(name);
    // As a text node the content is escaped on output, so names and subjects may hold characters
    // such as & without breaking the XML.
    element.appendChild(document.createTextNode(text));
    return element;
}

QByteArray BuildXmpMetadata(const RoomSnapshot& room, const LayoutContext& context, const UserSnapshot& user) {
    XmpDocument xmp;
    // A new UUID is drawn on each call, so two packets for the same export differ in their
    // instance ID.
    xmp.setDescriptionAttributes(context, room.roomId, QUuid::createUuid().toString(QUuid::WithoutBraces));
    xmp.addContributors(room.memberEntries);
    xmp.addCreator(user);
    // Reads the times that CollectStatistics stores in the context, so the statistics must be
    // collected before the metadata is built.
    xmp.addDates(context);
    xmp.addText(QStringLiteral("dc:format"), QStringLiteral("application/pdf"));
    xmp.addText(QStringLiteral("dc:identifier"), room.roomId + u'-' + user.contactId);
    xmp.addLanguageAlternative(QStringLiteral("dc:rights"), context.accessRights());
    // This property is the reason for addExtensionSchemas below; dropping one of them calls for
    // dropping the other.
    xmp.addLanguageAlternative(QStringLiteral("dcterms:accessRights"), context.accessRights());
    xmp.addLanguageAlternative(QStringLiteral("dc:title"), room.subject);
    xmp.addType();
    xmp.addExtensionSchemas();
    return xmp.finish();
}
