/*
 * Pins down the message classes without any thread running: the catalogue that maps ids to names,
 * the identity a request gets when it is created, and what an event takes over from the request it
 * answers. A response built from a request shares its type, id and callbacks, while one built from
 * a type alone starts with a fresh id and no callbacks. Small concrete subclasses supply the name
 * that the base classes leave open.
 */
#include "communication-sdk/CommonHeaderType.h"
#include "communication-sdk/Event.h"
#include "communication-sdk/Request.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace vantorel {
namespace {

// The base classes leave the name to concrete messages; these stand for them.
class TestResponse : public Event {
public:
    using Event::Event;
    std::string getName() const override { return "TestResponse"; }
};

// Adds nothing but the name, so the test that uses it sees exactly the values a
// default-constructed header starts with.
class DefaultHeader : public CommonHeader {
public:
    std::string getName() const override { return "DefaultHeader"; }
};

struct TypeNameCase {
    int32_t id;
    // Expected text; it is compared by content with EXPECT_STREQ, since two equal literals need
    // not share an address.
    const char* name;
};

// Names the generated test cases after the id.
void PrintTo(const TypeNameCase& typeNameCase, std::ostream* out) {
    *out << typeNameCase.id;
}

class CommonHeaderTypeNames : public testing::TestWithParam<TypeNameCase> {};

TEST_P(CommonHeaderTypeNames, MapIdToCatalogueName) {
    EXPECT_STREQ(commonHeaderTypeToString(GetParam().id), GetParam().name);
}

// Ids 143 and 144 sit on either side of the catalogue's end, and -1 and the two int32_t limits
// cover input far outside it. Such ids must give the fallback text rather than an out-of-range
// read.
INSTANTIATE_TEST_SUITE_P(Catalogue, CommonHeaderTypeNames,
                         testing::Values(TypeNameCase{0, "ILLEGAL_MESSAGE"}, TypeNameCase{1, "SETUP_CORE"},
                                         TypeNameCase{29, "GET_ROOM_LIST"}, TypeNameCase{98, "ROOM_LIST_UPDATED"},
                                         TypeNameCase{121, "START_DATABASE_EXPORT"},
                                         TypeNameCase{131, "ENTER_DEEP_SLEEP"},
                                         TypeNameCase{143, "DELETE_ATTACHMENT_FILE"},
                                         TypeNameCase{144, "Unknown name"}, TypeNameCase{-1, "Unknown name"},
                                         TypeNameCase{INT32_MIN, "Unknown name"},
                                         TypeNameCase{INT32_MAX, "Unknown name"}));

TEST(CommonHeaderTypeCatalogue, EveryIdHasItsOwnName) {
    std::set<std::string> names;
    for (int32_t id = 0; id < commonHeaderTypeCount; ++id) {
        names.insert(commonHeaderTypeToString(id));
    }
    // A set drops duplicates, so its size matches the count only if no two ids share a name. One
    // id with the fallback name would still pass here, which is why the next check looks for that
    // name separately.
    EXPECT_EQ(names.size(), static_cast<size_t>(commonHeaderTypeCount));
    EXPECT_EQ(names.count("Unknown name"), 0u);
}

TEST(CommonHeaderTypeCatalogue, EnumeratorsCarryTheirIds) {
    EXPECT_EQ(static_cast<int32_t>(CommonHeaderType::ROOM_LIST_UPDATED), 98);
    EXPECT_EQ(static_cast<int32_t>(CommonHeaderType::ADD_ON), 134);
    // Ties the last enumerator to the count: 143 is 144 - 1. An enumerator added after it must
    // raise the count too, or the loop over all ids would miss it.
    EXPECT_EQ(static_cast<int32_t>(CommonHeaderType::DELETE_ATTACHMENT_FILE), commonHeaderTypeCount - 1);
}

TEST(CommonHeader, DefaultHeaderNamesNoMessage) {
    DefaultHeader header;
    EXPECT_EQ(header.getType(), CommonHeaderType::ILLEGAL_MESSAGE);
    EXPECT_TRUE(header.getRequestId().empty());
    EXPECT_FALSE(header.getCallback());
    EXPECT_FALSE(header.getFilterCallback());
}

TEST(Request, DefaultNameIsTheTypeName) {
    auto request = std::make_shared<Request>(CommonHeaderType::START_DATABASE_EXPORT);
    EXPECT_EQ(request->getName(), "Request: START_DATABASE_EXPORT");
    EXPECT_STREQ(request->getTypeName(), "START_DATABASE_EXPORT");
}

TEST(Request, GetsAFreshVersion4RequestIdAndNoCallback) {
    auto first = std::make_shared<Request>(CommonHeaderType::GET_ROOM_LIST);
    auto second = std::make_shared<Request>(CommonHeaderType::GET_ROOM_LIST);
    const std::string id = first->getRequestId();
    ASSERT_EQ(id.size(), 36u);
    // The text form of a UUID has groups of 8, 4, 4, 4 and 12 digits joined by hyphens, 36
    // characters in all. The third group starts at index 8 + 1 + 4 + 1 = 14 with the version
    // digit, and the fourth at 19 with the variant digit, which is 8, 9, a or b. The size is
    // asserted first so that both indexes exist.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_NE(first->getRequestId(), second->getRequestId());
    EXPECT_FALSE(first->getCallback());
    EXPECT_FALSE(first->getFilterCallback());
}

TEST(Request, SentTimeIsZeroUntilPosted) {
    auto request = std::make_shared<Request>(CommonHeaderType::POLL);
    EXPECT_EQ(request->getSentTime(), Request::SentTime{});
    // The two clock readings bracket markSent, so the test needs no tolerance for slow machines.
    const auto before = Request::SentTime::clock::now();
    request->markSent();
    EXPECT_GE(request->getSentTime(), before);
    EXPECT_LE(request->getSentTime(), Request::SentTime::clock::now());
}

TEST(Event, ResponseTakesOverTheRequestsHeader) {
    auto request = std::make_shared<Request>(CommonHeaderType::GET_ROOM_LIST);
    EventPtr answered;
    request->setCallback([&answered](EventPtr event) { answered = std::move(event); });
    // Returns false so that the check on the response can tell this filter from one that accepts
    // everything.
    request->setFilterCallback([](EventPtr) { return false; });

    auto response = std::make_shared<TestResponse>(request);
    EXPECT_EQ(response->getType(), CommonHeaderType::GET_ROOM_LIST);
    EXPECT_EQ(response->getRequestId(), request->getRequestId());
    // These are assertions because calling an empty std::function below would throw.
    ASSERT_TRUE(response->getCallback());
    ASSERT_TRUE(response->getFilterCallback());
    EXPECT_FALSE(response->getFilterCallback()(response));

    // The callback receives the response itself, and the captured pointer shows that the very same
    // object arrived.
    response->getCallback()(response);
    EXPECT_EQ(answered, response);
}

TEST(Event, ResponseToARequestWithoutCallbackHasNone) {
    auto request = std::make_shared<Request>(CommonHeaderType::GET_FAVORITES);
    auto response = std::make_shared<TestResponse>(request);
    EXPECT_FALSE(response->getCallback());
    EXPECT_FALSE(response->getFilterCallback());
}

TEST(Event, ChangingTheResponseLeavesTheRequestAlone) {
    auto request = std::make_shared<Request>(CommonHeaderType::GET_FAVORITES);
    request->setCallback([](EventPtr) {});
    auto response = std::make_shared<TestResponse>(request);
    // Clearing one callback and adding another on the response shows that it holds its own copies:
    // the request keeps the callback it had and gains no filter.
    response->setCallback(nullptr);
    response->setFilterCallback([](EventPtr) { return true; });
    EXPECT_TRUE(request->getCallback());
    EXPECT_FALSE(request->getFilterCallback());
}

TEST(Event, ResponseKeepsNoReferenceToItsRequest) {
    auto request = std::make_shared<Request>(CommonHeaderType::GET_TEAMS);
    std::weak_ptr<Request> watch = request;
    auto response = std::make_shared<TestResponse>(request);
    // Drops the only strong pointer the test holds. The weak pointer can expire only if the
    // response did not keep another one.
    request.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(response->shared_from_this(), response);
}

TEST(Event, NotificationHasAFreshIdAndNoCallbacks) {
    auto request = std::make_shared<Request>(CommonHeaderType::ROOM_LIST_UPDATED);
    auto notification = std::make_shared<TestResponse>(CommonHeaderType::ROOM_LIST_UPDATED);
    EXPECT_EQ(notification->getType(), CommonHeaderType::ROOM_LIST_UPDATED);
    EXPECT_EQ(notification->getRequestId().size(), 36u);
    // Equal types must not lead to equal ids, or a notification could be mistaken for the answer
    // to a request.
    EXPECT_NE(notification->getRequestId(), request->getRequestId());
    EXPECT_FALSE(notification->getCallback());
    EXPECT_FALSE(notification->getFilterCallback());
}

} // namespace
} // namespace vantorel
