/*
 * Checks that directory requests, notifications and responses return what their constructors were
 * given, with attention to null, absent and empty values. The messages are built directly and read
 * through their getters, without any handler or queue. CompanyAndDepartment is the exception, as
 * it grows after construction through addDepartment.
 */
#include "communication-sdk/DirectoryMessages.h"

#include "Handles.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::handle;

TEST(RefreshPhonebookSearchCacheReq, NoUserIdStaysAbsentNotEmpty) {
    RefreshPhonebookSearchCacheReq all{std::nullopt};
    EXPECT_FALSE(all.getUserId().has_value());

    RefreshPhonebookSearchCacheReq emptyId{std::string()};
    // ASSERT ends the test here if the id is absent, since the next line dereferences the
    // optional.
    ASSERT_TRUE(emptyId.getUserId().has_value());
    EXPECT_EQ(*emptyId.getUserId(), "");

    RefreshPhonebookSearchCacheReq one{std::string("u-17")};
    EXPECT_EQ(one.getUserId(), std::optional<std::string>("u-17"));
}

TEST(UserUpdated, KeepsTheParticipantItWasGivenEvenEmpty) {
    EXPECT_EQ(UserUpdated(nullptr).getParticipant(), nullptr);
    const auto participant = handle<Participant>();
    EXPECT_EQ(UserUpdated(participant).getParticipant(), participant);
}

TEST(ParticipantLogoDownloadEnded, KeepsChecksumAndOutcome) {
    ParticipantLogoDownloadEnded ended("9f86d081", false);
    EXPECT_EQ(ended.getChecksum(), "9f86d081");
    EXPECT_FALSE(ended.getSuccess());
}

// Getters hand out copies: changing what a getter returned leaves the message as it was.
TEST(GetFavoritesResp, ListGetterReturnsACopy) {
    const auto first = handle<Participant>();
    const auto second = handle<Participant>();
    // The request is kept in a variable because the response is built from it and its sort order
    // is read again at the end.
    const auto request = std::make_shared<GetFavoritesReq>(static_cast<PhonebookSortOrder>(0));
    GetFavoritesResp response(request, {first, second});

    auto participants = response.getParticipants();
    participants.clear();
    EXPECT_EQ(response.getParticipants(), (std::vector<std::shared_ptr<Participant>>{first, second}));
    EXPECT_EQ(request->getSortOrder(), static_cast<PhonebookSortOrder>(0));
}

TEST(CompanyAndDepartment, DepartmentsAreAppendedInOrder) {
    CompanyAndDepartment company("Acme");
    EXPECT_EQ(company.getCompany(), "Acme");
    EXPECT_TRUE(company.getDepartments().empty());

    company.addDepartment("Sales");
    // An empty name and a repeated one are appended like others, so three calls give three entries
    // and nothing is filtered or merged.
    company.addDepartment("");
    company.addDepartment("Sales");
    EXPECT_EQ(company.getDepartments(), (std::vector<std::string>{"Sales", "", "Sales"}));

    auto copy = company.getDepartments();
    copy.push_back("Legal");
    EXPECT_EQ(company.getDepartments().size(), 3u);
}

} // namespace
} // namespace vantorel
