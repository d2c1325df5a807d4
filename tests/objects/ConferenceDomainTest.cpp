/*
 * Checks, from one table of inputs, that a conference domain keeps its id as given and loses a
 * single leading lowercase "sip:" from its domain text and nothing else.
 */
#include "communication-sdk/ConferenceDomain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

TEST(ConferenceDomainTest, KeepsTheIdAndDropsOnlyALeadingSipScheme) {
    struct Case {
        std::string domain;
        std::string expected;
    };
    // The match is case sensitive, tied to the start and done once: "sip:sip:x" would give
    // "sip:x", and a bare "sip:" leaves an empty domain.
    const std::vector<Case> cases{
        {"sip:conference.example.com", "conference.example.com"},
        {"conference.example.com", "conference.example.com"},
        {"sip:", ""},
        {"", ""},
        {"sips:conference.example.com", "sips:conference.example.com"},
        {"SIP:conference.example.com", "SIP:conference.example.com"},
        {"conference.example.com/sip:x", "conference.example.com/sip:x"},
        {"sip:sip:conference.example.com", "sip:conference.example.com"},
    };
    for (const auto& [domain, expected] : cases) {
        const ConferenceDomain conferenceDomain("id-1", domain);
        EXPECT_EQ(conferenceDomain.getId(), "id-1");
        EXPECT_EQ(conferenceDomain.getDomain(), expected) << "domain '" << domain << "'";
    }
}

} // namespace
} // namespace vantorel
