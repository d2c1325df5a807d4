// The public facade in front of a recording engine: every method must hand its arguments to
// the engine operation it stands for, return the engine's answer, write its log line (and no
// other), and let the engine's errors through.

#include "FacadeCases.h"
#include "FakeTransport.h"
#include "PeopleDatabase.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/Event.h"
#include "communication-sdk/Location.h"
#include "communication-sdk/MediaRequests.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/SystemInfo.h"
#include "communication-sdk/Team.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"

#include <array>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantorel {
namespace {

// ---- How the test writes down what reached the engine ----

// Objects are written by the name the test gave them, so that a different object (or a
// dropped one) shows; the facade never reads through most of them, so those are stand-ins.
std::map<const void*, std::string>& objectNames() {
    // A function-local static, so the map is built on first use and shared by the tests of the
    // process. Entries stay when a test ends; an address that a later object reuses gets its new
    // name as soon as that object passes through named().
    static std::map<const void*, std::string> names;
    return names;
}

// The key is the address held by a pointer to T, and describe() must arrive at the same address to
// find the name. A lookup through a base class succeeds when that base starts where the object
// starts, which is why the participant list form of describe() casts to the whole object first.
// The pointer is handed back so that the call can wrap an initialiser.
template <class T> std::shared_ptr<T> named(std::shared_ptr<T> object, const std::string& name) {
    objectNames()[static_cast<const void*>(object.get())] = name;
    return object;
}

// A distinct address that stands for an object the facade only passes on.
template <class T> std::shared_ptr<T> standIn(const std::string& name) {
    // These statics belong to the template instance, so each T has 64 slots of its own and two
    // types cannot share an address. The index wraps around: the 65th object of one type gets slot
    // 0 again, and its name replaces the one stored there.
    static std::array<std::max_align_t, 64> slots{};
    static std::size_t used = 0;
    // Owner for the pointers made here. Through the aliasing constructor below, a shared_ptr
    // counts its references on this int while it points at the slot, so releasing the last copy
    // runs no destructor of T, and T may even be an incomplete type.
    static const auto anchor = std::make_shared<int>(0);
    // No T lives at this address. The pointer may be copied, compared and looked up by name, but
    // reading through it would be undefined. A type whose members the facade reads for its log
    // line therefore needs a real object, as Samples has for rooms, calls and participants.
    auto* address = reinterpret_cast<T*>(&slots.at(used++ % slots.size()));
    return named(std::shared_ptr<T>(anchor, address), name);
}

// Counts over the whole process and is not set back between tests, so a check takes the value
// before and after a call and compares the difference.
int& callbackRuns() {
    static int runs = 0;
    return runs;
}

// The quotes keep an empty string visible and tell the text "true" from the flag true, so two
// swapped arguments of different types show in the recorded call.
std::string describe(const std::string& text) {
    return '"' + text + '"';
}

// Needed because a C string would otherwise go to the const void* overload: converting a pointer
// ranks above constructing a std::string. It would then be written as an unknown object instead of
// its text.
std::string describe(const char* text) {
    return describe(std::string(text));
}

// A plain function is preferred to the template below on an equal match, so a flag comes out as a
// word. Through the template, true would be written as 1 and look like a number argument.
std::string describe(bool flag) {
    return flag ? "true" : "false";
}

// Writes integers and enums by their number: static_cast<_CallRejectReason>(0) becomes 0 and a
// byte of value 9 becomes 9, not a character. The cast to long long keeps 64-bit values up to 2^63
// - 1, so the engine's answer of 2^40 is written in full as 1099511627776.
template <class T>
requires(std::is_integral_v<T> || std::is_enum_v<T>) std::string describe(T value) {
    return std::to_string(static_cast<long long>(value));
}

// The stream's default of six significant digits applies: 2.5 stays 2.5, but 48.1234567 becomes
// 48.1235. Coordinates that a check is to tell apart must differ within those six digits.
std::string describe(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// The common end of the pointer forms. Raw arguments such as the video views and the byte buffer
// come here directly, because the conversion to const void* ranks above the one to bool.
std::string describe(const void* pointer) {
    if (pointer == nullptr) {
        return "null";
    }
    const auto found = objectNames().find(pointer);
    // An address without a name means that the facade passed on an object the test did not name,
    // for instance a copy it made. The fixed text then differs from the name a row expects, and
    // the comparison fails.
    return found == objectNames().end() ? "an unknown object" : found->second;
}

// Goes by the address and reads nothing of the object, so it also works for the pointers from
// standIn(). An empty pointer is written as null.
template <class T> std::string describe(const std::shared_ptr<T>& object) {
    return describe(static_cast<const void*>(object.get()));
}

// The test's callbacks count their runs: a callback that reaches the engine is run once to
// tell the caller's own from any other.
std::string describe(const ResultCallback& callback) {
    // Has to come before the run below, since calling an empty std::function throws
    // std::bad_function_call.
    if (!callback) {
        return "no callback";
    }
    const int before = callbackRuns();
    // The null event is fine for the sample callback, which ignores its argument. The run is a
    // side effect of describing: a callback is run once for each time it is written down, and the
    // first facade test relies on exactly one such run per recorded call.
    callback(nullptr);
    return callbackRuns() > before ? "callback" : "another callback";
}

// Chosen for the list class as a whole and marked with the word list, so that a
// BaseParticipantList and a plain vector of participants with the same members are written
// differently: list[anna, ben] against [anna, ben].
std::string describe(const BaseParticipantList& list) {
    std::string text = "list[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The elements are held by a base class pointer, while their names were stored under the
        // address of the full object. dynamic_cast to const void* gives the start of the full
        // object whatever the base's offset is, so Team and Participant entries are both found; an
        // empty entry stays null.
        text += (i == 0 ? "" : ", ") + describe(dynamic_cast<const void*>(list[static_cast<int>(i)].get()));
    }
    return text + "]";
}

// Stands above the vector form, which calls it for the feature overrides. Ordinary lookup inside a
// template sees just the overloads declared before it, so a new overload for an element type
// belongs above the templates that are to use it.
template <class A, class B> std::string describe(const std::pair<A, B>& pair) {
    return "(" + describe(pair.first) + ", " + describe(pair.second) + ")";
}

// Leaving the allocator open lets vectors with an allocator of their own match as well. The
// elements go through describe() in turn, so the sample bytes are written as [1, 2, 3], two
// participants as [anna, ben] and an empty vector as [].
template <class T, class Allocator> std::string describe(const std::vector<T, Allocator>& list) {
    std::string text = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        text += (i == 0 ? "" : ", ") + describe(list[i]);
    }
    return text + "]";
}

// The fold over the comma operator works from left to right, so the arguments appear in call
// order. An empty text marks the first argument, which holds because describe() gives at least two
// quotes even for an empty string. An empty call and the flag false give "doAnswer(null, false)";
// without arguments the result is the bare "isOnline()".
template <class... Arguments> std::string describeCall(const char* name, const Arguments&... arguments) {
    std::string text;
    ((text += (text.empty() ? "" : ", ") + describe(arguments)), ...);
    return std::string(name) + "(" + text + ")";
}

// ---- The engine ----

// What the engine answers: one recognisable value for each result type.
struct Answers {
    // The word "answered" in these names keeps results apart from arguments: a method that handed
    // back its own room argument would be written as "room" and not as "answered room".
    std::shared_ptr<Participant> participant = standIn<Participant>("answered participant");
    std::shared_ptr<Room> room = standIn<Room>("answered room");
    std::shared_ptr<Team> team = standIn<Team>("answered team");
    std::shared_ptr<MessageNormal> message = standIn<MessageNormal>("answered message");
    std::shared_ptr<CallHistory> history = standIn<CallHistory>("answered history");
    std::shared_ptr<FavoriteCallHistory> favorites = standIn<FavoriteCallHistory>("answered favourites");
    std::shared_ptr<Attachment> attachment = standIn<Attachment>("answered attachment");
    std::shared_ptr<Location> location = standIn<Location>("answered location");
    std::shared_ptr<Call> call = standIn<Call>("answered call");
    std::shared_ptr<Time> time = standIn<Time>("answered time");
    std::shared_ptr<StandardMessages> standardMessages = standIn<StandardMessages>("answered standard messages");
    std::shared_ptr<MigrationAttachmentProgress> progress = standIn<MigrationAttachmentProgress>("answered progress");
    // A real object, unlike the ones above, and kept under its own type. The next member holds the
    // same object through its base class and so has to be declared after this one.
    std::shared_ptr<test::FakeTransport> fakeTransport = named(std::make_shared<test::FakeTransport>(), "transport");
    std::shared_ptr<TransportBase> transport = fakeTransport;
};

// Records each operation the facade calls, with its arguments, and answers with the values
// above; with a refusal set, every operation throws it instead, as the engine's guard does.
class RecordingEngine : public MessengerImpl {
public:
    using People = std::vector<std::shared_ptr<Participant>>;

    // Keeps a reference and copies nothing, so the answers must outlive the engine.
    explicit RecordingEngine(const Answers& answers) : answers_(answers) {}

    // One text per operation in call order, written by describeCall(). The tests empty it before a
    // row and then compare the whole vector, so a second engine call fails the check as much as a
    // missing one.
    std::vector<std::string> calls;
    // Holds the text of the error to throw. It is an optional, so the unset state means "answer
    // normally" and even an empty text would count as a refusal.
    std::optional<std::string> refusal;

    // clang-format off
    bool isProvisioned(bool a, bool b) override { return answer<bool>("isProvisioned", a, b); }
    // The overrides pass their parameters to answer() in declaration order, so a pair of arguments
    // swapped by the facade changes the recorded text. The name is spelled out as a literal and
    // must match the operation, because the rows compare it. Void operations go through
    // answer<void>, which records and may throw but returns nothing.
    void setClientCapabilities(std::vector<Capability> a) override { answer<void>("setClientCapabilities", a); }
    void setSecureStorageEncryption(bool a) override { answer<void>("setSecureStorageEncryption", a); }
    void setServerEndpointLoader(std::shared_ptr<ServerEndpointLoader> a) override { answer<void>("setServerEndpointLoader", a); }
    void requestSelfDestruct() override { answer<void>("requestSelfDestruct"); }
    void deleteAllContent() override { answer<void>("deleteAllContent"); }
    void enterForegroundMode() override { answer<void>("enterForegroundMode"); }
    void enterBackgroundMode() override { answer<void>("enterBackgroundMode"); }
    // The reason is an enum and is recorded by its number, so a row has to expect digits here and
    // not the enumerator's name.
    void activate(ActivateReason a) override { answer<void>("activate", a); }
    void refreshPhonebook() override { answer<void>("refreshPhonebook"); }
    void setPhonebookAndSettingsSeconds(std::uint64_t a) override { answer<void>("setPhonebookAndSettingsSeconds", a); }
    void setAudioDeviceMode(std::int32_t a) override { answer<void>("setAudioDeviceMode", a); }
    bool verifyDatabaseExportCode(const std::string& a) override { return answer<bool>("verifyDatabaseExportCode", a); }
    // Recording appends to calls, which a const operation may not do, hence the cast. It is
    // allowed because the fixture creates the engine as a non-const object; a RecordingEngine that
    // was itself declared const must not be used this way.
    std::shared_ptr<TransportBase> getTransport() const override { return const_cast<RecordingEngine*>(this)->answer<std::shared_ptr<TransportBase>>("getTransport"); }
    std::string getTempDirectory() const override { return const_cast<RecordingEngine*>(this)->answer<std::string>("getTempDirectory"); }
    SecureBytes getPrefixedDbKey() const override { return const_cast<RecordingEngine*>(this)->answer<SecureBytes>("getPrefixedDbKey"); }
    void setAppGroupId(const std::string& a) override { answer<void>("setAppGroupId", a); }
    void setKeychainGroupId(const std::string& a) override { answer<void>("setKeychainGroupId", a); }
    bool isOnline() override { return answer<bool>("isOnline"); }
    void setFeatureOverrides(const std::vector<std::pair<Feature, bool>>& a) override { answer<void>("setFeatureOverrides", a); }
    SystemInfo getSystemInfo(std::shared_ptr<Database> a) override { return answer<SystemInfo>("getSystemInfo", a); }
    std::string getSdkVersion() override { return answer<std::string>("getSdkVersion"); }
    std::string getDatabaseFilePath() override { return answer<std::string>("getDatabaseFilePath"); }
    void removeProvisioning() override { answer<void>("removeProvisioning"); }
    RegistrationStatus getRegistrationStatus() override { return answer<RegistrationStatus>("getRegistrationStatus"); }
    // Enum, enum and callback are written as two numbers and a word. As in the other operations
    // that take a callback, the callback comes last, and the check that counts callback runs looks
    // for it directly before the closing bracket.
    std::string setTunnelSettings(TunnelModeOverride a, TunnelSipOverride b, ResultCallback c) override { return answer<std::string>("setTunnelSettings", a, b, c); }
    std::string getTunnelSettings(ResultCallback a) override { return answer<std::string>("getTunnelSettings", a); }
    std::string getIceSetting(ResultCallback a) override { return answer<std::string>("getIceSetting", a); }
    std::string setAudioSettings(AudioSettings a, ResultCallback b) override { return answer<std::string>("setAudioSettings", a, b); }
    std::string getAudioSettings(ResultCallback a) override { return answer<std::string>("getAudioSettings", a); }
    std::string getVideoStatus(ResultCallback a) override { return answer<std::string>("getVideoStatus", a); }
    std::string reloadVideoDevices(ResultCallback a) override { return answer<std::string>("reloadVideoDevices", a); }
    std::string setActiveVideoDevice(std::shared_ptr<VideoDevice> a, ResultCallback b) override { return answer<std::string>("setActiveVideoDevice", a, b); }
    std::string getVideoSizes(ResultCallback a) override { return answer<std::string>("getVideoSizes", a); }
    std::string setVideoSize(std::shared_ptr<VideoSize> a, ResultCallback b) override { return answer<std::string>("setVideoSize", a, b); }
    std::string getVideoSize(ResultCallback a) override { return answer<std::string>("getVideoSize", a); }
    std::string getAudioStatus(ResultCallback a) override { return answer<std::string>("getAudioStatus", a); }
    std::string reloadAudioDevices(ResultCallback a) override { return answer<std::string>("reloadAudioDevices", a); }
    // Both devices have the same type, so the compiler would accept them in either order. Only the
    // names "speaker" and "microphone" in the recorded text can show that they were exchanged.
    std::string setActiveAudioDevices(std::shared_ptr<AudioDevice> a, std::shared_ptr<AudioDevice> b, ResultCallback c) override { return answer<std::string>("setActiveAudioDevices", a, b, c); }
    std::string setActiveAudioDevice(std::shared_ptr<AudioDevice> a, ResultCallback b) override { return answer<std::string>("setActiveAudioDevice", a, b); }
    void setAudioResources(std::shared_ptr<AudioResources> a) override { answer<void>("setAudioResources", a); }
    // Seven strings in a row followed by a flag, tokens and the callback: an exchange among the
    // strings compiles without a word, so it takes distinct sample values to make it visible in
    // the recorded call.
    std::string registerDevice(const std::string& a, const std::string& b, const std::string& c, const std::string& d, const std::string& e, const std::string& f, const std::string& g, bool h, std::vector<std::shared_ptr<PushToken>> i, ResultCallback j) override { return answer<std::string>("registerDevice", a, b, c, d, e, f, g, h, i, j); }
    std::string doProvisioning(const std::string& a, ResultCallback b) override { return answer<std::string>("doProvisioning", a, b); }
    std::string tryDownloadProvisioning(const std::string& a, ResultCallback b) override { return answer<std::string>("tryDownloadProvisioning", a, b); }
    std::string getUsersInPhonebook(std::shared_ptr<PhonebookQuery> a, ResultCallback b) override { return answer<std::string>("getUsersInPhonebook", a, b); }
    // Recorded under the same name as the query form above. The argument list tells the two apart:
    // the query form has one object and a callback, this one two quoted texts, two flags, a number
    // and a callback.
    std::string getUsersInPhonebook(const std::string& a, const std::string& b, bool c, bool d, PhonebookSortOrder e, ResultCallback f) override { return answer<std::string>("getUsersInPhonebook", a, b, c, d, e, f); }
    std::string getCompanyAndDepartment(std::shared_ptr<PhonebookQuery> a, ResultCallback b) override { return answer<std::string>("getCompanyAndDepartment", a, b); }
    std::string getCompanyAndDepartment(bool a, ResultCallback b) override { return answer<std::string>("getCompanyAndDepartment", a, b); }
    std::string getEmergencyLists(ResultCallback a) override { return answer<std::string>("getEmergencyLists", a); }
    std::string getTeams(ResultCallback a) override { return answer<std::string>("getTeams", a); }
    std::string getFavorites(PhonebookSortOrder a, ResultCallback b) override { return answer<std::string>("getFavorites", a, b); }
    std::shared_ptr<Participant> getParticipantFromSip(const std::string& a) override { return answer<std::shared_ptr<Participant>>("getParticipantFromSip", a); }
    std::shared_ptr<Room> getRoomFromRoomId(const std::string& a) override { return answer<std::shared_ptr<Room>>("getRoomFromRoomId", a); }
    void setUserAsFavorite(std::shared_ptr<Participant> a, bool b) override { answer<void>("setUserAsFavorite", a, b); }
    std::string getSipUri(const std::string& a) override { return answer<std::string>("getSipUri", a); }
    std::string getSipDisplayName(const std::string& a) override { return answer<std::string>("getSipDisplayName", a); }
    std::string getSipUsername(const std::string& a) override { return answer<std::string>("getSipUsername", a); }
    std::string getSipDomain(const std::string& a) override { return answer<std::string>("getSipDomain", a); }
    std::string getLogoPath(std::shared_ptr<Participant> a) override { return answer<std::string>("getLogoPath", a); }
    std::string getCoreCallStatus(ResultCallback a) override { return answer<std::string>("getCoreCallStatus", a); }
    std::string getNumberOfCalls(ResultCallback a) override { return answer<std::string>("getNumberOfCalls", a); }
    std::string getCallStatistics(std::shared_ptr<Call> a, std::int32_t b, ResultCallback c) override { return answer<std::string>("getCallStatistics", a, b, c); }
    std::string callStateToString(std::int32_t a) override { return answer<std::string>("callStateToString", a); }
    void setMicrophone(MicrophoneState a) override { answer<void>("setMicrophone", a); }
    std::string getMicrophone(ResultCallback a) override { return answer<std::string>("getMicrophone", a); }
    void setSpeaker(SpeakerState a) override { answer<void>("setSpeaker", a); }
    std::string getSpeaker(ResultCallback a) override { return answer<std::string>("getSpeaker", a); }
    // The views are raw addresses that nothing here dereferences. They are found in the name map,
    // so the order of the two views is checked as well.
    std::string startVideoViews(void* a, void* b, ResultCallback c) override { return answer<std::string>("startVideoViews", a, b, c); }
    std::string setVideoCamera(std::int32_t a, ResultCallback b) override { return answer<std::string>("setVideoCamera", a, b); }
    std::string setVideoCamera(ResultCallback a) override { return answer<std::string>("setVideoCamera", a); }
    std::string getVideoCamera(ResultCallback a) override { return answer<std::string>("getVideoCamera", a); }
    std::string setVideoOrientation(std::int32_t a, ResultCallback b) override { return answer<std::string>("setVideoOrientation", a, b); }
    std::string getVideoOrientation(ResultCallback a) override { return answer<std::string>("getVideoOrientation", a); }
    std::string setVideoStreamEnabled(std::shared_ptr<Call> a, std::shared_ptr<Participant> b, bool c, ResultCallback d) override { return answer<std::string>("setVideoStreamEnabled", a, b, c, d); }
    std::string getVideoStreamEnabled(std::shared_ptr<Call> a, std::shared_ptr<Participant> b, ResultCallback c) override { return answer<std::string>("getVideoStreamEnabled", a, b, c); }
    std::string setVideoStaticImage(const std::string& a, ResultCallback b) override { return answer<std::string>("setVideoStaticImage", a, b); }
    void setNetworkSimulatorParams(std::shared_ptr<NetworkSimulatorParams> a) override { answer<void>("setNetworkSimulatorParams", a); }
    void setRecordFilePath(const std::string& a) override { answer<void>("setRecordFilePath", a); }
    std::shared_ptr<CallHistory> getCallHistory(std::int32_t a) override { return answer<std::shared_ptr<CallHistory>>("getCallHistory", a); }
    std::shared_ptr<CallHistory> getCallHistory(std::shared_ptr<Participant> a, std::int32_t b) override { return answer<std::shared_ptr<CallHistory>>("getCallHistory", a, b); }
    std::shared_ptr<FavoriteCallHistory> getFavoriteCallHistory(std::int32_t a) override { return answer<std::shared_ptr<FavoriteCallHistory>>("getFavoriteCallHistory", a); }
    void clearCallHistory(const std::string& a) override { answer<void>("clearCallHistory", a); }

    std::shared_ptr<Participant> getParticipantFromUserId(const std::string& a) override { return answer<std::shared_ptr<Participant>>("getParticipantFromUserId", a); }
    bool isFeatureEnabled(Feature a) override { return answer<bool>("isFeatureEnabled", a); }
    std::shared_ptr<Participant> getOwnParticipant() override { return answer<std::shared_ptr<Participant>>("getOwnParticipant"); }
    std::shared_ptr<Team> getTeam(const std::string& a) override { return answer<std::shared_ptr<Team>>("getTeam", a); }
    std::string setParticipants(std::shared_ptr<Room> a, const BaseParticipantList& b, ResultCallback c) override { return answer<std::string>("setParticipants", a, b, c); }
    std::string setParticipants(std::shared_ptr<Room> a, const BaseParticipantList& b, const BaseParticipantList& c, ResultCallback d) override { return answer<std::string>("setParticipants", a, b, c, d); }
    std::string addParticipant(std::shared_ptr<Room> a, std::shared_ptr<Participant> b, ResultCallback c) override { return answer<std::string>("addParticipant", a, b, c); }
    std::string addParticipants(std::shared_ptr<Room> a, const People& b, ResultCallback c) override { return answer<std::string>("addParticipants", a, b, c); }
    std::string addParticipants(std::shared_ptr<Room> a, const People& b, std::int32_t c, ResultCallback d) override { return answer<std::string>("addParticipants", a, b, c, d); }
    // Two vectors of the same type, and the form above has a number in the place of the second
    // one. The brackets in the recorded text show which overload the facade chose and which vector
    // came first.
    std::string addParticipants(std::shared_ptr<Room> a, const People& b, const People& c, ResultCallback d) override { return answer<std::string>("addParticipants", a, b, c, d); }
    std::string addTeam(std::shared_ptr<Room> a, std::shared_ptr<Team> b, ResultCallback c) override { return answer<std::string>("addTeam", a, b, c); }
    std::string removeParticipant(std::shared_ptr<Room> a, std::shared_ptr<Participant> b, ResultCallback c) override { return answer<std::string>("removeParticipant", a, b, c); }
    std::string removeParticipants(std::shared_ptr<Room> a, const People& b, ResultCallback c) override { return answer<std::string>("removeParticipants", a, b, c); }
    std::string removeTeam(std::shared_ptr<Room> a, std::shared_ptr<Team> b, ResultCallback c) override { return answer<std::string>("removeTeam", a, b, c); }
    std::string setAdmin(std::shared_ptr<Room> a, std::shared_ptr<Participant> b, std::int32_t c, ResultCallback d) override { return answer<std::string>("setAdmin", a, b, c, d); }
    std::string setSubject(std::shared_ptr<Room> a, const std::string& b, ResultCallback c) override { return answer<std::string>("setSubject", a, b, c); }
    std::string sendMessage(std::shared_ptr<Room> a, std::shared_ptr<MessageNormal> b, ResultCallback c) override { return answer<std::string>("sendMessage", a, b, c); }
    std::string getMessages(std::shared_ptr<MessageQuery> a, std::uint32_t b, std::uint32_t c, ResultCallback d) override { return answer<std::string>("getMessages", a, b, c, d); }
    std::string getMessages(std::shared_ptr<Room> a, std::uint32_t b, std::uint32_t c, bool d, ResultCallback e) override { return answer<std::string>("getMessages", a, b, c, d, e); }
    std::string getRoomList(bool a, ResultCallback b) override { return answer<std::string>("getRoomList", a, b); }
    std::string getRoomList(std::shared_ptr<BaseParticipant> a, bool b, ResultCallback c) override { return answer<std::string>("getRoomList", a, b, c); }
    std::string getRoomList(const BaseParticipantList& a, bool b, ResultCallback c) override { return answer<std::string>("getRoomList", a, b, c); }
    std::string getRoomList(std::shared_ptr<RoomQuery> a, ResultCallback b) override { return answer<std::string>("getRoomList", a, b); }
    std::shared_ptr<Room> getRoomFromServerId(const std::string& a) override { return answer<std::shared_ptr<Room>>("getRoomFromServerId", a); }
    std::shared_ptr<Room> getDmChatRoom(std::shared_ptr<BaseParticipant> a) override { return answer<std::shared_ptr<Room>>("getDmChatRoom", a); }
    std::shared_ptr<Room> getNewGroupChatRoom(const std::string& a, const People& b, ResultCallback c) override { return answer<std::shared_ptr<Room>>("getNewGroupChatRoom", a, b, c); }
    std::shared_ptr<Room> getNewTeamChatRoom(const std::string& a, std::shared_ptr<Team> b, ResultCallback c) override { return answer<std::shared_ptr<Room>>("getNewTeamChatRoom", a, b, c); }
    std::shared_ptr<Attachment> getAttachment(const std::string& a) override { return answer<std::shared_ptr<Attachment>>("getAttachment", a); }
    std::shared_ptr<MessageNormal> createMessage(const std::string& a) override { return answer<std::shared_ptr<MessageNormal>>("createMessage", a); }
    std::shared_ptr<Attachment> createAttachment(const std::vector<unsigned char>& a, std::int32_t b) override { return answer<std::shared_ptr<Attachment>>("createAttachment", a, b); }
    // The buffer is recorded by address and length, not by content: passing on the caller's
    // pointer gives the name "bytes", while a copy of the buffer would be an unknown object. The
    // vector form above records the byte values instead.
    std::shared_ptr<Attachment> createAttachment(const unsigned char* a, std::uint64_t b, std::int32_t c) override { return answer<std::shared_ptr<Attachment>>("createAttachment", a, b, c); }
    std::shared_ptr<Attachment> createAttachment(const std::string& a, std::int32_t b) override { return answer<std::shared_ptr<Attachment>>("createAttachment", a, b); }
    // Three doubles in a row, so the recorded numbers are what reveals a changed order.
    std::shared_ptr<Location> createLocation(double a, double b, double c) override { return answer<std::shared_ptr<Location>>("createLocation", a, b, c); }
    std::shared_ptr<Call> createCall(std::shared_ptr<Participant> a) override { return answer<std::shared_ptr<Call>>("createCall", a); }
    std::shared_ptr<Call> createCall(const People& a) override { return answer<std::shared_ptr<Call>>("createCall", a); }
    std::shared_ptr<Participant> createParticipant(const std::string& a, const std::string& b, const std::string& c, ParticipantType d) override { return answer<std::shared_ptr<Participant>>("createParticipant", a, b, c, d); }
    std::shared_ptr<Participant> createParticipant(const std::string& a, const std::string& b) override { return answer<std::shared_ptr<Participant>>("createParticipant", a, b); }
    void setBackgroundPolicyMode(std::int32_t a) override { answer<void>("setBackgroundPolicyMode", a); }
    void setLongRunningTaskProvider(std::shared_ptr<LongRunningTaskProvider> a) override { answer<void>("setLongRunningTaskProvider", a); }
    void addAddOn(std::shared_ptr<AddOn> a) override { answer<void>("addAddOn", a); }
    std::string getClientId() override { return answer<std::string>("getClientId"); }
    void setPhonebookVersion(std::int32_t a, std::int32_t b) override { answer<void>("setPhonebookVersion", a, b); }
    void setFeatureHandler(std::shared_ptr<FeatureHandler> a) override { answer<void>("setFeatureHandler", a); }
    void renewClientCertificate(bool a) override { answer<void>("renewClientCertificate", a); }
    std::string getClientCertificateExpiry() override { return answer<std::string>("getClientCertificateExpiry"); }
    std::string getQpvClientCertificateCommonName() override { return answer<std::string>("getQpvClientCertificateCommonName"); }
    bool isMigrationAvailable() override { return answer<bool>("isMigrationAvailable"); }
    std::string getMigrationDevices(ResultCallback a) override { return answer<std::string>("getMigrationDevices", a); }
    std::string startMigrationImport(ResultCallback a) override { return answer<std::string>("startMigrationImport", a); }
    std::string startMigrationExport(const std::string& a, ResultCallback b) override { return answer<std::string>("startMigrationExport", a, b); }
    void skipMigration() override { answer<void>("skipMigration"); }
    void cancelMigration() override { answer<void>("cancelMigration"); }
    std::shared_ptr<MigrationAttachmentProgress> getMigrationStatus() override { return answer<std::shared_ptr<MigrationAttachmentProgress>>("getMigrationStatus"); }
    std::string getMigrationSessionId() override { return answer<std::string>("getMigrationSessionId"); }
    std::int32_t getStartupState() override { return answer<std::int32_t>("getStartupState"); }
    std::string decryptPushMessage(const std::string& a) override { return answer<std::string>("decryptPushMessage", a); }
    std::uint64_t getNofUnreadMessages() override { return answer<std::uint64_t>("getNofUnreadMessages"); }
    std::uint16_t getMissedCallCount() override { return answer<std::uint16_t>("getMissedCallCount"); }
    std::string getConferenceDomains(ResultCallback a) override { return answer<std::string>("getConferenceDomains", a); }
    std::shared_ptr<Participant> getConferenceEndpointParticipant(const std::string& a, const std::string& b, const std::string& c) override { return answer<std::shared_ptr<Participant>>("getConferenceEndpointParticipant", a, b, c); }
    std::shared_ptr<Participant> getSipPhoneParticipant(const std::string& a, const std::string& b, const std::string& c) override { return answer<std::shared_ptr<Participant>>("getSipPhoneParticipant", a, b, c); }
    std::shared_ptr<Time> getTimestampOfPhonebook() override { return answer<std::shared_ptr<Time>>("getTimestampOfPhonebook"); }
    void resetMissedCallCount(std::shared_ptr<Participant> a) override { answer<void>("resetMissedCallCount", a); }
    std::string createEntryForMissedCall(std::shared_ptr<Participant> a, std::shared_ptr<Time> b, ResultCallback c) override { return answer<std::string>("createEntryForMissedCall", a, b, c); }
    std::string sendDtmfTones(std::shared_ptr<Call> a, std::shared_ptr<Participant> b, const std::string& c, ResultCallback d) override { return answer<std::string>("sendDtmfTones", a, b, c, d); }
    std::int32_t getMaxRoomParticipantsAllowed() override { return answer<std::int32_t>("getMaxRoomParticipantsAllowed"); }
    ReadStatusVisibility getReadStatusVisibility(std::shared_ptr<Room> a) override { return answer<ReadStatusVisibility>("getReadStatusVisibility", a); }
    std::string addParticipant(std::shared_ptr<Room> a, std::shared_ptr<Participant> b, std::int32_t c, ResultCallback d) override { return answer<std::string>("addParticipant", a, b, c, d); }
    std::string getPendingMessages(ResultCallback a) override { return answer<std::string>("getPendingMessages", a); }
    std::shared_ptr<Time> getTimestampOfNextMessageBecomingReadable() override { return answer<std::shared_ptr<Time>>("getTimestampOfNextMessageBecomingReadable"); }
    std::shared_ptr<StandardMessages> getStandardMessages() override { return answer<std::shared_ptr<StandardMessages>>("getStandardMessages"); }
    void saveStandardMessages(const std::vector<std::shared_ptr<StandardMessage>>& a) override { answer<void>("saveStandardMessages", a); }
    void addStandardMessage(const std::string& a) override { answer<void>("addStandardMessage", a); }
    void removeStandardMessage(std::shared_ptr<StandardMessage> a) override { answer<void>("removeStandardMessage", a); }
    void renameStandardMessage(std::shared_ptr<StandardMessage> a, const std::string& b) override { answer<void>("renameStandardMessage", a, b); }
    std::string getAttachments(bool a, ResultCallback b) override { return answer<std::string>("getAttachments", a, b); }
    std::string setAttachmentThumbnail(std::shared_ptr<Attachment> a, const SecureBytes& b, ResultCallback c) override { return answer<std::string>("setAttachmentThumbnail", a, b, c); }
    std::string deleteAttachmentFile(std::shared_ptr<Attachment> a, ResultCallback b) override { return answer<std::string>("deleteAttachmentFile", a, b); }
    std::string createUnencryptedTempFile(std::shared_ptr<Attachment> a, const std::string& b, ResultCallback c) override { return answer<std::string>("createUnencryptedTempFile", a, b, c); }
    void setValue(const std::string& a, const std::string& b, std::uint64_t c) override { answer<void>("setValue", a, b, c); }
    void setValue(const std::string& a, const std::string& b, const std::string& c) override { answer<void>("setValue", a, b, c); }
    std::uint64_t getValue(const std::string& a, const std::string& b, std::uint64_t c) override { return answer<std::uint64_t>("getValue", a, b, c); }
    // Differs from the form above in the type of the default value and of the result. A number
    // given as a text is recorded in quotes and one given as an integer without them, so a call
    // that lands in the wrong overload shows.
    std::string getValue(const std::string& a, const std::string& b, const std::string& c) override { return answer<std::string>("getValue", a, b, c); }
    std::string exportDatabase(const std::string& a, ResultCallback b) override { return answer<std::string>("exportDatabase", a, b); }
    std::string getAttachments(std::shared_ptr<Room> a, bool b, ResultCallback c) override { return answer<std::string>("getAttachments", a, b, c); }
    std::string markRoomAsRead(std::shared_ptr<Room> a, ResultCallback b) override { return answer<std::string>("markRoomAsRead", a, b); }
    std::string deleteRoom(std::shared_ptr<Room> a, ForceDeleteRoom b, ResultCallback c) override { return answer<std::string>("deleteRoom", a, b, c); }
    std::string setDraft(std::shared_ptr<Room> a, std::shared_ptr<MessageNormal> b, ResultCallback c) override { return answer<std::string>("setDraft", a, b, c); }
    std::string getDraft(std::shared_ptr<Room> a, ResultCallback b) override { return answer<std::string>("getDraft", a, b); }
    std::string deleteDraft(std::shared_ptr<Room> a, ResultCallback b) override { return answer<std::string>("deleteDraft", a, b); }
    void sendComposing(std::shared_ptr<Room> a) override { answer<void>("sendComposing", a); }
    std::shared_ptr<MessageNormal> getMessage(const std::string& a) override { return answer<std::shared_ptr<MessageNormal>>("getMessage", a); }
    std::string getStorageDirectory() override { return answer<std::string>("getStorageDirectory"); }
    std::int32_t getAttachmentSizeLimitMB() override { return answer<std::int32_t>("getAttachmentSizeLimitMB"); }
    std::string editMessage(std::shared_ptr<MessageNormal> a, const std::string& b, ResultCallback c) override { return answer<std::string>("editMessage", a, b, c); }
    std::string deleteMessage(std::shared_ptr<MessageNormal> a, ResultCallback b) override { return answer<std::string>("deleteMessage", a, b); }
    std::string toggleEmojiReaction(std::shared_ptr<MessageNormal> a, const std::string& b, ResultCallback c) override { return answer<std::string>("toggleEmojiReaction", a, b, c); }
    std::string getLogoPathAsync(std::shared_ptr<Participant> a, ResultCallback b) override { return answer<std::string>("getLogoPathAsync", a, b); }
    std::string getTeamMembers(std::shared_ptr<Team> a, ResultCallback b) override { return answer<std::string>("getTeamMembers", a, b); }
    // Shares its name with the room operations further up but takes a call, ends in a flag instead
    // of a callback and gives no result. The recorded first argument tells whether a room or a
    // call was passed.
    void addParticipant(std::shared_ptr<Call> a, std::shared_ptr<Participant> b, bool c) override { answer<void>("addParticipant", a, b, c); }
    void addParticipants(std::shared_ptr<Call> a, const People& b, bool c) override { answer<void>("addParticipants", a, b, c); }
    void doCall(std::shared_ptr<Call> a, std::shared_ptr<Participant> b, bool c) override { answer<void>("doCall", a, b, c); }
    void doCall(std::shared_ptr<Call> a, const People& b, bool c) override { answer<void>("doCall", a, b, c); }
    void doCall(std::shared_ptr<Participant> a, bool b) override { answer<void>("doCall", a, b); }
    // The one form of doCall without a flag; the recorded text ends after the list of people.
    void doCall(const People& a) override { answer<void>("doCall", a); }
    void doAnswer(std::shared_ptr<Call> a, bool b) override { answer<void>("doAnswer", a, b); }
    void doReject(std::shared_ptr<Call> a, _CallRejectReason b) override { answer<void>("doReject", a, b); }
    void doHangup(std::shared_ptr<Call> a, std::shared_ptr<Participant> b) override { answer<void>("doHangup", a, b); }
    void doPause(std::shared_ptr<Call> a, std::shared_ptr<Participant> b) override { answer<void>("doPause", a, b); }
    void doResume(std::shared_ptr<Call> a, std::shared_ptr<Participant> b) override { answer<void>("doResume", a, b); }
    void doMerge(std::shared_ptr<Call> a) override { answer<void>("doMerge", a); }
    std::string getParticipantCallStatus(std::shared_ptr<Participant> a, ResultCallback b) override { return answer<std::string>("getParticipantCallStatus", a, b); }
    // Gives a text like the operations with a callback although it takes none, so no callback run
    // may be counted for it.
    std::string mergeCalls(std::shared_ptr<Call> a, std::shared_ptr<Call> b) override { return answer<std::string>("mergeCalls", a, b); }
    // clang-format on

private:
    // The common body of the overrides: record, refuse if asked to, then answer. The answer is
    // picked at compile time by the exact result type, with no conversions, so a shared_ptr to a
    // derived class would not match the branch of its base. Branches that do not apply are
    // discarded, so each instance compiles just the return that fits its type.
    template <class Result, class... Arguments>
    Result answer(const char* name, const Arguments&... arguments) {
        // Comes before the refusal, so that an operation that throws still leaves its entry; the
        // test of the errors compares that entry.
        calls.push_back(describeCall(name, arguments...));
        if (refusal) {
            throw std::runtime_error(*refusal);
        }
        // The text is the same for each operation that gives a string. Which operation was reached
        // is therefore checked through calls, and the result just proves that the engine's text
        // was returned.
        if constexpr (std::is_same_v<Result, std::string>) {
            return "engine's answer";
        } else if constexpr (std::is_same_v<Result, bool>) {
            // True rather than false, so that a facade method that falls back to a default-made
            // bool gives a different result.
            return true;
        } else if constexpr (std::is_same_v<Result, std::int32_t>) {
            return 42;
        } else if constexpr (std::is_same_v<Result, RegistrationStatus>) {
            return static_cast<RegistrationStatus>(2);
        } else if constexpr (std::is_same_v<Result, SecureBytes>) {
            // Three bytes given as characters; when described they are written as the numbers
            // [107, 101, 121].
            return SecureBytes{'k', 'e', 'y'};
        } else if constexpr (std::is_same_v<Result, SystemInfo>) {
            // Built afresh for each call, but around the shared answered participant, so that its
            // name can still be found in a copy of the result.
            return SystemInfo(answers_.participant, "Anna", "anna@example.org", "example.org", "Anna Alder",
                              "sip:anna@example.org", true);
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<Participant>>) {
            return answers_.participant;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<Room>>) {
            return answers_.room;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<Team>>) {
            return answers_.team;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<MessageNormal>>) {
            return answers_.message;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<CallHistory>>) {
            return answers_.history;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<FavoriteCallHistory>>) {
            return answers_.favorites;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<TransportBase>>) {
            return answers_.transport;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<Attachment>>) {
            return answers_.attachment;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<Location>>) {
            return answers_.location;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<Call>>) {
            return answers_.call;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<Time>>) {
            return answers_.time;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<StandardMessages>>) {
            return answers_.standardMessages;
        } else if constexpr (std::is_same_v<Result, std::shared_ptr<MigrationAttachmentProgress>>) {
            return answers_.progress;
        } else if constexpr (std::is_same_v<Result, std::uint64_t>) {
            // Beyond 32 bits, so that a narrowing on the way shows.
            return std::uint64_t{1} << 40;
        } else if constexpr (std::is_same_v<Result, std::uint16_t>) {
            // Fits into 16 unsigned bits but lies above 32767, so a detour through a signed 16-bit
            // type would turn it into a negative number.
            return 40000;
        } else if constexpr (std::is_same_v<Result, ReadStatusVisibility>) {
            return ReadStatusVisibleToAll;
        } else {
            // The condition depends on Result, so it is checked just for an instance that reaches
            // this branch. An override with a new result type fails to compile until a branch for
            // it is added above.
            static_assert(std::is_void_v<Result>, "no answer for this result type");
        }
    }

    // A reference to the fixture's object, which is declared before the engine and therefore
    // destroyed after the fixture's own pointer to the engine is released.
    const Answers& answers_;
};

// Adds nothing but a way to hand the recording engine to Messenger's constructor. No method is
// overridden, so the tests run the methods of Messenger itself.
class Facade : public Messenger {
public:
    explicit Facade(std::shared_ptr<MessengerImpl> engine) : Messenger(CoreTypeLegacy, std::move(engine)) {}
};

// ---- What the facade is given ----

struct Samples {
    // The database is needed for the team alone; the other samples are made by their member
    // initialisers. The weak pointers to the engine are empty throughout, so no sample can reach
    // an engine of its own, and what is recorded comes from the facade.
    explicit Samples(const std::shared_ptr<Database>& db)
        : team(named(std::make_shared<Team>("team-7", db, std::weak_ptr<MessengerImpl>()), "team")) {}

    // Copies of the function bump the same counter, so a callback that was copied or moved on its
    // way to the engine still counts as the caller's own.
    ResultCallback callback = [](EventPtr) { ++callbackRuns(); };
    std::shared_ptr<Participant> anna =
        named(std::make_shared<Participant>("sip:anna@example.org", "Anna", "Alder", ParticipantType(1),
                                            std::weak_ptr<MessengerImpl>()),
              "anna");
    std::shared_ptr<Participant> ben =
        named(std::make_shared<Participant>("sip:ben@example.org", "Ben", "Brook", ParticipantType(1),
                                            std::weak_ptr<MessengerImpl>()),
              "ben");
    // Real as well: its id goes into log lines and is not known beforehand. The rows write {room}
    // instead, and withIds() fills it in.
    std::shared_ptr<Room> room = named(std::make_shared<Room>(false, std::weak_ptr<MessengerImpl>()), "room");
    // The two calls use anna and ben and so must be declared after them. Two different calls are
    // needed for mergeCalls, where an exchange of the arguments has to show.
    std::shared_ptr<Call> call = named(std::make_shared<Call>(anna, std::weak_ptr<MessengerImpl>()), "call");
    std::shared_ptr<Call> call2 = named(std::make_shared<Call>(ben, std::weak_ptr<MessengerImpl>()), "call2");
    // The text contains kText on purpose, so a log line that printed the message would be caught.
    std::shared_ptr<MessageNormal> message =
        named(std::make_shared<MessageNormal>("Hello Ben, the code is 4711", std::weak_ptr<MessengerImpl>()),
              "message");
    std::shared_ptr<Team> team;
    // Holds the same two objects as the single members, so the names are found for the list too:
    // [anna, ben]. The order matters, since it is part of the recorded text.
    std::vector<std::shared_ptr<Participant>> people{anna, ben};
    // From here on most objects are bare addresses from standIn(), which is enough where the
    // facade passes the pointer on without reading through it.
    std::shared_ptr<PhonebookQuery> phonebookQuery = standIn<PhonebookQuery>("phonebook query");
    std::shared_ptr<MessageQuery> messageQuery = standIn<MessageQuery>("message query");
    std::shared_ptr<RoomQuery> roomQuery = standIn<RoomQuery>("room query");
    std::shared_ptr<LongRunningTaskProvider> tasks = standIn<LongRunningTaskProvider>("tasks");
    std::shared_ptr<AddOn> addOn = standIn<AddOn>("add-on");
    std::shared_ptr<FeatureHandler> features = standIn<FeatureHandler>("features");
    std::shared_ptr<Time> time = standIn<Time>("time");
    std::shared_ptr<Attachment> attachment = standIn<Attachment>("attachment");
    std::shared_ptr<StandardMessage> quickReply = standIn<StandardMessage>("quick reply");
    // A second address of the same type, so that a list of two quick replies shows its order and a
    // doubled entry would be noticed.
    std::shared_ptr<StandardMessage> quickReply2 = standIn<StandardMessage>("quick reply 2");
    SecureBytes thumbnail{9, 8};
    std::vector<unsigned char> bytes{1, 2, 3};
    // Registers the address of the vector's buffer under a name. The shared_ptr has an empty
    // owner, so it frees nothing, and the raw pointer is kept. It has to follow bytes, and it
    // stays valid as long as bytes is not resized; a copy of Samples would still point into the
    // first object's buffer.
    const unsigned char* bytesData = named(std::shared_ptr<const unsigned char>(std::shared_ptr<void>(), bytes.data()), "bytes").get();
    std::shared_ptr<ServerEndpointLoader> loader = standIn<ServerEndpointLoader>("loader");
    std::shared_ptr<PushToken> pushToken = standIn<PushToken>("push token");
    std::shared_ptr<VideoDevice> camera = standIn<VideoDevice>("camera");
    std::shared_ptr<VideoSize> size = standIn<VideoSize>("size");
    std::shared_ptr<AudioDevice> speaker = standIn<AudioDevice>("speaker");
    std::shared_ptr<AudioDevice> microphone = standIn<AudioDevice>("microphone");
    std::shared_ptr<AudioResources> tones = standIn<AudioResources>("tones");
    std::shared_ptr<NetworkSimulatorParams> network = standIn<NetworkSimulatorParams>("network");
    // Two elements give two different addresses that can pass for native windows. Their values are
    // not used.
    std::array<int, 2> windows{};
    // Named like the byte buffer, through a shared_ptr without an owner. The two views get
    // different names, so the recorded call tells which one came first.
    void* receivedView =
        named(std::shared_ptr<void>(std::shared_ptr<void>(), &windows[0]), "received view").get();
    void* previewView =
        named(std::shared_ptr<void>(std::shared_ptr<void>(), &windows[1]), "preview view").get();

    // Lets code that knows just the Samples type write its results down. The qualified name is
    // needed: inside the class, the plain name describe finds the member below instead of the
    // overloads of the namespace.
    template <class T> static std::string answered(const T& value) { return vantorel::describe(value); }
    // Without the qualification this function would call itself without end.
    template <class T> static std::string describe(const T& value) { return vantorel::describe(value); }

    // The texts the log must never show.
    static constexpr const char* kUrl = "https://enrol.example.org/?token=s3cret";
    // Just the end of the sample message's text, so a log line that showed the message in part,
    // without its greeting, would still be caught.
    static constexpr const char* kText = "the code is 4711";
};

// Turns a result of any described type into text, so that rows with different result types fit one
// table and compare against a string: a room from the engine becomes "answered room", the number
// 42 becomes "42".
template <class T> std::string answered(const T& value) {
    return describe(value);
}

using Case = test::FacadeCase<Samples>;
using test::kNothing;
using test::kRequestId;

// Binds the shared table of rows to the samples of these tests. The list is built anew on each
// call, so a test cannot disturb the rows of another.
std::vector<Case> facadeCases() {
    return test::facadeCases<Samples>();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The searched text must not be empty, since an empty one is
// found at each position.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class MessengerFacade : public test::PeopleDatabase {
protected:
    // The ids exist just once the samples are made, so rows carry placeholders. The closing brace
    // is part of each placeholder, which keeps {call} from matching inside {call2};
    // "mergeCalls({call}, {call2})" gets both ids whatever the order of replacement.
    std::string withIds(const std::string& line) const {
        return replaceAll(replaceAll(replaceAll(line, "{room}", samples.room->getRoomId()), "{call2}",
                                     samples.call2->getId()),
                          "{call}", samples.call->getId());
    }
    std::vector<std::string> lines() const { return log.all(); }

    // The order of these four members counts: the engine keeps a reference to the answers, the
    // facade is built from the engine, and the samples use the db of the base class, which is
    // constructed before them.
    Answers answers;
    std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>(answers);
    Facade facade{engine};
    Samples samples{db};
};

TEST_F(MessengerFacade, EveryMethodCallsItsEngineOperationOnceAndAnswersWithItsResultAndLogLine) {
    for (const Case& row : facadeCases()) {
        // The trace names the expected engine call, because many rows share a method name and
        // differ just in the overload.
        SCOPED_TRACE(row.engine);
        engine->calls.clear();
        log.clear();
        // Taken for each row, as the counter keeps growing over the rows and tests.
        const int runsBefore = callbackRuns();

        // Both sides are text: the row's function has already passed its result through describe()
        // or gives kNothing for a void method.
        EXPECT_EQ(row.call(facade, samples), row.answer) << row.method;

        // Comparing the whole vector checks name, arguments, order and number of calls at once.
        EXPECT_EQ(engine->calls, std::vector<std::string>{row.engine}) << row.method;
        const auto written = log.captured();
        // An empty expected line means that the method must not log, which is checked as strictly
        // as the text of a line.
        if (row.line.empty()) {
            EXPECT_TRUE(written.empty())
                << row.method << " logged " << (written.empty() ? "" : written[0].text);
        } else {
            // An ASSERT, because the first entry is read next. A failure here ends the test, so
            // the rows after it are not run.
            ASSERT_EQ(written.size(), 1u) << row.method;
            EXPECT_EQ(written[0].text, "| " + withIds(row.line)) << row.method;
            EXPECT_EQ(written[0].level, row.level) << row.method;
        }
        for (const auto& line : written) {
            // Checked on each row, also on those that take neither the URL nor the message; the
            // comparison above covers one expected text, this one states the rule for the whole
            // table.
            EXPECT_EQ(line.text.find(Samples::kUrl), std::string::npos) << row.method;
            EXPECT_EQ(line.text.find(Samples::kText), std::string::npos) << row.method;
        }
        // The callback that reached the engine is the caller's own, run once by the check.
        const bool tookCallback = row.engine.find("callback)") != std::string::npos &&
                                  row.engine.find("no callback") == std::string::npos;
        // A recorded call that ends in "callback)" expects one run. "no callback)" contains the
        // same characters and is therefore excluded. A facade that also ran the callback itself
        // would give 2, and one that passed a different function would already differ in the
        // recorded text.
        EXPECT_EQ(callbackRuns() - runsBefore, tookCallback ? 1 : 0) << row.method;
    }
}

TEST_F(MessengerFacade, WithTheLogAboveInformationEveryMethodStillCallsTheEngineAndWritesNothing) {
    // Level 1 lies below the information lines at 2 and the list form of doCall at 3, so neither
    // may be written.
    setLogLevel(1);
    log.clear();
    for (const Case& row : facadeCases()) {
        SCOPED_TRACE(row.engine);
        engine->calls.clear();
        // The result is dropped on purpose. What counts is that the engine is reached even when no
        // log line is produced, that is, that the call does not depend on the log level.
        row.call(facade, samples);
        EXPECT_EQ(engine->calls, std::vector<std::string>{row.engine}) << row.method;
    }
    // Checked once after the loop, since the log is not emptied between rows and so holds whatever
    // one of them wrote.
    EXPECT_EQ(lines(), std::vector<std::string>{});
    // The level is set through a free function and not through the fixture, so it is raised again
    // for what runs next. The checks above are EXPECTs, so a failed one does not skip this line.
    setLogLevel(6);
}

TEST_F(MessengerFacade, AtInformationLevelTheListFormOfDoCallWritesNothingAndTheOthersTheirLine) {
    // Level 2 lets the ordinary lines through and holds back the list form of doCall, which logs
    // at level 3.
    setLogLevel(2);
    log.clear();
    facade.doCall(samples.call, samples.people, true);
    facade.doCall(samples.anna, false);
    // One line for two calls: the first call, with the list, is silent at this level, and the
    // second gives the address of anna. Its flag does not appear in the line.
    EXPECT_EQ(lines(), std::vector<std::string>{"| doCall(sip:anna@example.org)"});
    // The silent call has reached the engine all the same, and in the order in which the calls
    // were made.
    EXPECT_EQ(engine->calls,
              (std::vector<std::string>{"doCall(call, [anna, ben], true)", "doCall(anna, false)"}));
    setLogLevel(6);
}

TEST_F(MessengerFacade, TheEnginesErrorsReachTheCallerUnchangedAfterTheLogLine) {
    // The text has several lines, so a facade that cut, wrapped or rebuilt the error would give a
    // different what().
    const std::string guard =
        "Calling interface while DB is not open.\nThe interface is this one:\nsome operation";
    // Stays set for the whole loop; from here on each recorded operation throws after it has noted
    // its call.
    engine->refusal = guard;
    for (const Case& row : facadeCases()) {
        SCOPED_TRACE(row.engine);
        engine->calls.clear();
        log.clear();
        try {
            row.call(facade, samples);
            // Reached when the row's call returned normally, which means that the error was
            // swallowed on its way through the facade.
            ADD_FAILURE() << row.method << " did not pass the error on";
        } catch (const std::runtime_error& error) {
            // The std::string on the right makes this a comparison of contents and not of two
            // addresses.
            EXPECT_EQ(error.what(), guard) << row.method;
        }
        // One entry also shows that the facade does not try the operation again after an error.
        EXPECT_EQ(engine->calls, std::vector<std::string>{row.engine}) << row.method;
        // The line is there although the engine threw, so the facade logs before it calls the
        // engine. Just the number of lines is compared here; their text is checked in the first
        // test.
        EXPECT_EQ(log.captured().size(), row.line.empty() ? 0u : 1u) << row.method;
    }
}

// The subject rules need no engine state: the facade answers from the text alone, even
// while every engine operation would refuse.
TEST_F(MessengerFacade, SubjectChecksAnswerFromTheTextAloneWithoutTheEngine) {
    // With this set, a subject method that asked the engine would end the test with an exception.
    engine->refusal = "refused";
    // In the rows below, a text is valid exactly when it is not empty and sanitising leaves it
    // unchanged.
    struct Subject {
        std::string text;
        bool valid;
        std::string sanitized;
    };
    // Outer spaces are cut off, the control character 0x01 is taken out, and the lone byte 0xff,
    // which is not valid UTF-8, leaves nothing. The empty text shows that an unchanged text can
    // still be invalid. The literal with \x01 is split because the following "a" would otherwise
    // be read as another hex digit.
    const std::vector<Subject> subjects = {
        {"Plans", true, "Plans"},
        {" Plans ", false, "Plans"},
        {"", false, ""},
        {"Pl\x01" "ans", false, "Plans"},
        {"\xff", false, ""},
    };
    for (const auto& subject : subjects) {
        SCOPED_TRACE(subject.text);
        // Both methods are asked about the original text, so validity is judged before any
        // sanitising.
        EXPECT_EQ(facade.isValidSubject(subject.text), subject.valid);
        EXPECT_EQ(facade.sanitizeSubject(subject.text), subject.sanitized);
    }
    // An empty record confirms that the engine was not asked, even by a call whose error might
    // have been caught on the way.
    EXPECT_EQ(engine->calls, std::vector<std::string>{});
}

// Logging methods given empty pointers: nothing is read through them, a placeholder is
// printed, and the empty pointers still reach the engine.
TEST_F(MessengerFacade, EmptyObjectsInALogLineArePrintedAsAPlaceholderAndStillPassedOn) {
    using M = Messenger;
    using S = Samples;
    // The empty pointers have types, because operations such as addParticipant are overloaded for
    // rooms and calls and a bare nullptr would not say which one is meant.
    const std::shared_ptr<Room> noRoom;
    const std::shared_ptr<Call> noCall;
    const std::shared_ptr<Participant> nobody;
    const std::shared_ptr<Team> noTeam;
    // The sendMessage row at the end expects '***' in the place of the text even though there is
    // no message, while the missing room is written as (none).
    const std::shared_ptr<MessageNormal> noMessage;
    // A row holds the method name, the call, the expected engine call, the expected result and the
    // expected log line; a level follows where it differs from the default. The lambdas capture
    // the empty pointers by reference, so the rows may be used just within this test.
    const std::vector<Case> cases = {
        {"doCall",
         [&](M& m, S&) {
             // A lone missing participant leaves the brackets empty, "doCall()", whereas a missing
             // call in the forms below is written as (none).
             m.doCall(nobody, false);
             return kNothing;
         },
         "doCall(null, false)", kNothing, "doCall()"},
        {"doCall",
         [&](M& m, S&) {
             // The call is written as (none), but the missing participant is left out together
             // with its comma. The engine still gets both empty pointers.
             m.doCall(noCall, nobody, false);
             return kNothing;
         },
         "doCall(null, null, false)", kNothing, "doCall((none))"},
        {"doCall",
         [&](M& m, S& s) {
             // The counterpart with a participant present: the address follows the placeholder
             // after a comma.
             m.doCall(noCall, s.ben, false);
             return kNothing;
         },
         "doCall(null, ben, false)", kNothing, "doCall((none), sip:ben@example.org)"},
        {"doCall",
         [&](M& m, S&) {
             // The list form writes the number of people instead of their addresses, here 0, and
             // does so at level 3, the one row in this table that names its level.
             m.doCall(noCall, std::vector<std::shared_ptr<Participant>>{}, false);
             return kNothing;
         },
         "doCall(null, [], false)", kNothing, "doCall((none), 0 new participants)", 3},
        {"doAnswer",
         [&](M& m, S&) {
             m.doAnswer(noCall, false);
             return kNothing;
         },
         "doAnswer(null, false)", kNothing, "doAnswer((none))"},
        {"doReject",
         [&](M& m, S&) {
             // The reason is written as its number in the log line as well as in the engine call,
             // so 0 appears in both.
             m.doReject(noCall, static_cast<_CallRejectReason>(0));
             return kNothing;
         },
         "doReject(null, 0)", kNothing, "doReject((none), 0)"},
        {"doHangup",
         [&](M& m, S& s) {
             // The call exists this time, so its id replaces {call}, and the missing participant
             // is dropped from the line without leaving a comma.
             m.doHangup(s.call, nobody);
             return kNothing;
         },
         "doHangup(call, null)", kNothing, "doHangup({call})"},
        {"doPause",
         [&](M& m, S& s) {
             m.doPause(s.call, nobody);
             return kNothing;
         },
         "doPause(call, null)", kNothing, "doPause({call})"},
        {"doResume",
         [&](M& m, S&) {
             // With both pointers empty one placeholder remains, the one for the call.
             m.doResume(noCall, nobody);
             return kNothing;
         },
         "doResume(null, null)", kNothing, "doResume((none))"},
        {"doMerge",
         [&](M& m, S&) {
             m.doMerge(noCall);
             return kNothing;
         },
         "doMerge(null)", kNothing, "doMerge((none))"},
        {"mergeCalls", [&](M& m, S& s) { return answered(m.mergeCalls(s.call, noCall)); },
         "mergeCalls(call, null)", kRequestId, "mergeCalls({call}, (none))"},
        {"setParticipants",
         [&](M& m, S& s) { return answered(m.setParticipants(noRoom, BaseParticipantList{}, s.callback)); },
         "setParticipants(null, list[], callback)", kRequestId, "setParticipants - 0 to (none)"},
        {"setParticipants",
         [&](M& m, S& s) {
             // The counts are taken per list and without removing duplicates: two people in the
             // first list and five entries in the second, where the team and anna occur twice,
             // give "2 + 5". The engine has to get the five entries in the same order, repeats
             // included.
             return answered(m.setParticipants(noRoom, BaseParticipantList{s.anna, s.ben},
                                               BaseParticipantList{s.team, s.anna, s.ben, s.team, s.anna},
                                               s.callback));
         },
         "setParticipants(null, list[anna, ben], list[team, anna, ben, team, anna], callback)", kRequestId,
         "setParticipants - 2 + 5 to (none)"},
        {"addParticipant", [&](M& m, S& s) { return answered(m.addParticipant(noRoom, nobody, s.callback)); },
         "addParticipant(null, null, callback)", kRequestId, "addParticipant - (none) to (none)"},
        {"addParticipant", [&](M& m, S& s) { return answered(m.addParticipant(noRoom, nobody, 1, s.callback)); },
         "addParticipant(null, null, 1, callback)", kRequestId, "addParticipant - (none) to (none)"},
        {"removeParticipant",
         [&](M& m, S& s) { return answered(m.removeParticipant(s.room, nobody, s.callback)); },
         "removeParticipant(room, null, callback)", kRequestId, "removeParticipant - (none) from {room}"},
        {"addTeam", [&](M& m, S& s) { return answered(m.addTeam(s.room, noTeam, s.callback)); },
         "addTeam(room, null, callback)", kRequestId, "addTeam - (none) to {room}"},
        {"removeTeam", [&](M& m, S& s) { return answered(m.removeTeam(noRoom, noTeam, s.callback)); },
         "removeTeam(null, null, callback)", kRequestId, "removeTeam - (none) from (none)"},
        {"sendMessage", [&](M& m, S& s) { return answered(m.sendMessage(noRoom, noMessage, s.callback)); },
         "sendMessage(null, null, callback)", kRequestId, "sendMessage((none), '***')"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.engine);
        // Both records are emptied for each row, so the checks below see the effects of a single
        // call.
        engine->calls.clear();
        log.clear();
        EXPECT_EQ(row.call(facade, samples), row.answer);
        EXPECT_EQ(engine->calls, std::vector<std::string>{row.engine});
        const auto written = log.captured();
        // Unlike in the shared table, each row here expects exactly one line. The ASSERT protects
        // the access to the first entry and ends the test when it fails.
        ASSERT_EQ(written.size(), 1u);
        // withIds() leaves lines without placeholders as they are, so rows that expect just (none)
        // pass through it unchanged.
        EXPECT_EQ(written[0].text, "| " + withIds(row.line));
        EXPECT_EQ(written[0].level, row.level);
    }
}

} // namespace
} // namespace vantorel
