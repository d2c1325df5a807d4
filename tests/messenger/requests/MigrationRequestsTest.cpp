/*
 * Checks the state that an import or export migration request carries through a run. Constructed
 * without arguments, a request is a resume and starts at its resume step; constructed with a step,
 * it is a fresh start with no session id or key pack. Later steps are set on the same object,
 * which keeps its stored data and stops being a resume.
 */
#include "messenger/requests/MigrationRequests.h"

#include <gtest/gtest.h>
#include <memory>

namespace vantorel {
namespace {

TEST(MigrationReq, ResumeFormsStartAtTheirResumeStep) {
    MigrationImportReq import;
    EXPECT_EQ(import.getType(), CommonHeaderType::MIGRATION_IMPORT);
    EXPECT_TRUE(import.isResume());
    EXPECT_EQ(import.getState(), MigrationImportStateInternalResume);
    // The number is checked besides the enumerator, so renumbering the steps shows up here; the
    // resume step is 10 for an import but 9 for an export.
    EXPECT_EQ(static_cast<int32_t>(import.getState()), 10);

    MigrationExportReq exportReq;
    EXPECT_EQ(exportReq.getType(), CommonHeaderType::MIGRATION_EXPORT);
    EXPECT_TRUE(exportReq.isResume());
    EXPECT_EQ(static_cast<int32_t>(exportReq.getState()), 9);
}

TEST(MigrationReq, StartFormBeginsEmpty) {
    MigrationImportReq import(MigrationImportStateInternalIdle);
    EXPECT_FALSE(import.isResume());
    EXPECT_EQ(import.getState(), MigrationImportStateInternalIdle);
    EXPECT_TRUE(import.getSessionId().empty());
    EXPECT_TRUE(import.getDbKeyPack().empty());
    EXPECT_EQ(import.getName(), "MigrationReq");
}

// One request object travels through all steps of a run: what a step stores through the
// common base is what the later steps read.
TEST(MigrationReq, StepDataStaysWithTheRequestAcrossSteps) {
    auto request = std::make_shared<MigrationExportReq>(MigrationExportStateInternalIdle);
    // Both pointers refer to one object, so what is set through base can be read through request.
    MigrationBaseReqPtr base = request;
    base->setSessionId("session-7");
    request->setState(MigrationExportStateInternalFetchMigCert);
    base->setDbKeyPack(R"({"encDbKeyPack":"..."})");
    request->setState(MigrationExportStateInternalUploadEncDbKeyPack);

    EXPECT_EQ(request->getSessionId(), "session-7");
    EXPECT_EQ(request->getDbKeyPack(), R"({"encDbKeyPack":"..."})");
    EXPECT_EQ(request->getState(), MigrationExportStateInternalUploadEncDbKeyPack);

    // An empty key pack replaces the stored one instead of being ignored.
    base->setDbKeyPack("");
    EXPECT_TRUE(request->getDbKeyPack().empty());
}

TEST(MigrationReq, SettingAStepEndsTheResume) {
    MigrationImportReq import;
    // Makes sure the request starts as a resume, so that the false further down is the effect of
    // setState.
    ASSERT_TRUE(import.isResume());
    import.setState(MigrationImportStateInternalFetchChatsDb);
    EXPECT_FALSE(import.isResume());
    EXPECT_EQ(import.getState(), MigrationImportStateInternalFetchChatsDb);
    EXPECT_EQ(import.getType(), CommonHeaderType::MIGRATION_IMPORT);
}

} // namespace
} // namespace vantorel
