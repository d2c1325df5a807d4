/*
 * Plays a colleague in a demo organisation: it enrols its own device, waits for the registration,
 * then brings the configured users into one group room and greets them as they become reachable.
 * The constructor loads the saved state, starts the engine and only then the worker thread, which
 * runs these steps in order. Engine requests answer through callbacks, and await turns them into
 * blocking calls that end on an answer, a time-out or a stop. The room's id and the users already
 * welcomed are kept in a file, so that a restart carries on with the same room.
 */
#include "DemoColleague.h"

#include "DemoColleagueTransport.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/RegistrationStatus.h"
#include "communication-sdk/Room.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/SecureStorageHandlerLinux.h"
#include "platform/KeyFileStore.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {
using namespace std::chrono_literals;

// How often the registrar and the key server are asked who became reachable.
constexpr auto kRound = 1s;
// An enrolment, and a room's making, crossing the registrar, the focus and the key server.
constexpr auto kOverServers = 120s;
// The last states of an enrolment: nothing to do, done, failed.
constexpr int kNothingToDo = 0;
constexpr int kEnrolmentDone = 10;
constexpr int kEnrolmentFailed = 11;

// Returns the folder it creates, so that it can stand in the base class's argument list and the
// folder exists before the engine is constructed.
std::string prepared(const std::string& folder) {
    std::filesystem::create_directories(folder);
    return folder;
}

std::shared_ptr<vantorel::LocalKeyHandler> keyFileStore(const std::string& storage) {
    return std::make_shared<vantorel::LocalKeyHandler>(
        storage,
        std::make_shared<vantorel::SecureStorageHandlerLinux>(storage,
                                                             std::make_shared<vantorel::KeyFileStore>(storage)),
        "");
}

// One request's answers, shared with the callback, which may outlive the wait.
struct Answers {
    std::mutex mutex;
    // The _any variant, because its waits accept a stop token.
    std::condition_variable_any arrived;
    vantorel::EventPtr final;
};

// A null event or one of another type counts as failure, which covers the null that await returns
// when no answer came.
template <class Answer> bool succeeded(const vantorel::EventPtr& event) {
    const auto answer = std::dynamic_pointer_cast<Answer>(event);
    return answer && answer->getSuccess();
}

void report(const std::string& line) {
    std::fprintf(stderr, "demo colleague: %s\n", line.c_str());
}

// The SIP stack keeps its message history and its key database beside the engine's own, as
// the program's does.
std::shared_ptr<DemoColleagueTransport> transportIn(const std::string& folder, const std::string& nameServer) {
    auto transport = std::make_shared<DemoColleagueTransport>(folder, nameServer);
    transport->setLinphoneDbPath(folder + "/str/linphone.db");
    transport->setLimeDbPath(folder + "/str/lime.db");
    return transport;
}
} // namespace

// The base class is initialised before settings_, so its arguments read the parameter, which is
// moved from only afterwards.
DemoColleague::DemoColleague(Settings settings)
    : vantorel::Messenger(vantorel::CoreTypeLegacy, prepared(settings.folder + "/str"),
                          prepared(settings.folder + "/tmp"), "", "", settings.caFile, "colleague",
                          transportIn(settings.folder, settings.nameServer), nullptr, "",
                          keyFileStore(settings.folder + "/str")),
      settings_(std::move(settings)) {
    // Comes before the worker starts, so roomId_ and welcomed_ are filled without a lock.
    loadState();
    start();
    worker_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

DemoColleague::~DemoColleague() {
    // The worker calls into the engine, so it has to end before stop(). The stop request also
    // wakes it from a wait in await, pause or waitUntilRegistered.
    worker_.request_stop();
    if (worker_.joinable()) {
        worker_.join();
    }
    stop();
}

void DemoColleague::log(int level, const char* line) {
    std::fprintf(stderr, "demo colleague's engine [%d]: %s\n", level, line);
}

void DemoColleague::notify() {
    const auto event = std::dynamic_pointer_cast<vantorel::RegistrationEvent>(getEvent());
    if (event && event->getState() == vantorel::RegistrationStatusOnline) {
        std::lock_guard lock(mutex_);
        // Set under the mutex that waitUntilRegistered holds while it checks the flag, so the
        // wake-up cannot fall between its check and its wait.
        registered_ = true;
        changed_.notify_all();
    }
}

std::string DemoColleague::greeting(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Two names give "A and B", three give "A, B and C": the last name gets " and ", those
        // between get a comma, and the first gets nothing.
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return "Welcome, " + list + "! This is the organisation's first room: say hello to each other here.";
}

void DemoColleague::run(const std::stop_token& stop) {
    if (!enrol(stop) || !waitUntilRegistered(stop)) {
        return;
    }
    const auto everyoneWelcomed = [this] {
        return std::all_of(settings_.users.begin(), settings_.users.end(),
                           [this](const std::string& user) { return welcomed_.contains(user); });
    };
    // The check comes before the pause, so nothing is asked when the saved state already covers
    // all users. The thread ends once everyone is welcomed.
    while (!everyoneWelcomed() && pause(kRound, stop)) {
        welcomeNewcomers(stop);
    }
}

bool DemoColleague::enrol(const std::stop_token& stop) {
    if (isProvisioned(true)) {
        return true;
    }
    const vantorel::EventPtr last = await(
        [this](vantorel::ResultCallback callback) { doProvisioning(settings_.provisioningUrl, std::move(callback)); },
        [](const vantorel::EventPtr& event) {
            // The callback may report several steps; those that are not last states are passed
            // over and the wait goes on.
            const auto step = std::dynamic_pointer_cast<vantorel::ProvisioningResp>(event);
            return step && (step->getState() == kNothingToDo || step->getState() == kEnrolmentDone ||
                            step->getState() == kEnrolmentFailed);
        },
        kOverServers, stop);
    const auto step = std::dynamic_pointer_cast<vantorel::ProvisioningResp>(last);
    if (!step || step->getState() == kEnrolmentFailed) {
        report("the enrolment failed; no room is opened");
        return false;
    }
    return true;
}

bool DemoColleague::waitUntilRegistered(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    // The condition is checked before waiting, so a registration that came during the enrolment
    // counts. False means a time-out or a stop, and only the time-out is reported.
    if (!changed_.wait_for(lock, stop, kOverServers, [this] { return registered_; })) {
        if (!stop.stop_requested()) {
            report("the device did not register; no room is opened");
        }
        return false;
    }
    return true;
}

void DemoColleague::welcomeNewcomers(const std::stop_token& stop) {
    std::vector<std::shared_ptr<vantorel::Participant>> newcomers;
    std::vector<std::string> users;
    for (const std::string& user : settings_.users) {
        // Users skipped here, or not found below, stay out of welcomed_ and are tried again in the
        // next round.
        if (welcomed_.contains(user) || !settings_.reachable(user)) {
            continue;
        }
        // Known once the phone book has arrived.
        if (auto participant = getParticipantFromUserId(user + "@" + settings_.domain)) {
            newcomers.push_back(std::move(participant));
            users.push_back(user);
        }
    }
    if (newcomers.empty() || !addToRoom(newcomers, stop)) {
        return;
    }
    // Saved before the greeting goes out: the users are in the room by now, and a failed greeting
    // must not have them added again. It is reported and not repeated.
    welcomed_.insert(users.begin(), users.end());
    saveState();
    std::vector<std::string> names;
    for (const auto& participant : newcomers) {
        names.push_back(participant->getFullName(false));
    }
    const vantorel::EventPtr sent = await(
        [this, &names](vantorel::ResultCallback callback) {
            sendMessage(getRoomFromRoomId(roomId_), createMessage(greeting(names)), std::move(callback));
        },
        [](const vantorel::EventPtr&) { return true; }, kOverServers, stop);
    if (!succeeded<vantorel::RoomSendMessageResp>(sent)) {
        report("the greeting was not sent");
    }
}

bool DemoColleague::addToRoom(const std::vector<std::shared_ptr<vantorel::Participant>>& newcomers,
                              const std::stop_token& stop) {
    // A remembered room that the engine does not know counts as none, and the new room's id then
    // replaces the old one.
    const bool first = roomId_.empty() || !getRoomFromRoomId(roomId_);
    std::shared_ptr<vantorel::Room> made;
    const vantorel::EventPtr answer = await(
        [this, first, &made, &newcomers](vantorel::ResultCallback callback) {
            // Capturing made by reference is sound because await calls this function before it
            // returns; the callback that may come later holds none of these references.
            if (first) {
                made = getNewGroupChatRoom(kSubject, newcomers, std::move(callback));
            } else {
                addParticipants(getRoomFromRoomId(roomId_), newcomers, std::move(callback));
            }
        },
        [](const vantorel::EventPtr&) { return true; }, kOverServers, stop);
    if (first ? !made || !succeeded<vantorel::RoomSetParticipantsResp>(answer)
              : !succeeded<vantorel::RoomAddParticipantsResp>(answer)) {
        report(first ? "the room could not be opened" : "the room's new members could not be added");
        return false;
    }
    if (first) {
        roomId_ = made->getRoomId();
    }
    return true;
}

// Returns the first event that final accepts, or null after a time-out, a stop or an exception
// from ask. The callback owns a share of the answers and a copy of final, so an answer after the
// return still finds both.
vantorel::EventPtr DemoColleague::await(const Ask& ask, const Final& final, std::chrono::seconds timeout,
                                        const std::stop_token& stop) {
    const auto answers = std::make_shared<Answers>();
    try {
        ask([answers, final](const vantorel::EventPtr& event) {
            std::lock_guard lock(answers->mutex);
            if (!answers->final && final(event)) {
                answers->final = event;
                answers->arrived.notify_all();
            }
        });
    } catch (const std::exception& error) {
        report(std::string("a request failed: ") + error.what());
        return {};
    }
    std::unique_lock lock(answers->mutex);
    answers->arrived.wait_for(lock, stop, timeout, [&answers] { return answers->final != nullptr; });
    return answers->final;
}

bool DemoColleague::pause(std::chrono::milliseconds time, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    // The condition is always false, so a notify_all from notify() does not shorten the pause. The
    // result depends on the stop request alone.
    return !changed_.wait_for(lock, stop, time, [] { return false; }) && !stop.stop_requested();
}

void DemoColleague::loadState() {
    // Without a file the loop does not run, and the state stays empty as on a first start. The
    // file is read as pairs of words, such as "user anna", so the values must not contain blanks.
    std::ifstream in(settings_.folder + "/welcome");
    std::string kind;
    std::string value;
    while (in >> kind >> value) {
        if (kind == "room") {
            roomId_ = value;
        } else if (kind == "user") {
            welcomed_.insert(value);
        }
    }
}

void DemoColleague::saveState() const {
    std::ofstream out(settings_.folder + "/welcome", std::ios::trunc);
    out << "room " << roomId_ << '\n';
    for (const std::string& user : welcomed_) {
        out << "user " << user << '\n';
    }
    if (!out) {
        report("the room cannot be kept in " + settings_.folder + "/welcome");
    }
}
