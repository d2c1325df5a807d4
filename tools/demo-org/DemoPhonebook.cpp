#include "DemoPhonebook.h"

#include "DataImageBuilder.h"

#include <array>
#include <cctype>

namespace demoorg {

namespace {

constexpr std::array kCompanies{"Northwind Trading", "Bluefield Labs", "Harbour Logistics"};
constexpr std::array kDepartments{"Sales", "Engineering"};
constexpr std::array kTeams{"Launch", "Support", "Planning", "Quality"};
constexpr std::array kFirstNames{"Ada", "Ben", "Clara", "David", "Eva", "Finn", "Greta", "Hugo", "Ines",
                                 "Jonas", "Karla", "Liam", "Mara", "Noah", "Olga", "Paul", "Quinn", "Rosa"};
constexpr std::array kLastNames{"Berg", "Chen", "Dorsey", "Elling", "Ferraz", "Gruber", "Holm", "Ivers",
                                "Jansen", "Kowal", "Lund", "Moreau"};
constexpr int kPeoplePerDepartment = 6;

dataimages::Person person(const std::string& domain, const std::string& id, const std::string& first,
                          const std::string& last, const std::string& company, const std::string& department) {
    // The account's own user is found by its user id "<user>@<domain>", which also names its
    // display name; the SIP address is at the registrar's host "vrmq.<domain>".
    dataimages::Person entry;
    entry.id = id + "@" + domain;
    entry.firstName = first;
    entry.lastName = last;
    entry.sipUri = "sip:" + id + "@vrmq." + domain;
    entry.serverUserId = id;
    entry.company = company;
    entry.department = department;
    return entry;
}

// The phone book's type of a conference's entry, beside the people's 1.
constexpr int kConferenceEndpoint = 2;

} // namespace

std::vector<unsigned char> phonebook(const std::string& domain, const std::vector<std::string>& users,
                                     std::int64_t timestamp) {
    dataimages::DataImageBuilder builder;
    builder.phonebook({2, 3}, domain, timestamp);
    std::vector<dataimages::Person> people;
    for (const std::string& user : users) {
        std::string first = user;
        first[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(first[0])));
        people.push_back(person(domain, user, first, "Demo", kCompanies[0], kDepartments[0]));
    }
    std::size_t n = 0;
    for (const char* company : kCompanies) {
        for (const char* department : kDepartments) {
            for (int i = 0; i < kPeoplePerDepartment; ++i, ++n) {
                people.push_back(person(domain, "person-" + std::to_string(n), kFirstNames[n % kFirstNames.size()],
                                        kLastNames[(n * 5) % kLastNames.size()], company, department));
            }
        }
    }
    // A conference domain, with one of its conferences in the phone book: the conferences
    // list shows both. The phone book lists only entries with a device that takes calls, so
    // the conference has one.
    const std::string conferenceDomain = "conference." + domain;
    builder.conferenceDomain("conference-domain-1", conferenceDomain);
    dataimages::Person standup = person(domain, "standup", "Standup", "Conference", "", "");
    standup.sipUri = "sip:standup@" + conferenceDomain;
    standup.contactType = kConferenceEndpoint;
    builder.person(standup);
    std::int64_t deviceId = 0;
    builder.device(++deviceId, standup.id);
    builder.capability(deviceId, "VOIP");
    for (std::size_t t = 0; t < kTeams.size(); ++t) {
        builder.list({"team-" + std::to_string(t), "team", kTeams[t]});
    }
    for (std::size_t i = 0; i < people.size(); ++i) {
        builder.person(people[i]);
        builder.listMember(people[i].id, "team-" + std::to_string(i % kTeams.size()));
        builder.device(++deviceId, people[i].id);
        for (const char* flag : {"VOIP", "MESSAGE", "DELETEMESSAGES", "EDITMESSAGES"}) {
            builder.capability(deviceId, flag);
        }
    }
    return builder.bytes();
}

} // namespace demoorg
