/*
 * Builds a table that drives each listed method of `Messenger` through the same three checks: the
 * text of its answer, the text of the engine call and the text of its log line. `facadeCases` is
 * instantiated with the test's own sample type and returns the rows by value. A row holds no
 * messenger or samples, since its lambda receives both when the test runs it, so one table can
 * serve many messengers. `kUrl`, `kText`, `answered` and `describe` are reached through the type
 * and must be static. The first two are read while the table is built, before a sample object is
 * needed.
 */
#pragma once

// Every method of the public facade as a row: how to call it with a set of sample objects,
// the engine operation it stands for, its answer and its log line. A test supplies the
// samples (with the members the rows name, and `answered` and `describe` that turn a result
// or an object into text)
// and decides what each row must show.

#include "communication-sdk/Attachment.h"
#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/Location.h"
#include "communication-sdk/MediaRequests.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/SystemInfo.h"
#include "communication-sdk/Team.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantorel::test {

// One facade method: how the test calls it (giving back the facade's answer as text, or
// nothing for a method without one), the engine call it must make, and its log line
// ("{room}", "{call}" and "{call2}" stand for the objects' ids) at the SDK level given.
template <class Samples> struct FacadeCase {
    // Labels the row, but does not identify it: overloads share a name, as with the four
    // `getMessages` rows, and `addParticipant` appears both for a call and for a room. Anything
    // that needs a unique key, such as a generated test name, has to add the row's index or
    // similar. The pointer does not own its text, so give it a string literal, which outlives each
    // copy of the row; the `c_str()` of a temporary string would dangle. The rows fill these
    // members by position, and the neighbouring text members would still compile if two of them
    // were swapped.
    const char* method;
    // Makes the facade call and turns the outcome into text, so methods with unrelated return
    // types fit one signature. Methods that return a value usually go through `S::answered`, while
    // a method without one is called first and the lambda then returns `kNothing`. A few rows
    // build the text themselves: `getSystemInfo` joins two ids and the described participant with
    // spaces, and `getTransport` passes the address from `dynamic_cast<const void*>`, which points
    // to the most derived object whatever interface the pointer had. The messenger and samples
    // arrive as references, so the test must keep them alive during the call.
    std::function<std::string(Messenger&, Samples&)> call;
    // Shows the arguments as the engine should receive them, which can be more than the caller
    // passed. `deleteRoom(room, callback)` expects `deleteRoom(room, 0, callback)`, and
    // `getMessages(0, 50, callback)` expects a leading null and a false. Strings are quoted, enums
    // appear as numbers, sample objects by a bare label, vectors as `[anna, ben]` and a
    // `BaseParticipantList` as `list[anna, ben]`, so the text tells overloads apart. The operation
    // may have another name than the method: `getDatabaseKey` expects `getPrefixedDbKey()`. A
    // recording engine has to produce this notation exactly, spaces included, if the texts are
    // compared as they stand.
    std::string engine;
    // What `call` should return when the engine gives its prepared answer. Some numbers are too
    // large for a narrower type, so a lossy conversion on the way would show: 1099511627776 is 2
    // to the power of 40 and would become 0 if cut to 32 bits, and 40000 would become -25536 in a
    // signed 16-bit integer. The `getValue` rows pass 3 and "none" as fallbacks but expect the
    // engine's answer instead, so a facade that merely handed the fallback back would not match.
    std::string answer;
    std::string line = {};
    // Because rows are filled by position, a row that sets a level must spell out `line` as well.
    // One row does so: `doCall` with an existing call and a list of people expects its line at 3,
    // while the other rows keep 2. Rows without a log line carry 2 too, so the level alone does
    // not tell whether a line is expected; look at `line` for that.
    int level = 2;
};

// Serves on both sides of the rows for methods without a result: the lambda returns it after the
// call, and the same constant is the expected answer. Such a row therefore matches on the answer
// whatever the facade did, and only the engine text and the log line check anything. If one of
// these methods later gains a result, its lambda must be changed to pass that result on, or the
// new value goes unchecked. The lambdas can name this constant without capturing it because it
// lives at namespace scope, and returning it yields a copy.
inline const std::string kNothing;
// The double quotes are part of the value, since the raw string's delimiters are only the outer
// `R"(` and `)"`. `S::answered` therefore has to put quotes around a string result, and the engine
// behind the facade has to answer `engine's answer` without them. The constant is not limited to
// requests with a callback: plain text getters such as `getSdkVersion` and `getStorageDirectory`
// expect it too. `getDatabaseKey` differs, because its lambda builds a string from `c_str()`
// without `S::answered`, so it expects `key` unquoted.
inline const std::string kRequestId = R"("engine's answer")";

// clang-format off
template <class Samples> std::vector<FacadeCase<Samples>> facadeCases() {
    using M = Messenger;
    using S = Samples;
    // Three rows use this local and so capture with `[=]`, which stores a copy in the closure. A
    // capture by reference would dangle, because the rows outlive this function. The other lambdas
    // need only their parameters, static members and namespace constants, so they capture nothing.
    // The expected engine text shows this order as 1, while the `getFavorites` row that passes no
    // order expects 0, which keeps the two overloads distinguishable. The table is built anew on
    // each call, and its rows are copied from the initializer list into the vector, so whatever a
    // row holds must be copyable.
    const auto sortedByLastName = PhonebookSortOrder::LastName;
    return {
        // Life cycle, configuration, provisioning and account.
        {"enterForegroundMode", [](M& m, S&) { m.enterForegroundMode(); return kNothing; }, "enterForegroundMode()", kNothing},
        {"enterBackgroundMode", [](M& m, S&) { m.enterBackgroundMode(); return kNothing; }, "enterBackgroundMode()", kNothing},
        {"activate", [](M& m, S&) { m.activate(ActivateReason::IncomingCall); return kNothing; }, "activate(1)", kNothing},
        {"requestSelfDestruct", [](M& m, S&) { m.requestSelfDestruct(); return kNothing; }, "requestSelfDestruct()", kNothing},
        {"deleteAllContent", [](M& m, S&) { m.deleteAllContent(); return kNothing; }, "deleteAllContent()", kNothing},
        {"setClientCapabilities", [](M& m, S&) { m.setClientCapabilities({VOIP, MIGRATION}); return kNothing; }, "setClientCapabilities([0, 104])", kNothing},
        {"setFeatureOverrides", [](M& m, S&) { m.setFeatureOverrides({{static_cast<Feature>(31), true}, {static_cast<Feature>(2), false}}); return kNothing; }, "setFeatureOverrides([(31, true), (2, false)])", kNothing},
        {"setSecureStorageEncryption", [](M& m, S&) { m.setSecureStorageEncryption(false); return kNothing; }, "setSecureStorageEncryption(false)", kNothing},
        {"setPhonebookAndSettingsSeconds", [](M& m, S&) { m.setPhonebookAndSettingsSeconds(90); return kNothing; }, "setPhonebookAndSettingsSeconds(90)", kNothing},
        {"setAudioDeviceMode", [](M& m, S&) { m.setAudioDeviceMode(1); return kNothing; }, "setAudioDeviceMode(1)", kNothing},
        {"setServerEndpointLoader", [](M& m, S& s) { m.setServerEndpointLoader(s.loader); return kNothing; }, "setServerEndpointLoader(loader)", kNothing},
        {"getTransport", [](M& m, S&) { return S::describe(dynamic_cast<const void*>(m.getTransport().get())); }, "getTransport()", "transport"},
        {"isProvisioned", [](M& m, S&) { return S::answered(m.isProvisioned(false)); }, "isProvisioned(false, true)", "true"},
        {"tryDownloadProvisioning", [](M& m, S& s) { return S::answered(m.tryDownloadProvisioning(s.kUrl, s.callback)); }, std::string("tryDownloadProvisioning(\"") + S::kUrl + "\", callback)", kRequestId, "tryDownloadProvisioning"},
        {"doProvisioning", [](M& m, S& s) { return S::answered(m.doProvisioning(s.kUrl, s.callback)); }, std::string("doProvisioning(\"") + S::kUrl + "\", callback)", kRequestId, "doProvisioning"},
        {"removeProvisioning", [](M& m, S&) { m.removeProvisioning(); return kNothing; }, "removeProvisioning()", kNothing, "removeProvisioning"},
        {"registerDevice", [](M& m, S& s) { return S::answered(m.registerDevice("desk", "Tavimo", "1.2", "Maker", "Model", "Debian", "12", true, {s.pushToken}, s.callback)); },
         R"(registerDevice("desk", "Tavimo", "1.2", "Maker", "Model", "Debian", "12", true, [push token], callback))", kRequestId},
        {"refreshPhonebook", [](M& m, S&) { m.refreshPhonebook(); return kNothing; }, "refreshPhonebook()", kNothing},
        {"getSystemInfo", [](M& m, S&) { const auto info = m.getSystemInfo(); return info->getUserId() + " " + info->getSipId() + " " + S::describe(info->getOwnParticipant()); },
         "getSystemInfo(null)", "anna@example.org sip:anna@example.org answered participant"},
        {"getOwnParticipant", [](M& m, S&) { return S::answered(m.getOwnParticipant()); }, "getOwnParticipant()", "answered participant"},
        {"isOnline", [](M& m, S&) { return S::answered(m.isOnline()); }, "isOnline()", "true"},
        {"getRegistrationStatus", [](M& m, S&) { return S::answered(m.getRegistrationStatus()); }, "getRegistrationStatus()", "2"},
        {"getSdkVersion", [](M& m, S&) { return S::answered(m.getSdkVersion()); }, "getSdkVersion()", kRequestId},
        {"getStorageDirectory", [](M& m, S&) { return S::answered(m.getStorageDirectory()); }, "getStorageDirectory()", kRequestId},
        {"getTempDirectory", [](M& m, S&) { return S::answered(m.getTempDirectory()); }, "getTempDirectory()", kRequestId},
        {"getDatabaseFilePath", [](M& m, S&) { return S::answered(m.getDatabaseFilePath()); }, "getDatabaseFilePath()", kRequestId},
        {"setBackgroundPolicyMode", [](M& m, S&) { m.setBackgroundPolicyMode(static_cast<BackgroundPolicyVariant>(1)); return kNothing; }, "setBackgroundPolicyMode(1)", kNothing},
        {"setLongRunningTaskProvider", [](M& m, S& s) { m.setLongRunningTaskProvider(s.tasks); return kNothing; }, "setLongRunningTaskProvider(tasks)", kNothing},
        {"addAddOn", [](M& m, S& s) { m.addAddOn(s.addOn); return kNothing; }, "addAddOn(add-on)", kNothing},
        {"getClientId", [](M& m, S&) { return S::answered(m.getClientId()); }, "getClientId()", kRequestId},
        {"setPhonebookVersion", [](M& m, S&) { m.setPhonebookVersion(3, 1); return kNothing; }, "setPhonebookVersion(3, 1)", kNothing},
        {"setFeatureHandler", [](M& m, S& s) { m.setFeatureHandler(s.features); return kNothing; }, "setFeatureHandler(features)", kNothing},
        {"renewClientCertificate", [](M& m, S&) { m.renewClientCertificate(); return kNothing; }, "renewClientCertificate(false)", kNothing},
        {"getClientCertificateExpiry", [](M& m, S&) { return S::answered(m.getClientCertificateExpiry()); }, "getClientCertificateExpiry()", kRequestId},
        {"getQpvClientCertificateCommonName", [](M& m, S&) { return S::answered(m.getQpvClientCertificateCommonName()); }, "getQpvClientCertificateCommonName()", kRequestId},
        // Device migration and the start-up state.
        {"isMigrationAvailable", [](M& m, S&) { return S::answered(m.isMigrationAvailable()); }, "isMigrationAvailable()", "true"},
        {"getMigrationDevices", [](M& m, S& s) { return S::answered(m.getMigrationDevices(s.callback)); }, "getMigrationDevices(callback)", kRequestId},
        {"startMigrationImport", [](M& m, S& s) { return S::answered(m.startMigrationImport(s.callback)); }, "startMigrationImport(callback)", kRequestId},
        {"startMigrationExport", [](M& m, S& s) { return S::answered(m.startMigrationExport("session-8", s.callback)); }, R"(startMigrationExport("session-8", callback))", kRequestId},
        {"skipMigration", [](M& m, S&) { m.skipMigration(); return kNothing; }, "skipMigration()", kNothing},
        {"cancelMigration", [](M& m, S&) { m.cancelMigration(); return kNothing; }, "cancelMigration()", kNothing},
        {"getMigrationStatus", [](M& m, S&) { return S::answered(m.getMigrationStatus()); }, "getMigrationStatus()", "answered progress"},
        {"getMigrationSessionId", [](M& m, S&) { return S::answered(m.getMigrationSessionId()); }, "getMigrationSessionId()", kRequestId},
        {"getStartupState", [](M& m, S&) { return S::answered(m.getStartupState()); }, "getStartupState()", "42"},
        {"getDatabaseKey", [](M& m, S&) { return std::string(m.getDatabaseKey().c_str()); }, "getPrefixedDbKey()", "key"},
        // The messenger's own queries.
        {"getParticipantFromSip", [](M& m, S&) { return S::answered(m.getParticipantFromSip("sip:ben@example.org")); }, R"(getParticipantFromSip("sip:ben@example.org"))", "answered participant"},
        {"getParticipantFromUserId", [](M& m, S&) { return S::answered(m.getParticipantFromUserId("ben@example.org")); }, R"(getParticipantFromUserId("ben@example.org"))", "answered participant"},
        {"isFeatureEnabled", [](M& m, S&) { return S::answered(m.isFeatureEnabled(static_cast<Feature>(25))); }, "isFeatureEnabled(25)", "true"},
        {"setAppGroupId", [](M& m, S&) { m.setAppGroupId("group.tavimo"); return kNothing; }, R"(setAppGroupId("group.tavimo"))", kNothing},
        {"decryptPushMessage", [](M& m, S&) { return S::answered(m.decryptPushMessage("cGF5bG9hZA==")); }, R"(decryptPushMessage("cGF5bG9hZA=="))", kRequestId},
        {"getNofUnreadMessages", [](M& m, S&) { return S::answered(m.getNofUnreadMessages()); }, "getNofUnreadMessages()", "1099511627776"},
        {"getMissedCallCount", [](M& m, S&) { return S::answered(m.getMissedCallCount()); }, "getMissedCallCount()", "40000"},
        {"setKeychainGroupId", [](M& m, S&) { m.setKeychainGroupId("keys.tavimo"); return kNothing; }, R"(setKeychainGroupId("keys.tavimo"))", kNothing},
        // Directory, lookups and call history.
        {"getUsersInPhonebook", [](M& m, S& s) { return S::answered(m.getUsersInPhonebook(s.phonebookQuery, s.callback)); }, "getUsersInPhonebook(phonebook query, callback)", kRequestId},
        {"getUsersInPhonebook", [=](M& m, S& s) { return S::answered(m.getUsersInPhonebook("Acme", "Sales", true, false, sortedByLastName, s.callback)); },
         R"(getUsersInPhonebook("Acme", "Sales", true, false, 1, callback))", kRequestId},
        {"getCompanyAndDepartment", [](M& m, S& s) { return S::answered(m.getCompanyAndDepartment(s.phonebookQuery, s.callback)); }, "getCompanyAndDepartment(phonebook query, callback)", kRequestId},
        {"getCompanyAndDepartment", [](M& m, S& s) { return S::answered(m.getCompanyAndDepartment(true, s.callback)); }, "getCompanyAndDepartment(true, callback)", kRequestId},
        {"getEmergencyLists", [](M& m, S& s) { return S::answered(m.getEmergencyLists(s.callback)); }, "getEmergencyLists(callback)", kRequestId},
        {"getTeams", [](M& m, S& s) { return S::answered(m.getTeams(s.callback)); }, "getTeams(callback)", kRequestId},
        {"getTeamMembers", [](M& m, S& s) { return S::answered(m.getTeamMembers(s.team, s.callback)); }, "getTeamMembers(team, callback)", kRequestId},
        {"getFavorites", [=](M& m, S& s) { return S::answered(m.getFavorites(sortedByLastName, s.callback)); }, "getFavorites(1, callback)", kRequestId},
        {"getFavorites", [](M& m, S& s) { return S::answered(m.getFavorites(s.callback)); }, "getFavorites(0, callback)", kRequestId},
        {"getFavorites", [=](M& m, S&) { return S::answered(m.getFavorites(sortedByLastName)); }, "getFavorites(1, no callback)", kRequestId},
        {"getTeam", [](M& m, S&) { return S::answered(m.getTeam("team-9")); }, R"(getTeam("team-9"))", "answered team"},
        {"getMessage", [](M& m, S&) { return S::answered(m.getMessage("message-3")); }, R"(getMessage("message-3"))", "answered message"},
        {"getRoomFromRoomId", [](M& m, S&) { return S::answered(m.getRoomFromRoomId("room-5")); }, R"(getRoomFromRoomId("room-5"))", "answered room"},
        {"setUserAsFavorite", [](M& m, S& s) { m.setUserAsFavorite(s.ben, false); return kNothing; }, "setUserAsFavorite(ben, false)", kNothing},
        {"getLogoPath", [](M& m, S& s) { return S::answered(m.getLogoPath(s.anna)); }, "getLogoPath(anna)", kRequestId},
        {"getLogoPathAsync", [](M& m, S& s) { return S::answered(m.getLogoPathAsync(s.anna, s.callback)); }, "getLogoPathAsync(anna, callback)", kRequestId},
        {"getSipUri", [](M& m, S&) { return S::answered(m.getSipUri("Anna <sip:anna@example.org>")); }, R"(getSipUri("Anna <sip:anna@example.org>"))", kRequestId},
        {"getSipDisplayName", [](M& m, S&) { return S::answered(m.getSipDisplayName("Anna <sip:anna@example.org>")); }, R"(getSipDisplayName("Anna <sip:anna@example.org>"))", kRequestId},
        {"getSipUsername", [](M& m, S&) { return S::answered(m.getSipUsername("sip:anna@example.org")); }, R"(getSipUsername("sip:anna@example.org"))", kRequestId},
        {"getSipDomain", [](M& m, S&) { return S::answered(m.getSipDomain("sip:anna@example.org")); }, R"(getSipDomain("sip:anna@example.org"))", kRequestId},
        {"getCallHistory", [](M& m, S&) { return S::answered(m.getCallHistory(25)); }, "getCallHistory(25)", "answered history"},
        {"getCallHistory", [](M& m, S& s) { return S::answered(m.getCallHistory(s.ben, 10)); }, "getCallHistory(ben, 10)", "answered history"},
        {"clearCallHistory", [](M& m, S&) { m.clearCallHistory("call-1"); return kNothing; }, R"(clearCallHistory("call-1"))", kNothing},
        {"getConferenceDomains", [](M& m, S& s) { return S::answered(m.getConferenceDomains(s.callback)); }, "getConferenceDomains(callback)", kRequestId},
        {"getConferenceEndpointParticipant", [](M& m, S&) { return S::answered(m.getConferenceEndpointParticipant("sip:room9@conf.example.org", "Room", "Nine")); },
         R"(getConferenceEndpointParticipant("sip:room9@conf.example.org", "Room", "Nine"))", "answered participant"},
        {"getSipPhoneParticipant", [](M& m, S&) { return S::answered(m.getSipPhoneParticipant("sip:desk@pbx.example.org", "Front", "Desk")); },
         R"(getSipPhoneParticipant("sip:desk@pbx.example.org", "Front", "Desk"))", "answered participant"},
        {"getTimestampOfPhonebook", [](M& m, S&) { return S::answered(m.getTimestampOfPhonebook()); }, "getTimestampOfPhonebook()", "answered time"},
        {"resetMissedCallCount", [](M& m, S& s) { m.resetMissedCallCount(s.ben); return kNothing; }, "resetMissedCallCount(ben)", kNothing},
        {"createEntryForMissedCall", [](M& m, S& s) { return S::answered(m.createEntryForMissedCall(s.ben, s.time, s.callback)); }, "createEntryForMissedCall(ben, time, callback)", kRequestId},
        {"getFavoriteCallHistory", [](M& m, S&) { return S::answered(m.getFavoriteCallHistory(7)); }, "getFavoriteCallHistory(7)", "answered favourites"},
        // Call control.
        {"doCall", [](M& m, S& s) { m.doCall(s.anna, true); return kNothing; }, "doCall(anna, true)", kNothing, "doCall(sip:anna@example.org)"},
        {"doCall", [](M& m, S& s) { m.doCall(s.call, s.ben, false); return kNothing; }, "doCall(call, ben, false)", kNothing, "doCall({call}, sip:ben@example.org)"},
        {"doCall", [](M& m, S& s) { m.doCall(s.call, s.people, true); return kNothing; }, "doCall(call, [anna, ben], true)", kNothing, "doCall({call}, 2 new participants)", 3},
        {"doCall", [](M& m, S& s) { m.doCall(s.people); return kNothing; }, "doCall([anna, ben])", kNothing, "doCall with participantList"},
        {"doAnswer", [](M& m, S& s) { m.doAnswer(s.call, true); return kNothing; }, "doAnswer(call, true)", kNothing, "doAnswer({call})"},
        {"doReject", [](M& m, S& s) { m.doReject(s.call, static_cast<_CallRejectReason>(1)); return kNothing; }, "doReject(call, 1)", kNothing, "doReject({call}, 1)"},
        {"doHangup", [](M& m, S& s) { m.doHangup(s.call, s.ben); return kNothing; }, "doHangup(call, ben)", kNothing, "doHangup({call}, sip:ben@example.org)"},
        {"doPause", [](M& m, S& s) { m.doPause(s.call, s.ben); return kNothing; }, "doPause(call, ben)", kNothing, "doPause({call}, sip:ben@example.org)"},
        {"doResume", [](M& m, S& s) { m.doResume(s.call, s.ben); return kNothing; }, "doResume(call, ben)", kNothing, "doResume({call}, sip:ben@example.org)"},
        {"doMerge", [](M& m, S& s) { m.doMerge(s.call); return kNothing; }, "doMerge(call)", kNothing, "doMerge({call})"},
        {"mergeCalls", [](M& m, S& s) { return S::answered(m.mergeCalls(s.call, s.call2)); }, "mergeCalls(call, call2)", kRequestId, "mergeCalls({call}, {call2})"},
        {"addParticipant", [](M& m, S& s) { m.addParticipant(s.call, s.ben, true); return kNothing; }, "addParticipant(call, ben, true)", kNothing},
        {"addParticipants", [](M& m, S& s) { m.addParticipants(s.call, s.people, false); return kNothing; }, "addParticipants(call, [anna, ben], false)", kNothing},
        {"getParticipantCallStatus", [](M& m, S& s) { return S::answered(m.getParticipantCallStatus(s.ben, s.callback)); }, "getParticipantCallStatus(ben, callback)", kRequestId},
        {"getCoreCallStatus", [](M& m, S& s) { return S::answered(m.getCoreCallStatus(s.callback)); }, "getCoreCallStatus(callback)", kRequestId},
        {"getNumberOfCalls", [](M& m, S& s) { return S::answered(m.getNumberOfCalls(s.callback)); }, "getNumberOfCalls(callback)", kRequestId},
        {"getCallStatistics", [](M& m, S& s) { return S::answered(m.getCallStatistics(s.call, 5, s.callback)); }, "getCallStatistics(call, 5, callback)", kRequestId},
        {"sendDtmfTones", [](M& m, S& s) { return S::answered(m.sendDtmfTones(s.call, s.ben, "12#", s.callback)); }, R"(sendDtmfTones(call, ben, "12#", callback))", kRequestId},
        {"callStateToString", [](M& m, S&) { return S::answered(m.callStateToString(3)); }, "callStateToString(3)", kRequestId},
        // Media settings, devices and video.
        {"setMicrophone", [](M& m, S&) { m.setMicrophone(static_cast<MicrophoneState>(1)); return kNothing; }, "setMicrophone(1)", kNothing},
        {"getMicrophone", [](M& m, S& s) { return S::answered(m.getMicrophone(s.callback)); }, "getMicrophone(callback)", kRequestId},
        {"setSpeaker", [](M& m, S&) { m.setSpeaker(static_cast<SpeakerState>(1)); return kNothing; }, "setSpeaker(1)", kNothing},
        {"getSpeaker", [](M& m, S& s) { return S::answered(m.getSpeaker(s.callback)); }, "getSpeaker(callback)", kRequestId},
        {"setTunnelSettings", [](M& m, S& s) { return S::answered(m.setTunnelSettings(static_cast<TunnelModeOverride>(2), static_cast<TunnelSipOverride>(1), s.callback)); }, "setTunnelSettings(2, 1, callback)", kRequestId},
        {"getTunnelSettings", [](M& m, S& s) { return S::answered(m.getTunnelSettings(s.callback)); }, "getTunnelSettings(callback)", kRequestId},
        {"getIceSetting", [](M& m, S& s) { return S::answered(m.getIceSetting(s.callback)); }, "getIceSetting(callback)", kRequestId},
        {"setAudioSettings", [](M& m, S& s) { return S::answered(m.setAudioSettings(static_cast<AudioSettings>(3), s.callback)); }, "setAudioSettings(3, callback)", kRequestId},
        {"getAudioSettings", [](M& m, S& s) { return S::answered(m.getAudioSettings(s.callback)); }, "getAudioSettings(callback)", kRequestId},
        {"setAudioResources", [](M& m, S& s) { m.setAudioResources(s.tones); return kNothing; }, "setAudioResources(tones)", kNothing},
        {"setNetworkSimulatorParams", [](M& m, S& s) { m.setNetworkSimulatorParams(s.network); return kNothing; }, "setNetworkSimulatorParams(network)", kNothing},
        {"setRecordFilePath", [](M& m, S&) { m.setRecordFilePath("/tmp/call.wav"); return kNothing; }, R"(setRecordFilePath("/tmp/call.wav"))", kNothing},
        {"getVideoStatus", [](M& m, S& s) { return S::answered(m.getVideoStatus(s.callback)); }, "getVideoStatus(callback)", kRequestId},
        {"reloadVideoDevices", [](M& m, S& s) { return S::answered(m.reloadVideoDevices(s.callback)); }, "reloadVideoDevices(callback)", kRequestId},
        {"setActiveVideoDevice", [](M& m, S& s) { return S::answered(m.setActiveVideoDevice(s.camera, s.callback)); }, "setActiveVideoDevice(camera, callback)", kRequestId},
        {"getVideoSizes", [](M& m, S& s) { return S::answered(m.getVideoSizes(s.callback)); }, "getVideoSizes(callback)", kRequestId},
        {"setVideoSize", [](M& m, S& s) { return S::answered(m.setVideoSize(s.size, s.callback)); }, "setVideoSize(size, callback)", kRequestId},
        {"getVideoSize", [](M& m, S& s) { return S::answered(m.getVideoSize(s.callback)); }, "getVideoSize(callback)", kRequestId},
        {"getAudioStatus", [](M& m, S& s) { return S::answered(m.getAudioStatus(s.callback)); }, "getAudioStatus(callback)", kRequestId},
        {"reloadAudioDevices", [](M& m, S& s) { return S::answered(m.reloadAudioDevices(s.callback)); }, "reloadAudioDevices(callback)", kRequestId},
        {"setActiveAudioDevice", [](M& m, S& s) { return S::answered(m.setActiveAudioDevice(s.speaker, s.callback)); }, "setActiveAudioDevice(speaker, callback)", kRequestId},
        {"setActiveAudioDevices", [](M& m, S& s) { return S::answered(m.setActiveAudioDevices(s.speaker, s.microphone, s.callback)); }, "setActiveAudioDevices(speaker, microphone, callback)", kRequestId},
        {"startVideoViews", [](M& m, S& s) { return S::answered(m.startVideoViews(s.receivedView, s.previewView, s.callback)); }, "startVideoViews(received view, preview view, callback)", kRequestId},
        {"setVideoCamera", [](M& m, S& s) { return S::answered(m.setVideoCamera(1, s.callback)); }, "setVideoCamera(1, callback)", kRequestId},
        {"setVideoCamera", [](M& m, S& s) { return S::answered(m.setVideoCamera(s.callback)); }, "setVideoCamera(callback)", kRequestId},
        {"getVideoCamera", [](M& m, S& s) { return S::answered(m.getVideoCamera(s.callback)); }, "getVideoCamera(callback)", kRequestId},
        {"setVideoOrientation", [](M& m, S& s) { return S::answered(m.setVideoOrientation(270, s.callback)); }, "setVideoOrientation(270, callback)", kRequestId},
        {"getVideoOrientation", [](M& m, S& s) { return S::answered(m.getVideoOrientation(s.callback)); }, "getVideoOrientation(callback)", kRequestId},
        {"setVideoStreamEnabled", [](M& m, S& s) { return S::answered(m.setVideoStreamEnabled(s.call, s.ben, false, s.callback)); }, "setVideoStreamEnabled(call, ben, false, callback)", kRequestId},
        {"getVideoStreamEnabled", [](M& m, S& s) { return S::answered(m.getVideoStreamEnabled(s.call, s.ben, s.callback)); }, "getVideoStreamEnabled(call, ben, callback)", kRequestId},
        {"setVideoStaticImage", [](M& m, S& s) { return S::answered(m.setVideoStaticImage("/tmp/away.png", s.callback)); }, R"(setVideoStaticImage("/tmp/away.png", callback))", kRequestId},
        // Rooms and messages.
        {"setParticipants", [](M& m, S& s) { return S::answered(m.setParticipants(s.room, BaseParticipantList{s.anna, s.ben, s.team}, s.callback)); },
         "setParticipants(room, list[anna, ben, team], callback)", kRequestId, "setParticipants - 3 to {room}"},
        {"setParticipants", [](M& m, S& s) { return S::answered(m.setParticipants(s.room, BaseParticipantList{s.anna, s.ben}, BaseParticipantList{s.team}, s.callback)); },
         "setParticipants(room, list[anna, ben], list[team], callback)", kRequestId, "setParticipants - 2 + 1 to {room}"},
        {"addParticipant", [](M& m, S& s) { return S::answered(m.addParticipant(s.room, s.ben, s.callback)); }, "addParticipant(room, ben, callback)", kRequestId, "addParticipant - sip:ben@example.org to {room}"},
        {"addParticipant", [](M& m, S& s) { return S::answered(m.addParticipant(s.room, s.ben, 0, s.callback)); }, "addParticipant(room, ben, 0, callback)", kRequestId, "addParticipant - sip:ben@example.org to {room}"},
        {"addParticipants", [](M& m, S& s) { return S::answered(m.addParticipants(s.room, s.people, s.callback)); }, "addParticipants(room, [anna, ben], callback)", kRequestId, "addParticipants - 2 to {room}"},
        {"addParticipants", [](M& m, S& s) { return S::answered(m.addParticipants(s.room, s.people, 1, s.callback)); }, "addParticipants(room, [anna, ben], 1, callback)", kRequestId, "addParticipants - 2 to {room}"},
        {"addParticipants", [](M& m, S& s) { return S::answered(m.addParticipants(s.room, {s.anna}, s.people, s.callback)); }, "addParticipants(room, [anna], [anna, ben], callback)", kRequestId, "addParticipants - 1 + 2 to {room}"},
        {"removeParticipant", [](M& m, S& s) { return S::answered(m.removeParticipant(s.room, s.ben, s.callback)); }, "removeParticipant(room, ben, callback)", kRequestId, "removeParticipant - sip:ben@example.org from {room}"},
        {"removeParticipants", [](M& m, S& s) { return S::answered(m.removeParticipants(s.room, s.people, s.callback)); }, "removeParticipants(room, [anna, ben], callback)", kRequestId, "removeParticipants - 2 from {room}"},
        {"addTeam", [](M& m, S& s) { return S::answered(m.addTeam(s.room, s.team, s.callback)); }, "addTeam(room, team, callback)", kRequestId, "addTeam - team-7 to {room}"},
        {"removeTeam", [](M& m, S& s) { return S::answered(m.removeTeam(s.room, s.team, s.callback)); }, "removeTeam(room, team, callback)", kRequestId, "removeTeam - team-7 from {room}"},
        {"setAdmin", [](M& m, S& s) { return S::answered(m.setAdmin(s.room, s.ben, 1, s.callback)); }, "setAdmin(room, ben, 1, callback)", kRequestId},
        {"setSubject", [](M& m, S& s) { return S::answered(m.setSubject(s.room, "Plans", s.callback)); }, R"(setSubject(room, "Plans", callback))", kRequestId},
        {"deleteRoom", [](M& m, S& s) { return S::answered(m.deleteRoom(s.room, s.callback)); }, "deleteRoom(room, 0, callback)", kRequestId},
        {"deleteRoom", [](M& m, S& s) { return S::answered(m.deleteRoom(s.room, static_cast<ForceDeleteRoom>(1), s.callback)); }, "deleteRoom(room, 1, callback)", kRequestId},
        {"sendComposing", [](M& m, S& s) { m.sendComposing(s.room); return kNothing; }, "sendComposing(room)", kNothing},
        {"setDraft", [](M& m, S& s) { return S::answered(m.setDraft(s.room, s.message, s.callback)); }, "setDraft(room, message, callback)", kRequestId},
        {"getDraft", [](M& m, S& s) { return S::answered(m.getDraft(s.room, s.callback)); }, "getDraft(room, callback)", kRequestId},
        {"deleteDraft", [](M& m, S& s) { return S::answered(m.deleteDraft(s.room, s.callback)); }, "deleteDraft(room, callback)", kRequestId},
        {"sendMessage", [](M& m, S& s) { return S::answered(m.sendMessage(s.room, s.message, s.callback)); }, "sendMessage(room, message, callback)", kRequestId, "sendMessage({room}, '***')"},
        {"deleteMessage", [](M& m, S& s) { return S::answered(m.deleteMessage(s.message, s.callback)); }, "deleteMessage(message, callback)", kRequestId},
        {"editMessage", [](M& m, S& s) { return S::answered(m.editMessage(s.message, s.kText, s.callback)); }, std::string("editMessage(message, \"") + S::kText + "\", callback)", kRequestId},
        {"toggleEmojiReaction", [](M& m, S& s) { return S::answered(m.toggleEmojiReaction(s.message, "\xF0\x9F\x91\x8D", s.callback)); }, "toggleEmojiReaction(message, \"\xF0\x9F\x91\x8D\", callback)", kRequestId},
        {"markRoomAsRead", [](M& m, S& s) { return S::answered(m.markRoomAsRead(s.room, s.callback)); }, "markRoomAsRead(room, callback)", kRequestId},
        {"getMessages", [](M& m, S& s) { return S::answered(m.getMessages(s.messageQuery, 0, 50, s.callback)); }, "getMessages(message query, 0, 50, callback)", kRequestId},
        {"getMessages", [](M& m, S& s) { return S::answered(m.getMessages(s.room, 10, 20, s.callback)); }, "getMessages(room, 10, 20, false, callback)", kRequestId},
        {"getMessages", [](M& m, S& s) { return S::answered(m.getMessages(0, 50, true, s.callback)); }, "getMessages(null, 0, 50, true, callback)", kRequestId},
        {"getMessages", [](M& m, S& s) { return S::answered(m.getMessages(0, 50, s.callback)); }, "getMessages(null, 0, 50, false, callback)", kRequestId},
        {"getRoomList", [](M& m, S& s) { return S::answered(m.getRoomList(true, s.callback)); }, "getRoomList(true, callback)", kRequestId},
        {"getRoomList", [](M& m, S& s) { return S::answered(m.getRoomList(s.ben, false, s.callback)); }, "getRoomList(ben, false, callback)", kRequestId},
        {"getRoomList", [](M& m, S& s) { return S::answered(m.getRoomList(BaseParticipantList{s.anna, s.team}, true, s.callback)); }, "getRoomList(list[anna, team], true, callback)", kRequestId},
        {"getRoomList", [](M& m, S& s) { return S::answered(m.getRoomList(s.roomQuery, s.callback)); }, "getRoomList(room query, callback)", kRequestId},
        {"getRoomFromServerId", [](M& m, S&) { return S::answered(m.getRoomFromServerId("srv-9")); }, R"(getRoomFromServerId("srv-9"))", "answered room"},
        {"getDmChatRoom", [](M& m, S& s) { return S::answered(m.getDmChatRoom(s.team)); }, "getDmChatRoom(team)", "answered room"},
        {"getNewGroupChatRoom", [](M& m, S& s) { return S::answered(m.getNewGroupChatRoom("Plans", s.people, s.callback)); }, R"(getNewGroupChatRoom("Plans", [anna, ben], callback))", "answered room"},
        {"getNewTeamChatRoom", [](M& m, S& s) { return S::answered(m.getNewTeamChatRoom("Team plans", s.team, s.callback)); }, R"(getNewTeamChatRoom("Team plans", team, callback))", "answered room"},
        {"getMaxRoomParticipantsAllowed", [](M& m, S&) { return S::answered(m.getMaxRoomParticipantsAllowed()); }, "getMaxRoomParticipantsAllowed()", "42"},
        {"getReadStatusVisibility", [](M& m, S& s) { return S::answered(m.getReadStatusVisibility(s.room)); }, "getReadStatusVisibility(room)", "1"},
        {"getPendingMessages", [](M& m, S& s) { return S::answered(m.getPendingMessages(s.callback)); }, "getPendingMessages(callback)", kRequestId},
        {"getTimestampOfNextMessageBecomingReadable", [](M& m, S&) { return S::answered(m.getTimestampOfNextMessageBecomingReadable()); }, "getTimestampOfNextMessageBecomingReadable()", "answered time"},
        {"getStandardMessages", [](M& m, S&) { return S::answered(m.getStandardMessages()); }, "getStandardMessages()", "answered standard messages"},
        {"saveStandardMessages", [](M& m, S& s) { m.saveStandardMessages({s.quickReply2, s.quickReply}); return kNothing; }, "saveStandardMessages([quick reply 2, quick reply])", kNothing},
        {"addStandardMessage", [](M& m, S&) { m.addStandardMessage("On my way"); return kNothing; }, R"(addStandardMessage("On my way"))", kNothing},
        {"removeStandardMessage", [](M& m, S& s) { m.removeStandardMessage(s.quickReply); return kNothing; }, "removeStandardMessage(quick reply)", kNothing},
        {"renameStandardMessage", [](M& m, S& s) { m.renameStandardMessage(s.quickReply, "Later"); return kNothing; }, R"(renameStandardMessage(quick reply, "Later"))", kNothing},
        // Attachments, the application's values and export.
        {"getAttachments", [](M& m, S& s) { return S::answered(m.getAttachments(false, s.callback)); }, "getAttachments(false, callback)", kRequestId},
        {"setAttachmentThumbnail", [](M& m, S& s) { return S::answered(m.setAttachmentThumbnail(s.attachment, s.thumbnail, s.callback)); }, "setAttachmentThumbnail(attachment, [9, 8], callback)", kRequestId},
        {"deleteAttachmentFile", [](M& m, S& s) { return S::answered(m.deleteAttachmentFile(s.attachment, s.callback)); }, "deleteAttachmentFile(attachment, callback)", kRequestId},
        {"createUnencryptedTempFile", [](M& m, S& s) { return S::answered(m.createUnencryptedTempFile(s.attachment, "/tmp/plain.jpg", s.callback)); }, R"(createUnencryptedTempFile(attachment, "/tmp/plain.jpg", callback))", kRequestId},
        {"setValue", [](M& m, S&) { m.setValue("desktop/emoji", "emojiVariant", std::uint64_t{1} << 33); return kNothing; }, R"(setValue("desktop/emoji", "emojiVariant", 8589934592))", kNothing},
        {"setValue", [](M& m, S&) { m.setValue("desktop/emoji", "emojiHistory", "smile,wave"); return kNothing; }, R"(setValue("desktop/emoji", "emojiHistory", "smile,wave"))", kNothing},
        {"getValue", [](M& m, S&) { return S::answered(m.getValue("desktop/emoji", "emojiVariant", std::uint64_t{3})); }, R"(getValue("desktop/emoji", "emojiVariant", 3))", "1099511627776"},
        {"getValue", [](M& m, S&) { return S::answered(m.getValue("desktop/emoji", "emojiHistory", "none")); }, R"(getValue("desktop/emoji", "emojiHistory", "none"))", kRequestId},
        {"exportDatabase", [](M& m, S& s) { return S::answered(m.exportDatabase("/tmp/export", s.callback)); }, R"(exportDatabase("/tmp/export", callback))", kRequestId},
        {"getAttachments", [](M& m, S& s) { return S::answered(m.getAttachments(s.room, true, s.callback)); }, "getAttachments(room, true, callback)", kRequestId},
        {"getAttachment", [](M& m, S&) { return S::answered(m.getAttachment("att-4")); }, R"(getAttachment("att-4"))", "answered attachment"},
        {"createMessage", [](M& m, S& s) { return S::answered(m.createMessage(s.kText)); }, std::string("createMessage(\"") + S::kText + "\")", "answered message"},
        {"createAttachment", [](M& m, S& s) { return S::answered(m.createAttachment(s.bytes, 2)); }, "createAttachment([1, 2, 3], 2)", "answered attachment"},
        {"createAttachment", [](M& m, S& s) { return S::answered(m.createAttachment(s.bytesData, 3, 2)); }, "createAttachment(bytes, 3, 2)", "answered attachment"},
        {"createAttachment", [](M& m, S&) { return S::answered(m.createAttachment("/tmp/photo.jpg", 1)); }, R"(createAttachment("/tmp/photo.jpg", 1))", "answered attachment"},
        {"createLocation", [](M& m, S&) { return S::answered(m.createLocation(52.5, 13.25, -3.75)); }, "createLocation(52.5, 13.25, -3.75)", "answered location"},
        {"createCall", [](M& m, S& s) { return S::answered(m.createCall(s.ben)); }, "createCall(ben)", "answered call"},
        {"createCall", [](M& m, S& s) { return S::answered(m.createCall(s.people)); }, "createCall([anna, ben])", "answered call"},
        {"createParticipant", [](M& m, S&) { return S::answered(m.createParticipant("sip:carl@example.org", "Carl")); }, R"(createParticipant("sip:carl@example.org", "Carl"))", "answered participant"},
        {"createParticipant", [](M& m, S&) { return S::answered(m.createParticipant("sip:carl@example.org", "Unknown", "Name", static_cast<ParticipantType>(0))); },
         R"(createParticipant("sip:carl@example.org", "Unknown", "Name", 0))", "answered participant"},
        {"getAttachmentSizeLimitMB", [](M& m, S&) { return S::answered(m.getAttachmentSizeLimitMB()); }, "getAttachmentSizeLimitMB()", "42"},
        {"verifyDatabaseExportCode", [](M& m, S&) { return S::answered(m.verifyDatabaseExportCode("123-456")); }, R"(verifyDatabaseExportCode("123-456"))", "true"},
    };
}
// clang-format on

} // namespace vantorel::test
