/*
 * Numbers the switches that callers pass to FeatureHandler to ask whether a feature is on or to
 * override it locally.
 */
#pragma once

// The server's feature switches, by the SDK's index. The server names each by a GUID; the
// feature handler maps the two and knows each one's default.

#include <cstdint>

namespace vantorel {

// The numbers are also data: the stored override list names a feature by its index, so {"enabled":
// true, "feature": 4} means FeatureEnableMessages. Renumbering an entry would make overrides
// already stored act on another switch. The fixed int32_t base lets an integer outside the list be
// cast to this type without undefined behaviour.
enum Feature : int32_t {
    FeatureRequireAuthentication = 0,
    FeatureMergeCallHistory = 1,
    FeatureDbKeyOnServer = 2,
    FeatureAllowImportExportOfContent = 3,
    FeatureEnableMessages = 4,
    FeatureEnableVideoCalls = 5,
    FeatureEnableVideoAutoStart = 6,
    FeatureAllowCopyPaste = 7,
    FeatureBlockScreenshots = 8,
    FeatureFirebaseIntegration = 9,
    FeatureKeyboardSpellCheck = 10,
    FeatureRecordAndShareLogs = 11,
    FeatureAllowWeakBiometricAuthentication = 12,
    FeatureAllowExternalAppTriggers = 13,
    FeatureShowUnregisteredUsersInPhonebook = 14,
    FeatureShowMessagesFromPush = 15,
    FeatureEnableIce = 16,
    FeatureAllowChangeMapViewer = 17,
    FeatureLockAppOnLostServerConnection = 18,
    FeatureAlsoExpireSentMessages = 19,
    FeatureAllowDatabaseExport = 20,
    FeatureAllowImportOfContent = 21,
    FeatureAllowExportOfContent = 22,
    FeatureShowSystemInformation = 23,
    FeatureEnableConference = 24,
    FeatureKeepDeletedMessageContentForArchive = 25,
    FeatureKeepDeletedMessageEntryInMessageList = 26,
    FeatureKeepEditedMessageContentForArchive = 27,
    FeatureAllowDeleteMesssage = 28,
    FeatureAllowEditMesssage = 29,
    FeatureAllowMarkdownMessage = 30,
    FeatureEnableMigration = 31,
    FeatureContactSearchMinimum5 = 32,
    FeatureRoomSizeLimit50 = 33,
    FeatureAllowNotInRoomMentions = 34,
    FeatureUploadCallErrorLogs = 35,
    FeatureVantorelCongestionDetection = 36,
    FeatureCallReports = 37,
    // The values run from 0 to 38 without a gap, so 39 is the next free one.
    FeatureReadStatusForAll = 38,
};

} // namespace vantorel
