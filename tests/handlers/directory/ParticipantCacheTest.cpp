// The participant cache: built once per user on a miss, stored under the participant's own
// user id, never storing an empty participant, the seven search fields of a user, dropping one
// user or all, many users looked up at once, and look-ups from several threads at once.

#include "handlers/directory/ParticipantCache.h"

#include "PhonebookDatabase.h"

#include <atomic>
#include <gmock/gmock.h>
#include <stdexcept>
#include <thread>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;

class ParticipantCacheTest : public PhonebookDatabase {
protected:
    // A factory that loads the user from the database and counts its calls.
    ParticipantCache::Factory loader(const std::string& userId) {
        // The id is captured by value, so the factory does not depend on the caller's string,
        // often a temporary, staying alive.
        return [this, userId] {
            // Counted before the participant is built, so a call whose constructor throws is
            // counted too.
            ++built;
            return std::make_shared<Participant>(UserId, userId, db, std::weak_ptr<MessengerImpl>());
        };
    }

    ParticipantCache cache;
    // Atomic because the test with several threads runs its factories at the same time.
    std::atomic<int> built = 0;
};

// The texts of the index's fields, in field order (ASCII texts only).
std::vector<std::string> fieldTexts(const PhonebookFuzzyData& data) {
    std::vector<std::string> texts;
    for (std::size_t field = 0; field < kPhonebookFieldCount; ++field) {
        std::string text;
        for (std::size_t i = 0; i < data.field(field).size(); ++i) {
            // The narrowing to char keeps only ASCII right; other letters would come out garbled.
            text += static_cast<char>(data.field(field).codePointAt(i));
        }
        texts.push_back(text);
    }
    return texts;
}

TEST_F(ParticipantCacheTest, AMissBuildsTheUserOnceAndLaterLookUpsShareIt) {
    member("ann", "Ann", "Lee");

    const auto first = cache.get("ann@example.org", loader("ann@example.org"));
    const auto second = cache.get("ann@example.org", loader("ann@example.org"));

    EXPECT_EQ(built, 1);
    ASSERT_TRUE(first.participant);
    EXPECT_EQ(first.participant->getId(), "ann@example.org");
    // Compared as pointers: the second look-up must hand out the same participant and the same
    // index, not equal copies.
    EXPECT_EQ(second.participant, first.participant);
    EXPECT_EQ(second.fuzzyData, first.fuzzyData);
    ASSERT_TRUE(cache.find("ann@example.org"));
    EXPECT_EQ(cache.find("ann@example.org")->participant, first.participant);
}

TEST_F(ParticipantCacheTest, AnEmptyParticipantComesBackEmptyAndIsNeverStored) {
    // Stands for a user that cannot be found: it returns an empty pointer instead of throwing, and
    // still counts its call.
    const auto none = [this] {
        ++built;
        return std::shared_ptr<Participant>();
    };

    const auto entry = cache.get("nobody@example.org", none);
    cache.get("nobody@example.org", none);

    EXPECT_FALSE(entry.participant);
    EXPECT_FALSE(entry.fuzzyData);
    EXPECT_FALSE(cache.find("nobody@example.org"));
    // Nothing was remembered about the first miss, so the second look-up had to ask the factory
    // again.
    EXPECT_EQ(built, 2);
}

TEST_F(ParticipantCacheTest, AFailingFactoryReachesTheCallerAndLeavesTheCacheAsItWas) {
    // Constructing a participant for an id without a row throws std::runtime_error, and get() lets
    // it pass through to its caller.
    EXPECT_THROW(cache.get("nobody@example.org", loader("nobody@example.org")), std::runtime_error);
    EXPECT_FALSE(cache.find("nobody@example.org"));
}

TEST_F(ParticipantCacheTest, AnIdSpelledDifferentlyMissesEveryTimeAndReplacesTheEntryUnderTheOwnId) {
    member("ann", "Ann", "Lee");

    // The database finds the user whatever the case; the cache keys by the stored id.
    const auto first = cache.get("ANN@example.org", loader("ANN@example.org"));
    const auto second = cache.get("ANN@example.org", loader("ANN@example.org"));

    EXPECT_EQ(built, 2);
    EXPECT_NE(second.participant, first.participant);
    EXPECT_FALSE(cache.find("ANN@example.org"));
    ASSERT_TRUE(cache.find("ann@example.org"));
    // The second build took the place of the first under the stored id, so there is one entry for
    // Ann and not two.
    EXPECT_EQ(cache.find("ann@example.org")->participant, second.participant);
}

TEST_F(ParticipantCacheTest, TheIndexHoldsFullNameFirstLastDepartmentCompanyTitleAndAnEmptyField) {
    store({.id = "ann@example.org",
           .sipId = "sip:ann@vrmq.example.org",
           .firstName = "Ann",
           .lastName = "Lee",
           .title = "Dr",
           .company = "Example Ltd",
           .department = "Research"});
    // Only the last name is set. The full name must then be "Bo" without a leading blank, and the
    // other texts empty.
    store({.id = "bo@example.org", .sipId = "sip:bo@vrmq.example.org", .lastName = "Bo"});

    const auto ann = cache.get("ann@example.org", loader("ann@example.org"));
    const auto bo = cache.get("bo@example.org", loader("bo@example.org"));

    EXPECT_THAT(fieldTexts(*ann.fuzzyData),
                ElementsAre("Ann Lee", "Ann", "Lee", "Research", "Example Ltd", "Dr", ""));
    // Without a first name the full name is the last name alone.
    EXPECT_THAT(fieldTexts(*bo.fuzzyData), ElementsAre("Bo", "", "Bo", "", "", "", ""));
    // Without a participant there is nothing to index, and makeEntry() answers with an empty entry
    // instead of failing.
    EXPECT_FALSE(cache.makeEntry(nullptr).fuzzyData);
}

TEST_F(ParticipantCacheTest, InvalidateDropsTheOneUserOrWithoutIdEveryUser) {
    member("ann", "Ann", "Lee");
    member("bob", "Bob", "Ray");
    cache.get("ann@example.org", loader("ann@example.org"));
    cache.get("bob@example.org", loader("bob@example.org"));

    cache.invalidate("ann@example.org");
    // Dropping an id that is not cached does nothing: Bob is still found below.
    cache.invalidate("nobody@example.org");
    EXPECT_FALSE(cache.find("ann@example.org"));
    EXPECT_TRUE(cache.find("bob@example.org"));

    // No id means everyone, which is a different request from an id that matches nobody.
    cache.invalidate(std::nullopt);
    EXPECT_FALSE(cache.find("bob@example.org"));
}

TEST_F(ParticipantCacheTest, EntriesOutliveTheirRemovalFromTheCache) {
    member("ann", "Ann", "Lee");
    const auto entry = cache.get("ann@example.org", loader("ann@example.org"));

    // The cache lets go of both pointers here. The entry shares ownership, so its participant and
    // the texts behind its index must stay readable.
    cache.invalidate(std::nullopt);

    EXPECT_EQ(entry.participant->getFirstName(), "Ann");
    // Field 1 is the first name, "Ann", with 3 code points.
    EXPECT_EQ(entry.fuzzyData->field(1).size(), 3u);
}

TEST_F(ParticipantCacheTest, AReplacedUserIsFoundAfterTheParticipantItReplacedIsGone) {
    member("ann", "Ann", "Lee");
    const auto load = [this] {
        return std::make_shared<Participant>(UserId, "ann@example.org", db, std::weak_ptr<MessengerImpl>());
    };
    cache.insert(cache.makeEntry(load()));
    // Made while the first participant is still cached, so the user has two participants with the
    // same id for a moment.
    const auto newer = cache.makeEntry(load());

    // Only the cache holds the first participant, which goes with its entry.
    cache.insert(newer);

    const auto found = cache.find("ann@example.org");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->participant, newer.participant);
    // Dropping by id has to work after the replacement as well, which it would not if the look-up
    // still leaned on the id string of the participant that is gone.
    cache.invalidate("ann@example.org");
    EXPECT_FALSE(cache.find("ann@example.org"));
}

TEST_F(ParticipantCacheTest, AnIndexMadeBeforeEveryUserWasDroppedIsMadeAgainInTheTextsCachedNow) {
    member("ann", "Ann", "Lee");
    member("bob", "Bob", "Ray");
    // makeEntry() indexes the user without storing it, so this entry refers to the texts as they
    // were before the drop that follows.
    const auto ann = cache.makeEntry(
        std::make_shared<Participant>(UserId, "ann@example.org", db, std::weak_ptr<MessengerImpl>()));
    cache.invalidate(std::nullopt);
    // Bob's texts now take the numbers that Ann's had before.
    cache.get("bob@example.org", loader("bob@example.org"));

    // Taken as it stands, Ann's index would now read Bob's texts by its old numbers. The cache has
    // to index her again, while her participant stays the same object.
    cache.insert(ann);

    const auto found = cache.find("ann@example.org");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->participant, ann.participant);
    EXPECT_THAT(fieldTexts(*found->fuzzyData), ElementsAre("Ann Lee", "Ann", "Lee", "", "", "", ""));
    // Bob's own index must be unharmed by Ann's return.
    EXPECT_THAT(fieldTexts(*cache.find("bob@example.org")->fuzzyData),
                ElementsAre("Bob Ray", "Bob", "Ray", "", "", "", ""));
}

TEST_F(ParticipantCacheTest, ManyUsersDroppedInAnyOrderLeaveEveryOtherUserFoundWithItsOwnIndex) {
    // Enough users for the look-up table to grow several times; dropping every third one
    // moves others within the table and in the cache's own order.
    constexpr int kUsers = 300;
    std::vector<std::string> userIds;
    for (int i = 0; i < kUsers; ++i) {
        const std::string name = "user" + std::to_string(i);
        // The first name equals the id's local part, so field 1 tells whose index an entry really
        // carries.
        member(name, name, "Lee");
        userIds.push_back(name + "@example.org");
        cache.get(userIds.back(), loader(userIds.back()));
    }
    const auto expectCached = [&](int i, bool cached) {
        SCOPED_TRACE(userIds[i]);
        const auto found = cache.find(userIds[i]);
        ASSERT_EQ(found.has_value(), cached);
        if (cached) {
            EXPECT_EQ(found->participant->getId(), userIds[i]);
            EXPECT_EQ(fieldTexts(*found->fuzzyData)[1], "user" + std::to_string(i));
        }
    };

    // Drops 299, 296 and so on down to 2, which makes 100 of the 300 users.
    for (int i = kUsers - 1; i >= 0; i -= 3) {
        cache.invalidate(userIds[i]);
    }
    for (int i = 0; i < kUsers; ++i) {
        // The same series seen from the user's number: 299 gives 0 and is gone, 298 gives 1 and
        // stays, 2 gives 297, a multiple of 3, and is gone.
        expectCached(i, (kUsers - 1 - i) % 3 != 0);
    }
    for (int i = kUsers - 1; i >= 0; i -= 3) {
        cache.get(userIds[i], loader(userIds[i]));
    }
    for (int i = 0; i < kUsers; ++i) {
        expectCached(i, true);
    }
    // 300 first builds and 100 for the users dropped and asked for again, 400 in all. More would
    // mean that a user who should have stayed was lost.
    EXPECT_EQ(built, kUsers + kUsers / 3);
}

TEST_F(ParticipantCacheTest, FindingManyUsersGivesTheirEntriesInOrderOrNothingWhenOneIsMissing) {
    // More users than the look-up reads at once, in an order unlike the cache's own.
    std::vector<std::shared_ptr<Participant>> participants;
    std::vector<ParticipantCache::Entry> cached;
    for (int i = 39; i >= 0; --i) {
        const std::string name = "user" + std::to_string(i);
        member(name, name, "Lee");
        cached.push_back(cache.get(name + "@example.org", loader(name + "@example.org")));
        participants.push_back(cached.back().participant);
    }

    // The list form answers by position, so result i must belong to participant i, whatever order
    // the cache keeps.
    const auto found = cache.find(participants);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), participants.size());
    for (std::size_t i = 0; i < participants.size(); ++i) {
        EXPECT_EQ((*found)[i].participant, cached[i].participant);
        EXPECT_EQ((*found)[i].fuzzyData, cached[i].fuzzyData);
    }
    // An empty request is answered with an empty list, not with nullopt, which stands for "at
    // least one is not cached".
    EXPECT_THAT(cache.find(std::vector<std::shared_ptr<Participant>>()),
                ::testing::Optional(::testing::IsEmpty()));

    // The first, one in the middle and the last position, so that a gap is noticed at either end
    // of the list too.
    for (const std::size_t missing : {std::size_t{0}, std::size_t{17}, participants.size() - 1}) {
        SCOPED_TRACE(missing);
        cache.invalidate(participants[missing]->getId());
        EXPECT_FALSE(cache.find(participants));
        // Puts the same entry back, so that in each round exactly one user is absent.
        cache.insert(cached[missing]);
    }
}

TEST_F(ParticipantCacheTest, LookUpsFromSeveralThreadsWhileUsersAreDroppedEachGetTheirUser) {
    constexpr int kUsers = 12;
    for (int i = 0; i < kUsers; ++i) {
        // All rows are written before the threads start; from then on the threads only read the
        // users.
        member("user" + std::to_string(i), "First" + std::to_string(i), "Last");
    }
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                // Each thread starts one user further on, so the threads meet on the same users at
                // different times: in round 11 thread 0 asks for user11 and thread 1 for user0.
                const std::string userId = "user" + std::to_string((round + t) % kUsers) + "@example.org";
                const auto entry = cache.get(userId, loader(userId));
                // A drop may land at any moment, yet the entry handed out must be whole: the right
                // user, and its index with it.
                if (!entry.participant || entry.participant->getId() != userId || !entry.fuzzyData) {
                    ++wrong;
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < 30; ++round) {
            // Every third round drops everyone and the others drop one user. As 12 is a multiple
            // of 3, user0, user3, user6 and user9 go only with a full drop.
            cache.invalidate(round % 3 == 0
                                 ? std::nullopt
                                 : std::optional("user" + std::to_string(round % kUsers) + "@example.org"));
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace vantorel::test
