#pragma once

// A keyed main database with a phone book in it, whose statements are traced, for the
// tests of the participant cache, the cached search and the phone book handler.

#include "PeopleDatabase.h"
#include "StatementTrace.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/PhonebookSortOrder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {

// The sort orders as the phone book tests name them.
constexpr auto kFirstName = PhonebookSortOrder::FirstName;
constexpr auto kLastName = PhonebookSortOrder::LastName;
constexpr auto kRelevance = PhonebookSortOrder::Relevance;

// The first base of the fixture, so that the trace is in place when the database opens.
struct TracedStatements {
    StatementTrace statements;
};

class PhonebookDatabase : protected TracedStatements, public PeopleDatabase {
protected:
    // A registered phone book user "<name>@example.org" of type 1 with one device that can
    // call and message, as most of the phone book is.
    void member(const std::string& name, const std::string& firstName, const std::string& lastName,
                const std::string& company = "", const std::string& department = "") {
        store({.id = name + "@example.org",
               .sipId = "sip:" + name + "@vrmq.example.org",
               .firstName = firstName,
               .lastName = lastName,
               .company = company,
               .department = department});
        device(name + "@example.org", {"VOIP", "MESSAGE"});
    }

    // The phone book selects run since the last clear.
    std::size_t phonebookSelects() const {
        const auto all = statements.statements();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const auto& statement) {
            return statement.sql.find("LEFT JOIN capabilities c ON c.deviceid = d.id") != std::string::npos;
        }));
    }

    static std::vector<std::string> ids(const std::vector<std::shared_ptr<Participant>>& participants) {
        std::vector<std::string> found;
        for (const auto& participant : participants) {
            found.push_back(participant ? participant->getId() : "(empty)");
        }
        return found;
    }
};

} // namespace vantorel::test
