#pragma once

#include "tavimo/models/contacts/BaseContact.h"

#include <QDebug>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <compare>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// The base of every directory list: entries ordered by id, announced change by change.
// A list is refreshed only from complete snapshots of SDK records: replaceItems updates
// the entries whose record stays, takes out those whose record went and puts in entries for
// new records at their place, one signal pair per row. A list does not own its entries and
// never deletes one it takes out.
class BaseList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qsizetype size READ size CONSTANT)
    Q_PROPERTY(QList<BaseContact*> items READ items CONSTANT)
public:
    explicit BaseList(QObject* parent = nullptr);

    qsizetype size() const { return items_.size(); }
    QList<BaseContact*> items() const { return items_; }
    // The position of the entry with exactly this id, or -1.
    qsizetype indexOfId(const QString& id) const;

signals:
    void preItemAppended();
    void postItemAppended();
    void preItemInserted(int index);
    void postItemInserted();
    void preItemRemoved(int index);
    void postItemRemoved();
    void preItemsCleared();
    void postItemsCleared();
    void preItemsMoved(int from, int to);
    void postItemsMoved();
    void itemChanged(int index);
    void listUpdated();

protected:
    // The entry with exactly this id as the list's entry class, or null.
    template <class Item> Item* itemWithId(const QString& id) const {
        const qsizetype index = indexOfId(id);
        return index < 0 ? nullptr : static_cast<Item*>(items_.at(index));
    }

    // A record's key: the id of the entry made from it and the kind of that entry within the
    // list. Only the conference list holds two kinds whose ids share one space; there the
    // kind keeps a person and a conference domain of the same id apart.
    struct Key {
        std::string id;
        int kind = 0;
        // Ids compare as byte strings (std::string compares bytes as unsigned values).
        auto operator<=>(const Key&) const = default;
    };

    // The kind of key an entry answers to: conference domains are kind 1, all others 0.
    static int kindOf(const BaseContact* item);

    // Turns the stored snapshot into the incoming one (sorted in place by key; of records
    // with the same key the first one given is kept) and reports whether anything changed:
    // first the updates of entries whose key stays, then the removals, then the insertions,
    // each in ascending key order. `keyOf` gives a record's Key, `create` makes the entry for
    // a new record (never null; its id is the record's key), `update` takes a newer record
    // into an entry and says whether it changed.
    template <class Record, class KeyOf, class Create, class Update>
    bool replaceItems(const std::vector<Record>& stored, std::vector<Record>& incoming, KeyOf keyOf,
                      Create create, Update update);
    // What every list's setter does: replaceItems, then the incoming snapshot becomes the
    // stored one, and listUpdated follows a change.
    template <class Record, class KeyOf, class Create, class Update>
    bool refresh(std::vector<Record>& stored, std::vector<Record> incoming, KeyOf keyOf, Create create,
                 Update update);

private:
    // Where an entry with this id and kind is or would go.
    qsizetype lowerBound(const QString& id, int kind) const;
    qsizetype indexOfKey(const Key& key) const;

    QList<BaseContact*> items_;
};

template <class Record, class KeyOf, class Create, class Update>
bool BaseList::replaceItems(const std::vector<Record>& stored, std::vector<Record>& incoming, KeyOf keyOf,
                            Create create, Update update) {
    const auto less = [&keyOf](const Record& a, const Record& b) { return keyOf(a) < keyOf(b); };
    const auto same = [&keyOf](const Record& a, const Record& b) { return keyOf(a) == keyOf(b); };
    // Two records of one key would make two entries of one id, which the order cannot hold.
    std::stable_sort(incoming.begin(), incoming.end(), less);
    incoming.erase(std::unique(incoming.begin(), incoming.end(), same), incoming.end());

    std::vector<Record> common;
    std::set_intersection(incoming.begin(), incoming.end(), stored.begin(), stored.end(),
                          std::back_inserter(common), less);
    std::vector<Record> gone;
    std::set_difference(stored.begin(), stored.end(), common.begin(), common.end(), std::back_inserter(gone),
                        less);
    std::vector<Record> added;
    std::set_difference(incoming.begin(), incoming.end(), common.begin(), common.end(),
                        std::back_inserter(added), less);

    bool changed = false;
    for (const Record& record : common) {
        const qsizetype index = indexOfKey(keyOf(record));
        if (index >= 0 && update(items_[index], record)) {
            emit itemChanged(int(index));
            changed = true;
        }
    }
    for (const Record& record : gone) {
        const Key key = keyOf(record);
        const qsizetype index = indexOfKey(key);
        if (index < 0) {
            qWarning() << "No list entry for the removed key" << QString::fromStdString(key.id);
            continue;
        }
        emit preItemRemoved(int(index));
        items_.removeAt(index);
        emit postItemRemoved();
        changed = true;
    }
    for (const Record& record : added) {
        const Key key = keyOf(record);
        const qsizetype index = lowerBound(QString::fromStdString(key.id), key.kind);
        emit preItemInserted(int(index));
        items_.insert(index, create(record));
        emit postItemInserted();
        changed = true;
    }
    return changed;
}

template <class Record, class KeyOf, class Create, class Update>
bool BaseList::refresh(std::vector<Record>& stored, std::vector<Record> incoming, KeyOf keyOf, Create create,
                       Update update) {
    const bool changed = replaceItems(stored, incoming, keyOf, create, update);
    stored = std::move(incoming);
    if (changed) {
        emit listUpdated();
    }
    return changed;
}
