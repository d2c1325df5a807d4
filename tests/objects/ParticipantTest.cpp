// People as the SDK knows them: filling from stored rows, the look-up by user or SIP id with
// its failures, names and mention markup, capabilities and logo address read once from the
// database, uses, favourites, comparisons and the avatar colour.

#include "PeopleDatabase.h"

#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <thread>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// Levels as the log helper's level check takes them; they have to agree with the numbers the SDK
// logs with.
constexpr int kErrorLevel = 0;
constexpr int kWarningLevel = 1;

// Offers the ways to make a participant: looked up by user id, looked up by SIP id, filled from a
// given row, or plain without a database. All of them pass an empty engine pointer, so these tests
// cover what works with the database alone or with nothing.
class ParticipantTest : public PeopleDatabase {
protected:
    // The look-up runs inside the constructor, so the person must be stored first; an unknown id
    // throws.
    std::shared_ptr<Participant> byUserId(const std::string& userId) {
        return std::make_shared<Participant>(UserId, userId, db, std::weak_ptr<MessengerImpl>());
    }
    std::shared_ptr<Participant> bySipId(const std::string& sipId) {
        return std::make_shared<Participant>(SipId, sipId, db, std::weak_ptr<MessengerImpl>());
    }
    // Takes the row as given and looks nothing up, which lets tests use partial, altered or
    // unstored rows.
    std::shared_ptr<Participant> fromRow(const DatabaseResultRow& row) {
        return std::make_shared<Participant>(row, db, std::weak_ptr<MessengerImpl>());
    }
    // No database is passed, so whatever depends on stored rows stays empty for these people.
    static std::shared_ptr<Participant> unstored(const std::string& sipId, const std::string& firstName,
                                                 const std::string& lastName, ParticipantType type = TavimoUser) {
        return std::make_shared<Participant>(sipId, firstName, lastName, type, std::weak_ptr<MessengerImpl>());
    }
    // The address may contain ":userid", which is replaced by the participant's user id when the
    // logo address is asked for.
    void logoEndpoint(const std::string& url) {
        sql("INSERT INTO server_endpoints (domain, functionality, method, url) VALUES ('example.org', 'image', "
            "'GET', ?);",
            {url});
    }
};

TEST_F(ParticipantTest, LookUpByUserIdFillsEveryFieldFromTheStoredRow) {
    // Every text is different, so two columns read into each other's fields would be noticed.
    store({.id = "ann@example.org",
           .sipId = "sip:ann@example.org",
           .firstName = "Ann",
           .lastName = "Lee",
           .title = "Dr",
           .company = "Example Ltd",
           .department = "Research",
           .logoType = "png",
           .logoChecksum = "c0ffee",
           .type = 1});

    const auto ann = byUserId("ann@example.org");
    EXPECT_EQ(ann->getId(), "ann@example.org");
    EXPECT_EQ(ann->getBaseParticipantType(), BaseParticipantTypeParticipant);
    EXPECT_EQ(ann->getSipId(), "sip:ann@example.org");
    EXPECT_EQ(ann->getFirstName(), "Ann");
    EXPECT_EQ(ann->getLastName(), "Lee");
    EXPECT_EQ(ann->getTitle(), "Dr");
    EXPECT_EQ(ann->getCompany(), "Example Ltd");
    EXPECT_EQ(ann->getDepartment(), "Research");
    EXPECT_EQ(ann->getLogoType(), "png");
    EXPECT_EQ(ann->getLogoChecksum(), "c0ffee");
    EXPECT_EQ(ann->getType(), TavimoUser);
    // The record above sets neither flag, so both this and the phone book flag come from the
    // defaults of the store helper.
    EXPECT_TRUE(ann->isRegistered());
    EXPECT_TRUE(ann->isFromPhonebook());
    EXPECT_FALSE(ann->isMe());
    EXPECT_FALSE(ann->isDeleted());
    EXPECT_FALSE(ann->hasNoServerUserId());
    EXPECT_FALSE(ann->isTemporary());
    EXPECT_FALSE(ann->getMessengerImpl());
    // A complete row must be read without a single warning; a missing column would leave one.
    EXPECT_THAT(log.all(), IsEmpty());
}

TEST_F(ParticipantTest, FlagsHoldOnlyForTheValuesThatSetThem) {
    // The inputs are plain integers and not booleans, so values such as 2 and -1 can be stored and
    // their reading checked.
    struct Case {
        int registered;
        int fromPhonebook;
        int deleted;
        std::string serverUserId;
        bool isRegistered;
        bool isFromPhonebook;
        bool isDeleted;
        bool hasNoServerUserId;
    };
    const std::vector<Case> cases{
        {1, 1, 0, "srv", true, true, false, false},
        {0, 0, 1, "", false, false, true, true},
        // Only 1 sets registered and from phone book; any value but 0 marks deleted.
        {2, 2, 2, "x", false, false, true, false},
        {-1, -1, -1, "", false, false, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "p" + std::to_string(++n);
        store({.id = id,
               .sipId = "sip:" + id,
               .serverUserId = c.serverUserId,
               .registered = c.registered,
               .fromPhonebook = c.fromPhonebook,
               .deleted = c.deleted});
        const auto participant = byUserId(id);
        SCOPED_TRACE(id);
        EXPECT_EQ(participant->isRegistered(), c.isRegistered);
        EXPECT_EQ(participant->isFromPhonebook(), c.isFromPhonebook);
        EXPECT_EQ(participant->isDeleted(), c.isDeleted);
        EXPECT_EQ(participant->hasNoServerUserId(), c.hasNoServerUserId);
    }
}

TEST_F(ParticipantTest, OwnUserIsTheAccountsUserId) {
    ownUser("me@example.org");
    person("me", "My", "Self");
    person("other", "Ot", "Her");
    // Both people are stored in the same way; just the match with the account's user id set above
    // tells them apart.
    EXPECT_TRUE(byUserId("me@example.org")->isMe());
    EXPECT_FALSE(byUserId("other@example.org")->isMe());
}

TEST_F(ParticipantTest, RowWithoutSomeColumnsLeavesTheirFieldsEmptyOrZero) {
    // Built by hand because a row read from the database would bring all its columns along.
    DatabaseResultRow row;
    row.addText("id", "ann@example.org");
    row.addText("sipid", "sip:ann@example.org");
    row.addText("firstname", "Ann");

    const auto ann = fromRow(row);
    EXPECT_EQ(ann->getId(), "ann@example.org");
    EXPECT_EQ(ann->getSipId(), "sip:ann@example.org");
    EXPECT_EQ(ann->getFirstName(), "Ann");
    EXPECT_EQ(ann->getLastName(), "");
    // A missing number reads as 0, which means not deleted and type 0, while the missing server
    // user id reads as empty and so sets its flag.
    EXPECT_FALSE(ann->isDeleted());
    EXPECT_TRUE(ann->hasNoServerUserId());
    EXPECT_FALSE(ann->isRegistered());
    EXPECT_EQ(ann->getType(), 0);
    // Being temporary is a matter of the constructor used, not of how much the row holds.
    EXPECT_FALSE(ann->isTemporary());
    // A missing number column is reported as having the wrong type and is not an error, so loading
    // goes on.
    EXPECT_TRUE(log.mentionsAtLevel(kWarningLevel, "Value type is not INT for key: deleted"));
}

TEST_F(ParticipantTest, PlainConstructorMakesATemporaryPersonThatIsNotStored) {
    const auto phone = unstored("sip:desk@pbx.example.org", "Desk", "Phone", SipPhone);
    EXPECT_EQ(phone->getId(), "");
    EXPECT_EQ(phone->getSipId(), "sip:desk@pbx.example.org");
    EXPECT_EQ(phone->getFullName(false), "Desk Phone");
    EXPECT_EQ(phone->getType(), SipPhone);
    EXPECT_TRUE(phone->isTemporary());
    // People who were never stored count as deleted from the start, so this flag alone does not
    // show that a stored user was removed.
    EXPECT_TRUE(phone->isDeleted());
    EXPECT_TRUE(phone->hasNoServerUserId());
    EXPECT_FALSE(phone->isRegistered());
    EXPECT_FALSE(phone->isFromPhonebook());
    EXPECT_FALSE(phone->isMe());
    EXPECT_EQ(phone->getTitle(), "");
    EXPECT_EQ(phone->getLogoChecksum(), "");
    // Without a database only what needs none is known.
    EXPECT_THAT(phone->getCapabilities(), ElementsAre(Pair(VOIP, Any)));
    // The address is looked up in the database, so without one it is empty and nothing is thrown.
    EXPECT_EQ(phone->getLogoUrl(), "");
    EXPECT_FALSE(phone->isFavorite());
    // A phone's calling capability follows from its type, but an ordinary user's capabilities come
    // from stored devices, so here there are none.
    EXPECT_THAT(unstored("sip:x@example.org", "X", "Y")->getCapabilities(), IsEmpty());
}

TEST_F(ParticipantTest, LookUpsIgnoreCaseAndAddressDecorationButKeepTheStoredTexts) {
    // The capitals sit in different places in the two ids and in the look-ups below, so a
    // normalised text given back in place of the stored one would fail.
    store({.id = "Ann@Example.org", .sipId = "sip:Ann@example.org", .firstName = "Ann"});

    for (const auto& participant : {byUserId("ann@EXAMPLE.ORG"), bySipId("sip:ANN@example.org"),
                                    bySipId("\"Ann L\" <sip:ann@example.org;transport=tls>")}) {
        EXPECT_EQ(participant->getId(), "Ann@Example.org");
        EXPECT_EQ(participant->getSipId(), "sip:Ann@example.org");
        EXPECT_EQ(participant->getFirstName(), "Ann");
    }
}

TEST_F(ParticipantTest, FailedLookUpsLogAnErrorAndThrow) {
    // Ann is stored so that the cases using the wrong kind of id fail because of that kind and not
    // because she is missing.
    person("ann");
    struct Case {
        ParticipantIdType idType;
        std::string id;
        std::string error;
        std::string logLine;
    };
    // A SIP look-up can fail in two stages: a text that does not parse as a SIP address gives
    // "Invalid sipId" and logs the raw input, while a valid address without a user gives "Unknown
    // sipid". A user id has only the one failure.
    const std::vector<Case> cases{
        {SipId, "not an address", "Invalid sipId", "Sip before parser: not an address"},
        {SipId, "tel:+4930123", "Invalid sipId", "Sip before parser: tel:+4930123"},
        // The normalised address is the one looked up and logged.
        {SipId, "<sip:nobody@example.org;transport=tls>", "Unknown sipid",
         "Unknown user with sip id: sip:nobody@example.org"},
        {UserId, "nobody@example.org", "Invalid userid", "Invalid userid: nobody@example.org"},
        // A user id is not a SIP id, nor the other way round.
        {UserId, "sip:ann@example.org", "Invalid userid", "Invalid userid: sip:ann@example.org"},
        {SipId, "ann@example.org", "Invalid sipId", "Sip before parser: ann@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Without this, a line logged by an earlier case could satisfy the check of a later one.
        log.clear();
        try {
            // Reaching the next statement means that nothing was thrown. The failure recorded
            // there is not an exception, so the handler does not swallow it and the remaining
            // cases still run.
            std::make_shared<Participant>(c.idType, c.id, db, std::weak_ptr<MessengerImpl>());
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            // The text is compared exactly, since it is what tells the kinds of failure apart; the
            // exception type is the same for all of them.
            EXPECT_STREQ(error.what(), c.error.c_str());
        }
        EXPECT_TRUE(log.mentionsAtLevel(kErrorLevel, c.logLine)) << ::testing::PrintToString(log.all());
    }
}

TEST_F(ParticipantTest, NamesInEveryFormat) {
    struct Case {
        std::string firstName;
        std::string lastName;
        NameFormat format;
        std::string expected;
    };
    // An empty leading part drops its separator; an empty trailing part keeps it.
    const std::vector<Case> cases{
        {"Ann", "Lee", FirstName, "Ann"},
        {"Ann", "Lee", LastName, "Lee"},
        {"Ann", "Lee", FirstLast, "Ann Lee"},
        {"Ann", "Lee", LastFirst, "Lee, Ann"},
        {"Ann", "", FirstLast, "Ann "},
        {"Ann", "", LastFirst, "Ann"},
        {"", "Lee", FirstLast, "Lee"},
        {"", "Lee", LastFirst, "Lee, "},
        {"", "", FirstLast, ""},
        {"", "", LastFirst, ""},
        {"Ann", "Lee", static_cast<NameFormat>(7), ""},
        {"Ann", "Lee", static_cast<NameFormat>(-1), ""},
    };
    for (const Case& c : cases) {
        const auto participant = unstored("sip:a@example.org", c.firstName, c.lastName);
        // Values outside the enumeration, such as 7 and -1, give an empty name and do not fall
        // back to one of the formats.
        EXPECT_EQ(participant->getName(c.format), c.expected)
            << "'" << c.firstName << "' '" << c.lastName << "' format " << c.format;
        // Asks again through the base type: a function that merely hid the base's version would
        // pass the check above and fail here.
        const BaseParticipant& base = *participant;
        EXPECT_EQ(base.getName(c.format), c.expected);
    }
    const auto ann = unstored("sip:a@example.org", "Ann", "Lee");
    EXPECT_EQ(ann->getFullName(false), "Ann Lee");
    // The flag puts the last name first, with the comma, just as LastFirst does.
    EXPECT_EQ(ann->getFullName(true), "Lee, Ann");
}

TEST_F(ParticipantTest, MentionMarkupCarriesTheUserIdAndTheNameUnchanged) {
    // The SIP address differs from the user id on purpose, so the expected markup shows that the
    // user id is the one written.
    store({.id = "ann@example.org", .sipId = "sip:ann.lee@example.org", .firstName = "Ann", .lastName = "Lee"});
    store({.id = "bob@example.org", .sipId = "sip:bob@example.org", .firstName = "Bob", .lastName = "Roe (Sales)"});
    // This first name contains the characters that also end the markup. They are written as they
    // are, so ")>" occurs twice in the result.
    store({.id = "eve@example.org", .sipId = "sip:eve@example.org", .firstName = "Eve)>", .lastName = "X"});
    EXPECT_EQ(byUserId("ann@example.org")->getMentionText(), "@<ann@example.org(Ann Lee)>");
    EXPECT_EQ(byUserId("bob@example.org")->getMentionText(), "@<bob@example.org(Bob Roe (Sales))>");
    EXPECT_EQ(byUserId("eve@example.org")->getMentionText(), "@<eve@example.org(Eve)> X)>");
}

TEST_F(ParticipantTest, CapabilitiesTellWhetherOneOrEveryDeviceHoldsThem) {
    person("ann", "Ann", "Lee");
    // Two devices are stored. VOIP and ROOMADMIN are on both and become All; MESSAGE, VIDEO and
    // the two message changes are on the first alone and become Any. Names are matched with their
    // case, so "voip" is unknown beside "VOIP".
    device("ann@example.org", {"VOIP", "MESSAGE", "VIDEO", "DELETEMESSAGES", "EDITMESSAGES", "ROOMADMIN",
                               "MARKDOWN", "NOT_DECRYPTABLE", "MIGRATION", "voip"});
    device("ann@example.org", {"VOIP", "ROOMADMIN"});

    const auto ann = byUserId("ann@example.org");
    EXPECT_THAT(ann->getCapabilities(),
                UnorderedElementsAre(Pair(VOIP, All), Pair(MESSAGE, Any), Pair(VIDEO, Any),
                                     Pair(DELETEMESSAGES, Any), Pair(EDITMESSAGES, Any), Pair(ROOMADMIN, All)));
    // Names the server does not send are skipped with a warning each, the rest kept.
    for (const char* name : {"MARKDOWN", "NOT_DECRYPTABLE", "MIGRATION", "voip"}) {
        // Just the first device holds these names, so one warning each means that every stored
        // name was read once.
        EXPECT_EQ(log.count(std::string("Unknown capability! '") + name + "'"), 1u) << name;
        EXPECT_TRUE(log.mentionsAtLevel(kWarningLevel, std::string("Unknown capability! '") + name + "'"));
    }

    struct Case {
        Capability capability;
        CapabilitySupport support;
        bool expected;
    };
    // MESSAGE is known as Any, so asking for Any succeeds and asking for All fails, while VOIP is
    // known as All and satisfies both. MARKDOWN and MIGRATION are valid enumerators, but their
    // names were skipped on reading, so they have no entry to find.
    const std::vector<Case> cases{
        {MESSAGE, Any, true},   {MESSAGE, All, false}, {VOIP, Any, true},
        {VOIP, All, true},      {ROOMADMIN, All, true}, {MARKDOWN, Any, false},
        {MIGRATION, Any, false}, {static_cast<Capability>(3), Any, false},
        // Any support other than All asks for one device only.
        {MESSAGE, static_cast<CapabilitySupport>(5), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ann->hasCapability(c.capability, c.support), c.expected)
            << "capability " << c.capability << " support " << c.support;
    }
    // One device with MESSAGE is enough here; the second device does not have it.
    EXPECT_TRUE(ann->hasMessaging());
}

TEST_F(ParticipantTest, CapabilitiesAreAskedAgainWhileNoneAreKnownAndThenKept) {
    person("ann");
    const auto ann = byUserId("ann@example.org");
    // An empty answer is not kept. If it were, the device stored next would stay invisible to this
    // object.
    EXPECT_THAT(ann->getCapabilities(), IsEmpty());
    EXPECT_FALSE(ann->hasMessaging());

    device("ann@example.org", {"MESSAGE"});
    // With a single device, whatever it holds is held by every device, hence All and not Any.
    EXPECT_THAT(ann->getCapabilities(), ElementsAre(Pair(MESSAGE, All)));

    // The stored rows now say VOIP alone, so an answer of MESSAGE from the same object can only
    // come from what it kept.
    sql("DELETE FROM capabilities;");
    sql("DELETE FROM devices;");
    device("ann@example.org", {"VOIP"});
    EXPECT_THAT(ann->getCapabilities(), ElementsAre(Pair(MESSAGE, All)));
    EXPECT_TRUE(ann->hasMessaging());
    // A new object reads the current rows.
    EXPECT_THAT(byUserId("ann@example.org")->getCapabilities(), ElementsAre(Pair(VOIP, All)));
}

TEST_F(ParticipantTest, PhonesAndConferenceEndpointsCanOnlyBeCalled) {
    // Both kinds get their capability from the type, so the test stores devices that would give a
    // different answer if they were read.
    for (const ParticipantType type : {SipPhone, ConferenceEndpoint}) {
        const std::string id = "endpoint" + std::to_string(type);
        store({.id = id, .sipId = "sip:" + id + "@pbx.example.org", .type = type});
        // Devices stored for such an id are not consulted.
        device(id, {"MESSAGE", "VIDEO"});

        const auto endpoint = byUserId(id);
        EXPECT_EQ(endpoint->getType(), type);
        // The support is Any because no devices were counted.
        EXPECT_THAT(endpoint->getCapabilities(), ElementsAre(Pair(VOIP, Any)));
        EXPECT_FALSE(endpoint->isUsableFor(Messaging));
        EXPECT_FALSE(endpoint->isUsableFor(NewConversation));
        // Calling needs registration and the phone book entry, which the store helper sets by
        // default.
        EXPECT_TRUE(endpoint->isUsableFor(Calling));
    }
}

TEST_F(ParticipantTest, UsesFollowMessagingRegistrationAndPhoneBook) {
    struct Case {
        bool messaging;
        int registered;
        int fromPhonebook;
        bool newConversation;
        bool messagingUse;
        bool calling;
    };
    // A new conversation needs messaging and the phone book, messaging needs only the capability,
    // and calling needs registration and the phone book. The third person has messaging and is
    // registered but not in the phone book, so of the three uses just messaging remains.
    const std::vector<Case> cases{
        {true, 1, 1, true, true, true},
        {true, 0, 1, true, true, false},
        {true, 1, 0, false, true, false},
        {false, 1, 1, false, false, true},
        {false, 0, 0, false, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "p" + std::to_string(++n);
        store({.id = id, .sipId = "sip:" + id, .registered = c.registered, .fromPhonebook = c.fromPhonebook});
        // People without messaging still get a device with VOIP. The last case shows that this
        // capability alone does not allow calling.
        device(id, {c.messaging ? "MESSAGE" : "VOIP"});
        const auto participant = byUserId(id);
        SCOPED_TRACE(id);
        EXPECT_EQ(participant->isUsableFor(NewConversation), c.newConversation);
        EXPECT_EQ(participant->isUsableFor(Messaging), c.messagingUse);
        EXPECT_EQ(participant->isUsableFor(Calling), c.calling);
        // An unknown use is refused even for the first person, who passes all the known ones.
        EXPECT_FALSE(participant->isUsableFor(static_cast<ParticipantUse>(3)));
    }
}

TEST_F(ParticipantTest, LogoAddressIsAskedAgainWhileEmptyAndThenKept) {
    person("ann");
    const auto ann = byUserId("ann@example.org");
    // No endpoint is stored yet. The empty address must not be kept, or the endpoint added next
    // would never be seen.
    EXPECT_EQ(ann->getLogoUrl(), "");

    logoEndpoint("https://img.example.org/:userid.png");
    EXPECT_EQ(ann->getLogoUrl(), "https://img.example.org/ann@example.org.png");
    // Changing the stored address separates the two sources: the old object repeats its kept
    // address, while a new one reads the changed row.
    sql("UPDATE server_endpoints SET url = 'https://changed/:userid';");
    EXPECT_EQ(ann->getLogoUrl(), "https://img.example.org/ann@example.org.png");
    EXPECT_EQ(byUserId("ann@example.org")->getLogoUrl(), "https://changed/ann@example.org");
}

TEST_F(ParticipantTest, FavouriteIsAskedOfTheDatabaseAtEachCall) {
    person("ann");
    const auto ann = byUserId("ann@example.org");
    EXPECT_FALSE(ann->isFavorite());
    // The mark is set directly in the database, behind the participant's back, so seeing it proves
    // that the answer is not kept in the object.
    db->addFavorite("ann@example.org");
    EXPECT_TRUE(ann->isFavorite());
    db->removeFavorite("ann@example.org");
    EXPECT_FALSE(ann->isFavorite());

    // A favourites entry without its user row does not count.
    DatabaseResultRow row;
    // The participant is filled from a handmade row because a look-up by user id would throw for
    // someone without a user row.
    row.addText("id", "gone@example.org");
    db->addFavorite("gone@example.org");
    EXPECT_FALSE(fromRow(row)->isFavorite());
}

TEST_F(ParticipantTest, DatabaseGoneLeavesOnlyWhatWasReadBefore) {
    logoEndpoint("https://img.example.org/:userid");
    person("ann");
    person("bob");
    for (const char* id : {"ann@example.org", "bob@example.org"}) {
        device(id, {"MESSAGE"});
        db->addFavorite(id);
    }
    // Both people must be loaded while the database is open, since the look-up in the constructor
    // needs it. Ann is then asked for her address and messaging, which fills what she keeps, and
    // Bob is deliberately left unasked.
    const auto ann = byUserId("ann@example.org");
    const auto bob = byUserId("bob@example.org");
    EXPECT_EQ(ann->getLogoUrl(), "https://img.example.org/ann@example.org");
    // This also reads and keeps the whole set of capabilities, which the messaging check after the
    // closing relies on.
    EXPECT_TRUE(ann->hasMessaging());

    // The participants hold the database weakly, so giving up the fixture's pointer closes it for
    // them as well.
    db.reset();

    // Read before: kept.
    EXPECT_EQ(ann->getLogoUrl(), "https://img.example.org/ann@example.org");
    EXPECT_TRUE(ann->isUsableFor(Messaging));
    // Never read: empty, so messaging is off; calling needs no database.
    EXPECT_EQ(bob->getLogoUrl(), "");
    EXPECT_THAT(bob->getCapabilities(), IsEmpty());
    EXPECT_FALSE(bob->hasMessaging());
    EXPECT_FALSE(bob->isUsableFor(NewConversation));
    EXPECT_FALSE(bob->isUsableFor(Messaging));
    // Registration and the phone book flag were copied from the row when Bob was loaded, so they
    // outlast the database.
    EXPECT_TRUE(bob->isUsableFor(Calling));
    EXPECT_FALSE(bob->isFavorite());
    // Ann's mark is still stored, but it is asked for at each call and never kept, so without a
    // database the answer is false.
    EXPECT_FALSE(ann->isFavorite());
}

TEST_F(ParticipantTest, ComparisonsGoBySipIdByteForByte) {
    const auto lower = unstored("sip:ann@example.org", "Ann", "");
    // Look-ups ignore case but this comparison does not, so two objects whose addresses differ
    // only in case are unequal.
    const auto upper = unstored("SIP:ANN@example.org", "Ann", "");
    const auto same = unstored("sip:ann@example.org", "Other", "Name");
    EXPECT_TRUE(*lower == *same);
    EXPECT_FALSE(*lower == *upper);

    // Bytes compare as unsigned values, a shorter prefix first.
    const auto ordered = {unstored("", "", ""), unstored("A", "", ""), unstored("a", "", ""),
                          unstored("ab", "", ""), unstored("b", "", ""), unstored("\xC3\xA4", "", "")};
    // Copied into a vector because an initializer list cannot be indexed.
    const std::vector<std::shared_ptr<Participant>> sorted(ordered);
    for (size_t i = 0; i < sorted.size(); ++i) {
        for (size_t j = 0; j < sorted.size(); ++j) {
            // Checks every pair in both directions, and each person against themselves, who must
            // not be less. The umlaut starts with byte 0xC3, which is above 'b' (0x62); compared
            // as a signed value it would be negative and sort first.
            EXPECT_EQ(*sorted[i] < *sorted[j], i < j) << i << " " << j;
        }
    }
}

TEST_F(ParticipantTest, BaseComparisonGoesByKindAndIdNotBySipId) {
    person("ann");
    // The team gets the same id as Ann, so only the kind can keep the two apart.
    storeList("ann@example.org", "team", "Team named like Ann");
    const auto ann = byUserId("ann@example.org");
    const auto annAgain = byUserId("ann@example.org");
    const auto team = std::make_shared<Team>("ann@example.org", db, std::weak_ptr<MessengerImpl>());
    const auto first = unstored("sip:one@example.org", "", "");
    const auto second = unstored("sip:two@example.org", "", "");

    // The parameters have the base type, which selects the base comparison. Comparing two
    // participants directly would use the one by SIP id.
    const auto baseEqual = [](const BaseParticipant& left, const BaseParticipant& right) { return left == right; };
    EXPECT_TRUE(baseEqual(*ann, *annAgain));
    EXPECT_FALSE(baseEqual(*ann, *team));
    // Unstored people all have the empty id.
    EXPECT_TRUE(baseEqual(*first, *second));
    // The same two people are equal as base objects and unequal here, because their SIP ids
    // differ.
    EXPECT_FALSE(*first == *second);
}

TEST_F(ParticipantTest, IdenticalWhenEveryFieldButTheIdMatches) {
    store({.id = "ann@example.org",
           .sipId = "sip:ann@example.org",
           .firstName = "Ann",
           .lastName = "Lee",
           .title = "Dr",
           .company = "Example",
           .department = "Lab",
           .logoType = "png",
           .logoChecksum = "abc"});
    // Starts from a row as the database returns it, so each altered copy differs from Ann in one
    // column alone.
    const DatabaseResultRow stored = db->getUser("ann@example.org").at(0);
    const auto ann = fromRow(stored);

    struct Case {
        std::string column;
        DatabaseResultValue value;
        bool identical;
    };
    // The id, the favourite mark and the time of the last update may differ; every other column
    // listed makes the people different. A new field that takes part in the comparison needs its
    // own case here.
    const std::vector<Case> cases{
        {"id", std::string("other@example.org"), true},
        {"favorite", 1, true},
        {"lastupdate", 99, true},
        {"sipid", std::string("sip:ann2@example.org"), false},
        {"firstname", std::string("Anne"), false},
        {"lastname", std::string("Le"), false},
        {"title", std::string("Prof"), false},
        {"company", std::string("Other"), false},
        {"department", std::string("Office"), false},
        {"logoType", std::string("jpg"), false},
        {"logoChecksum", std::string("abd"), false},
        {"registered_vantorel", 0, false},
        {"fromPhonebook", 0, false},
        {"isMe", 1, false},
        {"server_userid", std::string(""), false},
        {"deleted", 1, false},
        {"type", 2, false},
    };
    for (const Case& c : cases) {
        DatabaseResultRow changed = stored;
        for (auto& [name, value] : changed.columns) {
            // A name that matches no column leaves the copy unchanged. A case expecting a
            // difference would then fail, but one expecting equality would pass without having
            // tested anything, so the names must match the row's exactly.
            if (name == c.column) {
                value = c.value;
            }
        }
        EXPECT_EQ(ann->isIdentical(fromRow(changed)), c.identical) << c.column;
    }
    EXPECT_TRUE(ann->isIdentical(ann));

    // Plain people differ from stored ones at least in being temporary.
    const auto plain = unstored("sip:x@example.org", "X", "", SipPhone);
    EXPECT_TRUE(plain->isIdentical(unstored("sip:x@example.org", "X", "", SipPhone)));
    // Both people are temporary and alike in their texts, so the type alone makes the difference.
    EXPECT_FALSE(plain->isIdentical(unstored("sip:x@example.org", "X", "", ConferenceEndpoint)));
}

TEST_F(ParticipantTest, IdenticalComparesTheCachesAsTheyStand) {
    logoEndpoint("https://img.example.org/:userid");
    person("ann", "Ann", "Lee");
    device("ann@example.org", {"MESSAGE", "VOIP"});
    // Two objects for one row, so any difference between them comes from what each has asked for
    // so far.
    const auto asked = byUserId("ann@example.org");
    const auto fresh = byUserId("ann@example.org");
    EXPECT_TRUE(asked->isIdentical(fresh));

    asked->getLogoUrl();
    // The comparison does not fetch a missing address itself. It sees one filled and one empty
    // value and reports a difference until the other object has asked too.
    EXPECT_FALSE(asked->isIdentical(fresh));
    fresh->getLogoUrl();
    EXPECT_TRUE(asked->isIdentical(fresh));

    asked->getCapabilities();
    EXPECT_FALSE(asked->isIdentical(fresh));
    // Checked from both sides, because the object with the empty set must notice the difference as
    // well.
    EXPECT_FALSE(fresh->isIdentical(asked));
    fresh->getCapabilities();
    EXPECT_TRUE(asked->isIdentical(fresh));
}

TEST_F(ParticipantTest, ColourFollowsTheSipId) {
    struct Case {
        std::string sipId;
        Color expected;
    };
    // Fixed results for two ids, the empty one included. A change to how the colour is derived
    // from the SIP id would change the colours people are shown, and fails here.
    const std::vector<Case> cases{{"abc", {139, 94, 39}}, {"", {115, 108, 53}}};
    for (const Case& c : cases) {
        const std::shared_ptr<Color> color = unstored(c.sipId, "Any", "Name")->getColor();
        // Stops the test before the pointer is used if no colour came back.
        ASSERT_TRUE(color);
        EXPECT_EQ(color->r, c.expected.r) << c.sipId;
        EXPECT_EQ(color->g, c.expected.g) << c.sipId;
        EXPECT_EQ(color->b, c.expected.b) << c.sipId;
    }
    // The user id and the names play no part.
    const auto first = unstored("abc", "A", "B")->getColor();
    const auto second = unstored("abc", "C", "D")->getColor();
    EXPECT_EQ(first->r, second->r);
    // Compares the pointers, not the colours: the values are equal, but each person hands out an
    // object of their own.
    EXPECT_NE(first, second);
}

TEST_F(ParticipantTest, ThreadsSharingOneParticipantSeeOneFirstAnswer) {
    logoEndpoint("https://img.example.org/:userid");
    person("ann");
    device("ann@example.org", {"MESSAGE", "VOIP"});
    // Nothing is asked of Ann before the threads start, so their first calls can overlap while her
    // answers are still unread.
    const auto ann = byUserId("ann@example.org");

    constexpr int kThreads = 8;
    // Both result vectors have their full size beforehand, so each thread writes to its own
    // element and nothing is moved while others write.
    std::vector<Participant::Capabilities> capabilities(kThreads);
    std::vector<std::string> logoUrls(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and lives until the threads are joined.
        threads.emplace_back([&, i] {
            capabilities[i] = ann->getCapabilities();
            logoUrls[i] = ann->getLogoUrl();
            // The result does not matter here. The call reads the kept answers while other threads
            // may be filling them.
            ann->isIdentical(ann);
        });
    }
    for (std::thread& thread : threads) {
        // All threads must have ended before the results are read, and destroying a thread that
        // was not joined would end the program.
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        // Each thread must get the complete set, whether it read the rows itself or found the
        // answer already kept; a partly filled set would fail here.
        EXPECT_THAT(capabilities[i], UnorderedElementsAre(Pair(MESSAGE, All), Pair(VOIP, All)));
        EXPECT_EQ(logoUrls[i], "https://img.example.org/ann@example.org");
    }
}

} // namespace
} // namespace vantorel::test
