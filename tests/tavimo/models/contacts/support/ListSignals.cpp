/*
 * Writes down the signals of a list as text in the order they arrive, so that a test can compare a
 * whole sequence at once. The connections use the recorder's own QObject as their context, so they
 * end with the recorder. Taking the texts starts a new recording.
 */
#include "ListSignals.h"

#include "tavimo/models/contacts/BaseList.h"

#include <utility>

namespace contactstest {

ListSignals::ListSignals(BaseList* list) {
    const auto note = [this](const QString& text) { seen_.append(text); };
    // Only the pointer to the name is kept, so it must be a string literal. Row 1 of itemChanged
    // becomes "itemChanged 1".
    const auto noteIndex = [note](const char* name) {
        return [note, name](int index) { note(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(index)); };
    };
    const auto noteBare = [note](const char* name) { return [note, name] { note(QLatin1String(name)); }; };
    QObject::connect(list, &BaseList::itemChanged, &context_, noteIndex("itemChanged"));
    QObject::connect(list, &BaseList::preItemRemoved, &context_, noteIndex("preItemRemoved"));
    QObject::connect(list, &BaseList::postItemRemoved, &context_, noteBare("postItemRemoved"));
    QObject::connect(list, &BaseList::preItemInserted, &context_, noteIndex("preItemInserted"));
    QObject::connect(list, &BaseList::postItemInserted, &context_, noteBare("postItemInserted"));
    QObject::connect(list, &BaseList::listUpdated, &context_, noteBare("listUpdated"));
    QObject::connect(list, &BaseList::preItemAppended, &context_, noteBare("preItemAppended"));
    QObject::connect(list, &BaseList::postItemAppended, &context_, noteBare("postItemAppended"));
    QObject::connect(list, &BaseList::preItemsCleared, &context_, noteBare("preItemsCleared"));
    QObject::connect(list, &BaseList::postItemsCleared, &context_, noteBare("postItemsCleared"));
    QObject::connect(list, &BaseList::postItemsMoved, &context_, noteBare("postItemsMoved"));
}

QStringList ListSignals::take() {
    // Hands out the texts and leaves an empty list in one step, so no signal is reported twice.
    return std::exchange(seen_, {});
}

} // namespace contactstest
