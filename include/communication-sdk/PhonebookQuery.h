#pragma once

#include "communication-sdk/Capability.h"
#include "communication-sdk/PhonebookSortOrder.h"

#include <string>
#include <vector>

namespace vantorel {

// The filter of a phone book query, built by the caller and only read by the SDK.
class PhonebookQuery {
public:
    // Asks for users that hold the capability (only MESSAGE selects something other than
    // the default, VOIP).
    void setCapability(Capability value) {
        capability = value;
        hasCapabilityFilter = true;
    }

    // Participant types (ParticipantType values) to list; empty lists every type.
    std::vector<int> types;
    // Lists users of this system that have not registered yet, too.
    bool includeUnregistered = false;
    // Empty: any company, any department.
    std::string company;
    std::string department;
    // Empty: no text search.
    std::string searchText;
    PhonebookSortOrder sortOrder = PhonebookSortOrder::LastName;
    bool hasCapabilityFilter = false;
    int capability = 0;
    // Bit i searches field i of a user's search index: 0 full name, 1 first name, 2 last
    // name, 3 department, 4 company, 5 title, 6 an empty field.
    int searchFieldMask = 126;
    bool caseSensitive = false;
};

} // namespace vantorel
