/*
 * Checks how a feature switch gets its value: an override from the settings text comes first, then
 * the server's row in the features table, then the built-in default. The tests write rows and
 * settings text straight into a temporary database, then ask a handler that reads the same
 * database. Expected values are mostly chosen to differ from the next source in line, so a right
 * answer can't come from the wrong source. Parse failures are counted in the captured log, which
 * grows through a test until it is cleared.
 */
#include "communication-sdk/FeatureHandler.h"

#include "LogLines.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "misc/Settings.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel {
namespace {

class FeatureHandlerTest : public test::LoggedTest {
protected:
    // The server's value of one feature, as the settings download stores it.
    void storeServerValue(const std::string& guid, int enabled) {
        database->executeQuery("INSERT INTO features (feature_id, domain, name, version, enabled) "
                               "VALUES (?, 'example.org', 'feature', '1', ?);",
                               {DatabaseValue(guid), DatabaseValue(enabled)});
    }
    // Empties the whole table, so the next feature in a loop starts without any server value.
    void clearServerValues() { database->executeQuery("DELETE FROM features;"); }
    // Writes the text past setFeatureOverrides, so a test can also store text the setter would not
    // produce, such as broken JSON.
    void storeOverrides(const std::string& text) {
        Settings::setValue(database, UserSettingFeatureOverrides, text);
    }
    // Counts over all log lines kept so far, so a test with several lookups sees the sum unless it
    // calls log.clear() between them.
    size_t parseErrors() const { return log.countMentions("Failed to parse JSON. Exception thrown: "); }

    // The order of these members matters: the database needs the directory and the handler needs
    // the database. They are destroyed in reverse order, so the directory object outlives both.
    test::TempDir dir;
    std::shared_ptr<Database> database = test::openMainDatabase(dir.file("vantorel_main.sqlite"));
    FeatureHandler features{database};
};

struct FeatureRow {
    Feature feature;
    // Only labels a failure through SCOPED_TRACE; no lookup uses it.
    const char* desktopProperty;
    const char* guid;
    bool enabledByDefault;
};

// A row's position must equal the number of its feature: FeatureDbKeyOnServer is the third row and
// has the number 2, which is also how override JSON names it. Letter case in the GUIDs counts, so
// the lower-case f in that row must stay.
const std::vector<FeatureRow> featureTable{
    {FeatureRequireAuthentication, "featureRequireAuthentication", "64E205C3-EB6C-4019-8864-42958D9ED391",
     true},
    {FeatureMergeCallHistory, "featureMergeCallHistory", "75CEEE30-CB38-4384-B434-E853EF977B41", false},
    {FeatureDbKeyOnServer, "featureDbKeyOnServer", "AC08C3EB-50CB-4BED-86C1-8E333fD73193", false},
    {FeatureAllowImportExportOfContent, "featureAllowImportExportOfContent",
     "B262E12C-7FE0-4183-A0F9-FC34CBE6A751", false},
    {FeatureEnableMessages, "featureEnableMessages", "FEF35A81-46A3-4AA2-A9BE-5CCEE7D4E689", false},
    {FeatureEnableVideoCalls, "featureEnableVideoCalls", "04BA7C3E-2CB9-4020-B65B-EEDA74CD6FB7", false},
    {FeatureEnableVideoAutoStart, "featureEnableVideoAutoStart", "92365A4C-7971-4745-92C1-CF16A601B489",
     true},
    {FeatureAllowCopyPaste, "featureAllowCopyPaste", "878BF3D6-F422-452C-A18C-245BF95833CC", false},
    {FeatureBlockScreenshots, "featureBlockScreenshots", "80AA7A15-20BB-439D-A5A5-7959B5F2370D", false},
    {FeatureFirebaseIntegration, "featureFirebaseIntegration", "B0C134B2-0A93-4379-9E3A-8F2943D34268", true},
    {FeatureKeyboardSpellCheck, "featureKeyboardSpellCheck", "81D5CF03-2300-4B2F-90F3-911D7ACB556C", true},
    {FeatureRecordAndShareLogs, "featureRecordAndShareLogs", "CED51F85-5A42-453E-A8B4-09C2ED401FC2", true},
    {FeatureAllowWeakBiometricAuthentication, "featureAllowWeakBiometricAuthentication",
     "B2DA79F6-9C23-41C9-AFD6-FC7B19CD2258", false},
    {FeatureAllowExternalAppTriggers, "featureAllowExternalAppTriggers",
     "FEF926AF-B418-4B32-891B-1DB9298B9461", false},
    {FeatureShowUnregisteredUsersInPhonebook, "featureShowUnregisteredUsersInPhonebook",
     "ABCC32AD-1FA0-470F-B621-B47066EA3041", false},
    {FeatureShowMessagesFromPush, "featureShowMessagesFromPush", "9D3D03BA-06E3-4A48-BC3A-C3E5C901BD28",
     false},
    {FeatureEnableIce, "featureEnableIce", "FF30EF32-6868-40D5-AA05-AF88AB6D4A09", false},
    {FeatureAllowChangeMapViewer, "featureAllowChangeMapViewer", "AD9C49D1-2CCA-475B-B8FF-B43730C8FB73",
     false},
    {FeatureLockAppOnLostServerConnection, "featureLockAppOnLostServerConnection",
     "371617E4-A4A2-4086-8617-9080BD826C04", true},
    {FeatureAlsoExpireSentMessages, "featureAlsoExpireSentMessages", "83B43BCE-0FA0-4713-9A72-103E4C6F0620",
     true},
    {FeatureAllowDatabaseExport, "featureAllowDatabaseExport", "16E77561-A3D4-4173-9DF5-EB8D32572761", false},
    {FeatureAllowImportOfContent, "featureAllowImportOfContent", "E2FDF321-64EC-4697-9DA3-E598DD58D329",
     false},
    {FeatureAllowExportOfContent, "featureAllowExportOfContent", "75AAA17C-492E-4D40-BCB2-8F86648ED61B",
     false},
    {FeatureShowSystemInformation, "featureShowSystemInformation", "44419CC3-7EE5-4B79-9B32-FA1777AB0204",
     true},
    {FeatureEnableConference, "featureEnableConference", "A2EECCC7-0D10-448D-8F05-BF48C7CA9DF9", false},
    {FeatureKeepDeletedMessageContentForArchive, "featureKeepDeletedMessageContentForArchive",
     "71328A97-7A19-4750-9025-EA22ABC21162", true},
    {FeatureKeepDeletedMessageEntryInMessageList, "featureKeepDeletedMessageEntryInMessageList",
     "AD55F636-1C8F-4F23-AAAB-596558B5678D", true},
    {FeatureKeepEditedMessageContentForArchive, "featureKeepEditedMessageContentForArchive",
     "142369FA-E94B-4314-936D-1751C756D747", true},
    {FeatureAllowDeleteMesssage, "featureAllowDeleteMesssage", "B56BAEDC-706D-4717-819C-3174E907CB34", true},
    {FeatureAllowEditMesssage, "featureAllowEditMesssage", "311C2787-64B2-4CA2-AC74-3DEB31CCEEF4", true},
    {FeatureAllowMarkdownMessage, "featureAllowMarkdownMessage", "B1AE4FDD-39A3-40B4-8774-EE1C11F8C82D",
     false},
    {FeatureEnableMigration, "featureEnableMigration", "69F62EAC-2C15-492F-A232-67CCB7439911", true},
    {FeatureContactSearchMinimum5, "featureContactSearchMinimum5", "D1622F69-E01F-4B42-98ED-B841F9FB6974",
     false},
    {FeatureRoomSizeLimit50, "featureRoomSizeLimit50", "135348EF-1255-4A32-AE5A-B22EA5E21D19", false},
    {FeatureAllowNotInRoomMentions, "featureAllowNotInRoomMentions", "19B3FD67-0BE1-4EF0-B403-F603F24E2C48",
     false},
    {FeatureUploadCallErrorLogs, "featureUploadCallErrorLogs", "64EB7750-AEF9-4566-A790-4CF4E0BDE4D3", false},
    {FeatureVantorelCongestionDetection, "featureVantorelCongestionDetection",
     "11E4604E-4EFB-4FCE-AE04-4F4E7DE026F8", false},
    {FeatureCallReports, "featureCallReports", "8D908937-8340-4759-952F-2BAF3B11236D", true},
    {FeatureReadStatusForAll, "featureReadStatusForAll", "EAEB107A-7B3B-48E8-B0CD-44A67C86F98B", true},
};

// Each feature alone: the default without a server value, and the server's value under its
// own GUID (so that two features with swapped GUIDs cannot both pass).
TEST_F(FeatureHandlerTest, EveryRowOfTheTableHasItsIndexGuidAndDefault) {
    // An added feature has to raise this number, and with it the index 39 that a later test uses
    // as the first one outside the table.
    ASSERT_EQ(featureTable.size(), 39u);
    for (size_t index = 0; index < featureTable.size(); ++index) {
        const FeatureRow& row = featureTable[index];
        SCOPED_TRACE(row.desktopProperty);
        EXPECT_EQ(static_cast<size_t>(row.feature), index);
        EXPECT_EQ(FeatureHandler::isFeatureEnabledByDefault(row.feature), row.enabledByDefault);
        // No row and no override is stored at this point, so the lookup has to end at the default.
        EXPECT_EQ(features.isFeatureEnabled(row.feature), row.enabledByDefault);

        // Stores the opposite of the default, so the answer can only come from this row.
        // FeatureRequireAuthentication is on by default, gets 0 here and must then read as off.
        storeServerValue(row.guid, row.enabledByDefault ? 0 : 1);
        EXPECT_EQ(features.isFeatureEnabled(row.feature), !row.enabledByDefault);
        // With earlier rows left in the table, a feature that looks up another feature's GUID
        // could find a leftover value and still pass.
        clearServerValues();
    }
}

TEST_F(FeatureHandlerTest, GuidsCompareAsExactText) {
    // Differs from the GUID in the table in one letter, 8E333F against 8E333f. The row is
    // therefore not found and the default, false, stands although 1 is stored.
    storeServerValue("AC08C3EB-50CB-4BED-86C1-8E333FD73193", 1);
    EXPECT_FALSE(features.isFeatureEnabled(FeatureDbKeyOnServer));
}

TEST_F(FeatureHandlerTest, AnOverrideBeatsTheServerValue) {
    // Both server values are the opposite of the defaults, so the two checks that follow prove
    // that the rows are read before overrides come into play.
    storeServerValue("AC08C3EB-50CB-4BED-86C1-8E333fD73193", 1);
    storeServerValue("8D908937-8340-4759-952F-2BAF3B11236D", 0);
    EXPECT_TRUE(features.isFeatureEnabled(FeatureDbKeyOnServer));
    EXPECT_FALSE(features.isFeatureEnabled(FeatureCallReports));

    // Each override contradicts its server row. If one were skipped, the lookup would return the
    // server value and the check below would fail.
    features.setFeatureOverrides({{FeatureDbKeyOnServer, false}, {FeatureCallReports, true}});

    EXPECT_FALSE(features.isFeatureEnabled(FeatureDbKeyOnServer));
    EXPECT_TRUE(features.isFeatureEnabled(FeatureCallReports));
    // This feature has neither an override nor a row. A list that doesn't mention it leads on to
    // the default, and that counts as no parse error.
    EXPECT_FALSE(features.isFeatureEnabled(FeatureEnableIce));
    EXPECT_EQ(parseErrors(), 0u);
}

TEST_F(FeatureHandlerTest, OverridesAreStoredAsCompactJsonAndReplacedAsAWhole) {
    // In the expected text the elements keep the order given here, the keys within each are sorted
    // by name, and features appear as their numbers, 2 and 16.
    features.setFeatureOverrides({{FeatureDbKeyOnServer, false}, {FeatureEnableIce, true}});
    EXPECT_EQ(features.getFeatureOverridesText(),
              R"([{"enabled":false,"feature":2},{"enabled":true,"feature":16}])");
    EXPECT_EQ(Settings::getValue(database, UserSettingFeatureOverrides, std::string()),
              features.getFeatureOverridesText());

    // The new list isn't merged with the old one: FeatureEnableIce was overridden to true above
    // and now falls back to its default, false.
    features.setFeatureOverrides({});
    EXPECT_EQ(features.getFeatureOverridesText(), "[]");
    EXPECT_FALSE(features.isFeatureEnabled(FeatureEnableIce));
}

TEST_F(FeatureHandlerTest, UnreadableOverridesFallBackToTheServerValueOrTheDefault) {
    // Makes the two fallbacks distinct: FeatureEnableIce is off by default and reads true only
    // through this row, while FeatureCallReports has no row and reads true by default.
    storeServerValue("FF30EF32-6868-40D5-AA05-AF88AB6D4A09", 1);
    struct Case {
        std::string text;
        // of the two questions below; "enabled" is only read for the asked feature
        size_t errors;
    };
    // Each of the two questions parses the text anew and logs its own failure, hence mostly 2. In
    // the second case the element is readable up to its feature number, 16. Only the question
    // about FeatureEnableIce goes on to "enabled" and fails on the 1, which is no boolean; the
    // question about FeatureCallReports, number 37, passes over it.
    const std::vector<Case> cases{
        {"not json", 2},
        {R"([{"feature":16,"enabled":1}])", 1},
        {R"([{"feature":"16","enabled":false}])", 2},
        {R"([{"enabled":false}])", 2},
        {R"([16])", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this the error counts of earlier cases would add to this one.
        log.clear();
        storeOverrides(c.text);
        EXPECT_TRUE(features.isFeatureEnabled(FeatureEnableIce));
        EXPECT_TRUE(features.isFeatureEnabled(FeatureCallReports));
        EXPECT_EQ(parseErrors(), c.errors);
        EXPECT_TRUE(log.mentionsAtLevel(0, "Failed to parse JSON"));
        // The getter hands back the stored text as it is, even when it can't be parsed.
        EXPECT_EQ(features.getFeatureOverridesText(), c.text);
    }
}

TEST_F(FeatureHandlerTest, ABrokenElementHidesOnlyTheOverridesAfterIt) {
    // The list is searched from the front and the search ends at the first match or the first
    // broken element. Feature 37 matches before the element without a "feature" is reached.
    // Feature 2 stands behind that element, so its override is never seen.
    storeOverrides(R"([{"feature":37,"enabled":false},{"enabled":true},{"feature":2,"enabled":true}])");

    // On by default, so false shows that the override was applied.
    EXPECT_FALSE(features.isFeatureEnabled(FeatureCallReports));
    EXPECT_EQ(parseErrors(), 0u);
    EXPECT_FALSE(features.isFeatureEnabled(FeatureDbKeyOnServer));
    // Not in the list at all, but the search for it still runs into the broken element, which adds
    // the second error before the default is used.
    EXPECT_TRUE(features.isFeatureEnabled(FeatureReadStatusForAll));
    EXPECT_EQ(parseErrors(), 2u);
}

TEST_F(FeatureHandlerTest, AnIndexOutsideTheTableIsOffWithoutAnyLookUp) {
    // Both entries say enabled, so 39 and -1 would read as on if the override list were consulted
    // for them.
    storeOverrides(R"([{"feature":39,"enabled":true},{"feature":-1,"enabled":true}])");
    storeServerValue("", 1);
    // The last valid number is 38, so these are the first one above the table, the first below it
    // and one far outside.
    for (const int32_t index : {39, -1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(features.isFeatureEnabled(static_cast<Feature>(index)));
        EXPECT_FALSE(FeatureHandler::isFeatureEnabledByDefault(static_cast<Feature>(index)));
    }
}

// The application may hand the engine a feature handler of its own; the lookup asks for the
// override list through the handler's own operation.
TEST_F(FeatureHandlerTest, OverridesAreReadThroughTheHandlersOwnOperation) {
    // Shares the database with the fixture's handler but supplies its own override text. Nothing
    // is stored in the settings, so the two handlers differ only in this operation.
    class FixedOverrides : public FeatureHandler {
    public:
        using FeatureHandler::FeatureHandler;
        // Feature 0 is FeatureRequireAuthentication, which is on by default, so reading it as off
        // proves that this text was used.
        std::string getFeatureOverridesText() override { return R"([{"feature":0,"enabled":false}])"; }
    };
    FixedOverrides fixed(database);
    EXPECT_FALSE(fixed.isFeatureEnabled(FeatureRequireAuthentication));
    EXPECT_TRUE(features.isFeatureEnabled(FeatureRequireAuthentication));
}

} // namespace
} // namespace vantorel
