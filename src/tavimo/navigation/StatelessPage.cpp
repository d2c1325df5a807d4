/*
 * Looks up the caption and QML file of a page in a constant table, with the page's tag as the
 * index. The table's order must therefore follow the tag's values.
 */
#include "tavimo/navigation/StatelessPage.h"

#include <QCoreApplication>

#include <array>

namespace {

struct StatelessPageKind {
    const char* name;
    const char* qmlPath;
};

// By tag, Overview to NewCall. Pages that share a file tell themselves apart by their tag.
constexpr std::array<StatelessPageKind, 8> kKinds{{
    {QT_TRANSLATE_NOOP("StatelessPage", "Overview"), "qrc:/qml/pages/dashboard.qml"},
    {QT_TRANSLATE_NOOP("StatelessPage", "Contacts"), "qrc:/qml/pages/contacts.qml"},
    {QT_TRANSLATE_NOOP("StatelessPage", "Recents"), "qrc:/qml/pages/recents.qml"},
    {QT_TRANSLATE_NOOP("StatelessPage", "Favorites"), "qrc:/qml/pages/favorites.qml"},
    {QT_TRANSLATE_NOOP("StatelessPage", "Conferences"), "qrc:/qml/pages/favorites.qml"},
    {QT_TRANSLATE_NOOP("StatelessPage", "Attachment browser"), "qrc:/qml/pages/attachment-browser.qml"},
    {QT_TRANSLATE_NOOP("StatelessPage", "Create new message"), "qrc:/qml/pages/create-message.qml"},
    {QT_TRANSLATE_NOOP("StatelessPage", "Create new call"), "qrc:/qml/pages/create-message.qml"},
}};

const StatelessPageKind* kindOf(PageTag::PageTags tag) {
    // A negative tag would turn into a huge index here, so the one comparison below covers both
    // ends: with 8 entries, 7 is the last index that gives an entry.
    const auto index = static_cast<std::size_t>(tag);
    return index < kKinds.size() ? &kKinds[index] : nullptr;
}

} // namespace

StatelessPage::StatelessPage(PageTag::PageTags pageTag, QObject* parent)
    : GuiPage(PageType::StatelessPage, pageTag, parent) {}

QString StatelessPage::friendlyName() const {
    const StatelessPageKind* kind = kindOf(pageTag());
    // The table holds the untranslated text, translated anew on each call. The context must be the
    // one used in the table, or no translation is found.
    return kind ? QCoreApplication::translate("StatelessPage", kind->name) : QString();
}

QString StatelessPage::qmlPath() const {
    const StatelessPageKind* kind = kindOf(pageTag());
    return kind ? QString::fromLatin1(kind->qmlPath) : QString();
}
