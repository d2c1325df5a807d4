/*
 * Lets QML bind to feature switches without calling the SDK on each read: the getters return
 * cached values, and refresh is the one place that writes them. A single number ties everything
 * together, being at once the SDK's feature number, the index into values_ and the place of the
 * property in the declaration list. Inserting, removing or reordering a feature therefore means
 * changing the property, the getter's index and kFeatureCount together. Control enters through the
 * constructor, a direct call of refresh or the download slot, and leaves through the change
 * signals.
 */
#pragma once

#include "communication-sdk/AccountMessages.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <array>

// A forward declaration is enough while this header only holds and passes pointers; the
// implementation includes the full type, which it needs to connect to the signal and ask for
// features.
class DesktopMessenger;

// The server's feature table as QML properties: one bool per SDK feature number, declared in
// that order, each with a change signal. A refresh asks the SDK for every number in
// ascending order and emits the signal of each value that changed, at once; it follows every
// settings download. GUI thread only.
class FeatureRepository : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool featureRequireAuthentication READ featureRequireAuthentication NOTIFY
                   featureRequireAuthenticationChanged)
    Q_PROPERTY(
        bool featureMergeCallHistory READ featureMergeCallHistory NOTIFY featureMergeCallHistoryChanged)
    Q_PROPERTY(bool featureDbKeyOnServer READ featureDbKeyOnServer NOTIFY featureDbKeyOnServerChanged)
    Q_PROPERTY(bool featureAllowImportExportOfContent READ featureAllowImportExportOfContent NOTIFY
                   featureAllowImportExportOfContentChanged)
    Q_PROPERTY(bool featureEnableMessages READ featureEnableMessages NOTIFY featureEnableMessagesChanged)
    Q_PROPERTY(
        bool featureEnableVideoCalls READ featureEnableVideoCalls NOTIFY featureEnableVideoCallsChanged)
    Q_PROPERTY(bool featureEnableVideoAutoStart READ featureEnableVideoAutoStart NOTIFY
                   featureEnableVideoAutoStartChanged)
    Q_PROPERTY(bool featureAllowCopyPaste READ featureAllowCopyPaste NOTIFY featureAllowCopyPasteChanged)
    Q_PROPERTY(
        bool featureBlockScreenshots READ featureBlockScreenshots NOTIFY featureBlockScreenshotsChanged)
    Q_PROPERTY(bool featureFirebaseIntegration READ featureFirebaseIntegration NOTIFY
                   featureFirebaseIntegrationChanged)
    Q_PROPERTY(
        bool featureKeyboardSpellCheck READ featureKeyboardSpellCheck NOTIFY featureKeyboardSpellCheckChanged)
    Q_PROPERTY(
        bool featureRecordAndShareLogs READ featureRecordAndShareLogs NOTIFY featureRecordAndShareLogsChanged)
    Q_PROPERTY(bool featureAllowWeakBiometricAuthentication READ featureAllowWeakBiometricAuthentication
                   NOTIFY featureAllowWeakBiometricAuthenticationChanged)
    Q_PROPERTY(bool featureAllowExternalAppTriggers READ featureAllowExternalAppTriggers NOTIFY
                   featureAllowExternalAppTriggersChanged)
    Q_PROPERTY(bool featureShowUnregisteredUsersInPhonebook READ featureShowUnregisteredUsersInPhonebook
                   NOTIFY featureShowUnregisteredUsersInPhonebookChanged)
    Q_PROPERTY(bool featureShowMessagesFromPush READ featureShowMessagesFromPush NOTIFY
                   featureShowMessagesFromPushChanged)
    Q_PROPERTY(bool featureEnableIce READ featureEnableIce NOTIFY featureEnableIceChanged)
    Q_PROPERTY(bool featureAllowChangeMapViewer READ featureAllowChangeMapViewer NOTIFY
                   featureAllowChangeMapViewerChanged)
    Q_PROPERTY(bool featureLockAppOnLostServerConnection READ featureLockAppOnLostServerConnection NOTIFY
                   featureLockAppOnLostServerConnectionChanged)
    Q_PROPERTY(bool featureAlsoExpireSentMessages READ featureAlsoExpireSentMessages NOTIFY
                   featureAlsoExpireSentMessagesChanged)
    Q_PROPERTY(bool featureAllowDatabaseExport READ featureAllowDatabaseExport NOTIFY
                   featureAllowDatabaseExportChanged)
    Q_PROPERTY(bool featureAllowImportOfContent READ featureAllowImportOfContent NOTIFY
                   featureAllowImportOfContentChanged)
    Q_PROPERTY(bool featureAllowExportOfContent READ featureAllowExportOfContent NOTIFY
                   featureAllowExportOfContentChanged)
    Q_PROPERTY(bool featureShowSystemInformation READ featureShowSystemInformation NOTIFY
                   featureShowSystemInformationChanged)
    Q_PROPERTY(
        bool featureEnableConference READ featureEnableConference NOTIFY featureEnableConferenceChanged)
    Q_PROPERTY(bool featureKeepDeletedMessageContentForArchive READ featureKeepDeletedMessageContentForArchive
                   NOTIFY featureKeepDeletedMessageContentForArchiveChanged)
    Q_PROPERTY(
        bool featureKeepDeletedMessageEntryInMessageList READ featureKeepDeletedMessageEntryInMessageList
            NOTIFY featureKeepDeletedMessageEntryInMessageListChanged)
    Q_PROPERTY(bool featureKeepEditedMessageContentForArchive READ featureKeepEditedMessageContentForArchive
                   NOTIFY featureKeepEditedMessageContentForArchiveChanged)
    Q_PROPERTY(bool featureAllowDeleteMesssage READ featureAllowDeleteMesssage NOTIFY
                   featureAllowDeleteMesssageChanged)
    Q_PROPERTY(
        bool featureAllowEditMesssage READ featureAllowEditMesssage NOTIFY featureAllowEditMesssageChanged)
    Q_PROPERTY(bool featureAllowMarkdownMessage READ featureAllowMarkdownMessage NOTIFY
                   featureAllowMarkdownMessageChanged)
    Q_PROPERTY(bool featureEnableMigration READ featureEnableMigration NOTIFY featureEnableMigrationChanged)
    Q_PROPERTY(bool featureContactSearchMinimum5 READ featureContactSearchMinimum5 NOTIFY
                   featureContactSearchMinimum5Changed)
    Q_PROPERTY(bool featureRoomSizeLimit50 READ featureRoomSizeLimit50 NOTIFY featureRoomSizeLimit50Changed)
    Q_PROPERTY(bool featureAllowNotInRoomMentions READ featureAllowNotInRoomMentions NOTIFY
                   featureAllowNotInRoomMentionsChanged)
    Q_PROPERTY(bool featureUploadCallErrorLogs READ featureUploadCallErrorLogs NOTIFY
                   featureUploadCallErrorLogsChanged)
    Q_PROPERTY(bool featureVantorelCongestionDetection READ featureVantorelCongestionDetection NOTIFY
                   featureVantorelCongestionDetectionChanged)
    Q_PROPERTY(bool featureCallReports READ featureCallReports NOTIFY featureCallReportsChanged)
    Q_PROPERTY(
        bool featureReadStatusForAll READ featureReadStatusForAll NOTIFY featureReadStatusForAllChanged)
public:
    // Sizes values_ and bounds the loop in refresh, so it must equal the number of properties
    // declared above: 39 features, numbered 0 to 38. Raised to 40 without a new property, the loop
    // would ask for feature 39 and could store its value, but the property lookup would find
    // nothing and no signal would go out.
    static constexpr int kFeatureCount = 39;

    // Fills the cache before returning, so the getters are usable at once; the caller cannot yet
    // have connected a handler and has to read the initial values. A null messenger is accepted:
    // every feature then reads false and no download is listened for.
    explicit FeatureRepository(DesktopMessenger* messenger, QObject* parent = nullptr);
    // Ends the download connection while the members still exist; the messenger is not deleted
    // here.
    ~FeatureRepository() override;

    // Each getter returns its cached slot, so a read is cheap and cannot throw, but it is only as
    // fresh as the last refresh. The index is written by hand and must match the property's place:
    // a wrong one would still compile and show another feature's value, with the signal firing for
    // the wrong change.
    bool featureRequireAuthentication() const { return values_[0]; }
    bool featureMergeCallHistory() const { return values_[1]; }
    bool featureDbKeyOnServer() const { return values_[2]; }
    bool featureAllowImportExportOfContent() const { return values_[3]; }
    bool featureEnableMessages() const { return values_[4]; }
    bool featureEnableVideoCalls() const { return values_[5]; }
    bool featureEnableVideoAutoStart() const { return values_[6]; }
    bool featureAllowCopyPaste() const { return values_[7]; }
    bool featureBlockScreenshots() const { return values_[8]; }
    bool featureFirebaseIntegration() const { return values_[9]; }
    bool featureKeyboardSpellCheck() const { return values_[10]; }
    bool featureRecordAndShareLogs() const { return values_[11]; }
    bool featureAllowWeakBiometricAuthentication() const { return values_[12]; }
    bool featureAllowExternalAppTriggers() const { return values_[13]; }
    bool featureShowUnregisteredUsersInPhonebook() const { return values_[14]; }
    bool featureShowMessagesFromPush() const { return values_[15]; }
    bool featureEnableIce() const { return values_[16]; }
    bool featureAllowChangeMapViewer() const { return values_[17]; }
    bool featureLockAppOnLostServerConnection() const { return values_[18]; }
    bool featureAlsoExpireSentMessages() const { return values_[19]; }
    bool featureAllowDatabaseExport() const { return values_[20]; }
    // Import and export each have their own value, and neither is derived from the combined
    // feature 3: the SDK can report 3 as off and 21 as on, and a caller that cares about both has
    // to read both.
    bool featureAllowImportOfContent() const { return values_[21]; }
    bool featureAllowExportOfContent() const { return values_[22]; }
    bool featureShowSystemInformation() const { return values_[23]; }
    bool featureEnableConference() const { return values_[24]; }
    bool featureKeepDeletedMessageContentForArchive() const { return values_[25]; }
    bool featureKeepDeletedMessageEntryInMessageList() const { return values_[26]; }
    bool featureKeepEditedMessageContentForArchive() const { return values_[27]; }
    bool featureAllowDeleteMesssage() const { return values_[28]; }
    bool featureAllowEditMesssage() const { return values_[29]; }
    bool featureAllowMarkdownMessage() const { return values_[30]; }
    bool featureEnableMigration() const { return values_[31]; }
    // The number belongs to the name, not to the result: this and the room size getter below
    // answer only on or off, and applying a limit is left to the caller.
    bool featureContactSearchMinimum5() const { return values_[32]; }
    bool featureRoomSizeLimit50() const { return values_[33]; }
    bool featureAllowNotInRoomMentions() const { return values_[34]; }
    bool featureUploadCallErrorLogs() const { return values_[35]; }
    bool featureVantorelCongestionDetection() const { return values_[36]; }
    bool featureCallReports() const { return values_[37]; }
    bool featureReadStatusForAll() const { return values_[38]; }

    // Asks the SDK for every feature again.
    void refresh();

public slots:
    // Runs from the event loop after a download is announced, since the connection is queued. A
    // null response or one for other content is ignored and leaves the cache as it was.
    void DownloadedContentEvent(vantorel::DownloadedContentRespPtr response);

signals:
    // The change signals carry no value, so a handler reads the getter, which already holds the
    // new one. They are emitted by refresh through each property's NOTIFY entry and not by name,
    // so a search for a signal's name does not lead to the place that emits it.
    void featureRequireAuthenticationChanged();
    void featureMergeCallHistoryChanged();
    void featureDbKeyOnServerChanged();
    void featureAllowImportExportOfContentChanged();
    void featureEnableMessagesChanged();
    void featureEnableVideoCallsChanged();
    void featureEnableVideoAutoStartChanged();
    void featureAllowCopyPasteChanged();
    void featureBlockScreenshotsChanged();
    void featureFirebaseIntegrationChanged();
    void featureKeyboardSpellCheckChanged();
    void featureRecordAndShareLogsChanged();
    void featureAllowWeakBiometricAuthenticationChanged();
    void featureAllowExternalAppTriggersChanged();
    void featureShowUnregisteredUsersInPhonebookChanged();
    void featureShowMessagesFromPushChanged();
    void featureEnableIceChanged();
    void featureAllowChangeMapViewerChanged();
    void featureLockAppOnLostServerConnectionChanged();
    void featureAlsoExpireSentMessagesChanged();
    void featureAllowDatabaseExportChanged();
    void featureAllowImportOfContentChanged();
    void featureAllowExportOfContentChanged();
    void featureShowSystemInformationChanged();
    void featureEnableConferenceChanged();
    void featureKeepDeletedMessageContentForArchiveChanged();
    void featureKeepDeletedMessageEntryInMessageListChanged();
    void featureKeepEditedMessageContentForArchiveChanged();
    void featureAllowDeleteMesssageChanged();
    void featureAllowEditMesssageChanged();
    void featureAllowMarkdownMessageChanged();
    void featureEnableMigrationChanged();
    void featureContactSearchMinimum5Changed();
    void featureRoomSizeLimit50Changed();
    void featureAllowNotInRoomMentionsChanged();
    void featureUploadCallErrorLogsChanged();
    void featureVantorelCongestionDetectionChanged();
    void featureCallReportsChanged();
    // Belongs to the last number, 38, so when it fires, every other value has already been brought
    // up to date by the same refresh. A handler of a lower number may still read old values for
    // higher ones.
    void featureReadStatusForAllChanged();

private:
    // False can mean that the feature is off, that there is no messenger or that the SDK threw;
    // the caller cannot tell these apart, and only the last is logged.
    bool askEnabled(int feature) const;

    // Not owned. QPointer turns null when the messenger is destroyed, so a later refresh reads
    // every feature as off instead of following a dangling pointer.
    QPointer<DesktopMessenger> messenger_;
    // Kept for the destructor; stays empty when no messenger was given, and disconnecting it then
    // does nothing.
    QMetaObject::Connection downloads_;
    // The braces start every value at false, which refresh needs because it compares before it
    // writes. The first refresh thus signals only the features that are on.
    std::array<bool, kFeatureCount> values_{};
};
