// What people and teams ask of the engine: logo files in the engine's logo folder, the
// favourite mark with its notice, the asynchronous logo and member requests, and the split of
// a text at its mentions.

#include "PeopleEngine.h"

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"

#include <gmock/gmock.h>

#include <fstream>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Return;

// Adds a logo folder to the engine fixture. The mocked engine, the database and the captured log
// come from the base, so each test states just which engine calls it expects.
class ParticipantEngineTest : public PeopleEngine {
protected:
    // Writes Ann's row before loading her, so the returned participant carries the given checksum
    // and type. Either may be empty or malformed.
    std::shared_ptr<Participant> withLogo(const std::string& checksum, const std::string& type) {
        store({.id = "ann@example.org", .sipId = "sip:ann@example.org", .logoType = type, .logoChecksum = checksum});
        return storedPerson("ann@example.org");
    }

    // Handed to the engine mock as its logo directory. No logo file is put there by the fixture,
    // which the checks for a missing file rely on.
    TempDir logos;
};

TEST_F(ParticipantEngineTest, LogoPathIsNamedByChecksumAndTypeAndOnlyIfPresentNeedsTheFile) {
    // Sets an answer without demanding a call, because this test is about the resulting path and
    // not about how often the engine is asked.
    ON_CALL(*engine, getLogoDirectory()).WillByDefault(Return(logos.path()));
    const auto ann = withLogo("c0ffee", "png");
    const std::string expected = logos.file("c0ffee.png");
    EXPECT_EQ(ann->getLogoPath(false), expected);
    // With true the path is given out only if the file exists, so it is empty here although the
    // name itself is valid.
    EXPECT_EQ(ann->getLogoPath(true), "");
    EXPECT_FALSE(ann->hasLogo());

    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // next check. The same participant then finds it, which shows that a missing file is not
    // remembered.
    std::ofstream(expected) << "image";
    EXPECT_EQ(ann->getLogoPath(true), expected);
    EXPECT_TRUE(ann->hasLogo());
}

TEST_F(ParticipantEngineTest, OnlyAHexadecimalChecksumAndAShortAlphanumericTypeNameALogoFile) {
    ON_CALL(*engine, getLogoDirectory()).WillByDefault(Return(logos.path()));
    struct Case {
        std::string checksum;
        std::string type;
        bool named;
    };
    // Both values become parts of a file name, so a separator or dots in either could lead out of
    // the logo folder. The other refused values are an empty type, a type of nine characters, a
    // checksum with a trailing space and one of 129 digits. The first case shows that capital and
    // small hex digits may be mixed.
    const std::vector<Case> cases = {
        {"C0FFEE09af", "jpeg", true},
        {"../../outside", "png", false},
        {"c0ffee/..", "png", false},
        {"c0ffee", "png/../../x", false},
        {"c0ffee", "", false},
        {"c0ffee", "pngpngpng", false},
        {"c0ffee ", "png", false},
        {std::string(129, 'a'), "png", false},
    };
    int person = 0;
    // Each case gets its own person, p1, p2 and so on, so no row of an earlier case is replaced or
    // read again.
    for (const Case& c : cases) {
        const std::string id = "p" + std::to_string(++person) + "@example.org";
        store({.id = id, .sipId = "sip:" + id, .logoType = c.type, .logoChecksum = c.checksum});
        const auto stored = storedPerson(id);
        // Passing false leaves out the file check, so an empty path can only mean that the
        // checksum or the type was refused.
        EXPECT_EQ(stored->getLogoPath(false).empty(), !c.named) << c.checksum << " " << c.type;
    }
}

TEST_F(ParticipantEngineTest, NoChecksumGivesNoLogoPathEvenWithTheEngine) {
    // The missing checksum has to be noticed before the engine is asked for its folder. A person
    // without a logo is ordinary, so the log must stay empty too.
    EXPECT_CALL(*engine, getLogoDirectory()).Times(0);
    const auto ann = withLogo("", "png");
    EXPECT_EQ(ann->getLogoPath(false), "");
    EXPECT_FALSE(ann->hasLogo());
    EXPECT_THAT(log.all(), ::testing::IsEmpty());
}

TEST_F(ParticipantEngineTest, LogoRequestsGoThroughTheEngineAndWarnWithoutOne) {
    const auto ann = withLogo("c0ffee", "png");
    // The first argument is matched against ann's own pointer, so the participant must pass itself
    // on, and the engine's request id must come back unchanged.
    EXPECT_CALL(*engine, getLogoPathAsync(ann, _)).WillOnce(Return("request-1"));
    EXPECT_EQ(ann->getLogoPathAsync([](EventPtr) {}), "request-1");

    // This participant has the database and the stored checksum but no engine, so both logo calls
    // get as far as needing the engine.
    const auto orphan = std::make_shared<Participant>(UserId, "ann@example.org", db, std::weak_ptr<MessengerImpl>());
    EXPECT_EQ(orphan->getLogoPathAsync([](EventPtr) {}), "");
    EXPECT_EQ(orphan->getLogoPath(false), "");
    // One warning comes from the asynchronous request and one from the plain path call.
    EXPECT_EQ(log.count("MessengerImplPtr for participant was not valid"), 2u);
}

TEST_F(ParticipantEngineTest, FavouriteMarkIsStoredAndAnnounced) {
    person("ann");
    const auto ann = storedPerson("ann@example.org");
    // Three calls give three notices: the second marking is announced as well, although the stored
    // mark does not change.
    EXPECT_CALL(*engine, notifyFavoriteListUpdated()).Times(3);
    ann->setFavorite(true);
    EXPECT_TRUE(ann->isFavorite());
    // Marking twice keeps one mark.
    ann->setFavorite(true);
    ann->setFavorite(false);
    EXPECT_FALSE(ann->isFavorite());
    EXPECT_EQ(sql("SELECT COUNT(*) AS n FROM favorites;").front().getInt("n"), 0);
}

TEST_F(ParticipantEngineTest, FavouriteWithoutEngineIsStoredSilentlyAndWithoutDatabaseNothingHappens) {
    person("ann");
    const auto orphan = std::make_shared<Participant>(UserId, "ann@example.org", db, std::weak_ptr<MessengerImpl>());
    // Storing the mark needs only the database; the engine is needed for the notice alone.
    orphan->setFavorite(true);
    EXPECT_TRUE(orphan->isFavorite());

    const auto ann = storedPerson("ann@example.org");
    // Unlike the orphan above, ann has an engine, so a notice would be possible. It must not go
    // out when no mark could be changed.
    EXPECT_CALL(*engine, notifyFavoriteListUpdated()).Times(0);
    // The participant holds the database weakly: once the database is closed, the mark stays
    // as it was stored.
    db.reset();
    ann->setFavorite(false);
    // Opens the same file again, so the answer comes from what was stored and not from anything
    // ann remembers.
    db = openMainDatabase(dir.file("vantorel_main.sqlite"));
    EXPECT_EQ(db->isFavorite("ann@example.org"), 1);
}

TEST_F(ParticipantEngineTest, TeamMembersAreAskedOfTheEngineAndCheckedBySipId) {
    storeList("t1", "team", "Alpha");
    person("ann");
    // Ann gets a device with messaging and Bob gets none, which is the only difference between the
    // two that matters to the team.
    device("ann@example.org", {"MESSAGE"});
    person("bob");
    sql("INSERT INTO users_lists (userid, listid) VALUES ('ann@example.org', 't1'), ('bob@example.org', 't1');");
    const auto alpha = std::make_shared<Team>("t1", db, engine);
    EXPECT_TRUE(alpha->hasMember(storedPerson("ann@example.org")));
    // Stored on the team, but without messaging.
    EXPECT_FALSE(alpha->hasMember(storedPerson("bob@example.org")));
    // This person has no database and no user id, so the match with the stored Ann can rest on the
    // SIP id alone.
    EXPECT_TRUE(alpha->hasMember(std::make_shared<Participant>("sip:ann@example.org", "", "", TavimoUser,
                                                                std::weak_ptr<MessengerImpl>())));

    // The team must pass itself to the engine and return the engine's request id. Without an
    // engine the id is empty and the log says why.
    EXPECT_CALL(*engine, getTeamMembers(std::shared_ptr<Team>(alpha), _)).WillOnce(Return("request-2"));
    EXPECT_EQ(alpha->getMembersAsync([](EventPtr) {}), "request-2");
    const auto orphan = std::make_shared<Team>("t1", db, std::weak_ptr<MessengerImpl>());
    EXPECT_EQ(orphan->getMembersAsync([](EventPtr) {}), "");
    EXPECT_TRUE(log.has("Team was used without valid impl ptr - probably an old team object."));
}

TEST_F(ParticipantEngineTest, ContainsIdMatchesEveryEntryOrWithTeamsExpandedOnlyPeople) {
    storeList("t1", "team", "Alpha");
    person("ann");
    device("ann@example.org", {"MESSAGE"});
    person("bob");
    sql("INSERT INTO users_lists (userid, listid) VALUES ('ann@example.org', 't1');");
    const BaseParticipantList list{storedPerson("bob@example.org"), std::make_shared<Team>("t1", db, engine)};
    struct Case {
        std::string id;
        bool direct;
        bool expanded;
    };
    // Expanding replaces the team by its members: "t1" is then no longer found, while Ann, who is
    // only in the team, is. Bob stands in the list himself and is found both ways. Ids are
    // compared with their case, and an empty id matches nothing.
    for (const Case& c : std::vector<Case>{{"bob@example.org", true, true},
                                           {"t1", true, false},
                                           {"ann@example.org", false, true},
                                           {"BOB@example.org", false, false},
                                           {"", false, false}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(list.containsId(c.id, false), c.direct);
        EXPECT_EQ(list.containsId(c.id, true), c.expanded);
    }
}

// Builds the splitter's input by hand from byte positions and lengths, without the parser, so
// spans that do not fit the text can be tried as well.
TextWithMentions mentionsAt(std::string text, std::vector<std::pair<int, int>> spans) {
    TextWithMentions result{{}, std::move(text)};
    for (const auto& [position, length] : spans) {
        result.mentions.push_back(std::make_shared<Mention>(nullptr, 0, position, position, length));
    }
    return result;
}

TEST(SplitMentionTextTest, PiecesLieBetweenTheMentions) {
    // "@<a@x(A )>" is 10 bytes long.
    struct Case {
        std::string what;
        TextWithMentions input;
        std::vector<std::string> pieces;
    };
    // There is always one piece more than there are mentions, so two adjacent mentions give three
    // empty pieces. In the multibyte case the umlaut takes two bytes and the space one, which puts
    // the mention at 3. Past the end, 2 + 10 is cut to the text's length 3. In the overlapping
    // case the first mention ends at 4 and the second at 3, and the last piece still starts at 4,
    // giving "ef".
    const std::vector<Case> cases{
        {"no mention", mentionsAt("hello", {}), {"hello"}},
        {"empty text", mentionsAt("", {}), {""}},
        {"inside", mentionsAt("hi @<a@x(A )> there", {{3, 10}}), {"hi ", " there"}},
        {"at the start", mentionsAt("@<a@x(A )> hi", {{0, 10}}), {"", " hi"}},
        {"at the end", mentionsAt("hi @<a@x(A )>", {{3, 10}}), {"hi ", ""}},
        {"adjacent", mentionsAt("@<a@x(A )>@<a@x(A )>", {{0, 10}, {10, 10}}), {"", "", ""}},
        {"multibyte text counts bytes", mentionsAt("\xc3\xa4 @<a@x(A )>!", {{3, 10}}), {"\xc3\xa4 ", "!"}},
        // Input the parser never gives stays inside the text.
        {"past the end", mentionsAt("abc", {{2, 10}}), {"ab", ""}},
        {"overlapping", mentionsAt("abcdef", {{1, 3}, {2, 1}}), {"a", "", "ef"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitMentionText(c.input), c.pieces) << c.what;
    }
}

} // namespace
} // namespace vantorel::test
