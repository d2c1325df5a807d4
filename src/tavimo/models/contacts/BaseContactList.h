#pragma once

#include "tavimo/models/contacts/BaseList.h"

#include <memory>
#include <variant>
#include <vector>

namespace vantorel {
class ConferenceDomain;
class Participant;
} // namespace vantorel

// The conferences of the directory: conference-endpoint participants as Contacts and
// conference domains as DomainContacts, in one list by id. The list makes and owns its
// entries (not the contact cache's). A participant and a domain of the same id are two
// entries: each kind is matched only with its own kind.
class BaseContactList : public BaseList {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<BaseContact*> BaseContacts READ items CONSTANT)
public:
    using Entry =
        std::variant<std::shared_ptr<vantorel::Participant>, std::shared_ptr<vantorel::ConferenceDomain>>;

    explicit BaseContactList(QObject* parent = nullptr);
    ~BaseContactList() override;

    // Refreshes the list from the complete sets; true when anything changed.
    bool setContacts(std::vector<std::shared_ptr<vantorel::Participant>> participants,
                     std::vector<std::shared_ptr<vantorel::ConferenceDomain>> domains);

private:
    std::vector<Entry> entries_;
};
