/*
 * Merges persons and conference domains into one sequence of variants and hands it to refresh with
 * three functions: one gives an entry's key, one makes its item, one updates an existing item.
 * Each function visits the variant, so both kinds share a single refresh pass. New items are
 * children of this list.
 */
#include "tavimo/models/contacts/BaseContactList.h"

#include "communication-sdk/ConferenceDomain.h"
#include "communication-sdk/Participant.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/DomainContact.h"

#include <iterator>
#include <utility>

namespace {

using Person = std::shared_ptr<vantorel::Participant>;
using Domain = std::shared_ptr<vantorel::ConferenceDomain>;

// Visits an entry with one function per alternative.
template <class... Functions> struct Overloaded : Functions... { using Functions::operator()...; };
// Lets the compiler deduce the lambda types from the braces at each use.
template <class... Functions> Overloaded(Functions...) -> Overloaded<Functions...>;

} // namespace

BaseContactList::BaseContactList(QObject* parent) : BaseList(parent) {}

BaseContactList::~BaseContactList() = default;

bool BaseContactList::setContacts(std::vector<std::shared_ptr<vantorel::Participant>> participants,
                                  std::vector<std::shared_ptr<vantorel::ConferenceDomain>> domains) {
    std::vector<Entry> entries;
    entries.reserve(participants.size() + domains.size());
    // Persons go in before domains, and moving the pointers avoids changing their reference
    // counts.
    std::move(participants.begin(), participants.end(), std::back_inserter(entries));
    std::move(domains.begin(), domains.end(), std::back_inserter(entries));
    return refresh(
        entries_, std::move(entries),
        [](const Entry& entry) {
            return std::visit(Overloaded{[](const Person& person) {
                                             // The second part of the key tells the kinds apart: a
                                             // person and a domain with the same id "42" get {42,
                                             // 0} and {42, 1}.
                                             return Key{person->getId(), 0};
                                         },
                                         [](const Domain& domain) {
                                             return Key{domain->getId(), 1};
                                         }},
                              entry);
        },
        [this](const Entry& entry) {
            return std::visit(
                Overloaded{
                    [this](const Person& person) -> BaseContact* { return new Contact(person, this); },
                    [this](const Domain& domain) -> BaseContact* { return new DomainContact(domain, this); }},
                entry);
        },
        [](BaseContact* item, const Entry& entry) {
            // The key's kind matched the entry's class.
            return std::visit(Overloaded{[item](const Person& person) {
                                             // This unchecked cast relies on the kind in the key:
                                             // a changed key that let kinds mix would make it
                                             // invalid.
                                             return static_cast<Contact*>(item)->updateParticipantPtr(person);
                                         },
                                         [item](const Domain& domain) {
                                             return static_cast<DomainContact*>(item)->update(domain);
                                         }},
                              entry);
        });
}
