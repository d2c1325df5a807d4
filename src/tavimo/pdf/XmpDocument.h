#pragma once

#include "tavimo/models/export/SnapshotMember.h"

#include <QByteArray>
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <vector>

class LayoutContext;
struct RoomSnapshot;
struct UserSnapshot;

// The PDF/A part that the export writes and declares.
inline constexpr int kPdfaPart = 3;

// The creating application as the document information and the XMP name it: the application's
// name and version ("0" without one).
QString XmpCreatorTool();
// The PDF writer's name for itself in the document information.
QString XmpProducer();

// The document-level XMP packet of an exported room: who exported it, which room, its
// members, the time span of the messages, the format, the access-rights marking and the PDF/A
// identification. Any thread; it reads only the snapshots and the context.
QByteArray BuildXmpMetadata(const RoomSnapshot& room, const LayoutContext& context, const UserSnapshot& user);

// The packet under construction: the opening packet instruction, the x:xmpmeta wrapper with
// rdf:RDF and its one rdf:Description, to which the builder appends the metadata.
class XmpDocument {
public:
    XmpDocument();

    void setDescriptionAttributes(const LayoutContext& context, const QString& roomId, const QString& instanceId);
    void addContributors(const std::vector<SnapshotMember>& members);
    void addCreator(const UserSnapshot& user);
    void addDates(const LayoutContext& context);
    void addType();
    void addText(const QString& name, const QString& text);
    void addLanguageAlternative(const QString& name, const QString& text);
    // A second rdf:Description that describes the properties outside PDF/A's own schemas.
    void addExtensionSchemas();
    // Closes the packet and serialises it, indented by 4 and without an XML declaration.
    QByteArray finish();

private:
    QDomElement participantItem(const SnapshotMember& member);
    QDomElement languageAlternative(const QString& name, const QString& text);
    QDomElement textElement(const QString& name, const QString& text);
    QDomElement container(const QString& name, const QString& kind);
    // A new structured item of the list.
    QDomElement resource(QDomElement list);

    QDomDocument document;
    QDomElement rdf;
    QDomElement description;
};
