#pragma once

// The rows of a message catalogue test, one per message class (or per variant of one), and
// the checks that every request, response and notification of the catalogue must pass.

#include "communication-sdk/MessageClass.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantorel {
class Participant;
} // namespace vantorel

namespace vantorel::test {

// Shorthands for the rows: the threads that take requests, and empty objects for the
// arguments that a row does not care about.
inline constexpr RequestThread Core = RequestThread::Core;
inline constexpr RequestThread Sdk = RequestThread::Sdk;
inline constexpr RequestThread CoreThenSdk = RequestThread::CoreThenSdk;
template <class T> inline const std::shared_ptr<T> none{};
inline const std::vector<std::shared_ptr<Participant>> noParticipants;

enum class MessageKind { Request, Response, Notification };

struct MessageRow {
    std::string className;
    MessageKind kind;
    int32_t typeId;
    const char* typeName; // the type-id table's name of the id
    std::string name;     // the class's name text
    // Requests: the thread that the row expects and the thread that the class declares.
    std::optional<RequestThread> thread{};
    std::optional<RequestThread> declaredThread{};
    // Requests: the request itself. Responses: the request answered.
    std::function<RequestPtr()> makeRequest{};
    // Responses: built from the answered request. Notifications: built alone (argument empty).
    std::function<EventPtr(const RequestPtr&)> makeEvent{};
};

// The pointer name through which the application refers to a class (`ClassPtr`).
template <class T, class Ptr> constexpr bool pointerNameFits = std::is_same_v<Ptr, std::shared_ptr<T>>;

template <class T, class... Args> std::function<RequestPtr()> made(Args... args) {
    return [=] { return std::make_shared<T>(args...); };
}

template <class T, class Ptr, class... Args>
MessageRow requestRow(const char* className, int32_t id, const char* typeName, const char* name,
                      RequestThread thread, Args... args) {
    static_assert(pointerNameFits<T, Ptr>);
    return MessageRow{.className = className,
                      .kind = MessageKind::Request,
                      .typeId = id,
                      .typeName = typeName,
                      .name = name,
                      .thread = thread,
                      .declaredThread = T::targetThread,
                      .makeRequest = made<T>(args...)};
}

template <class T, class Ptr, class... Args>
MessageRow responseRow(const char* className, int32_t id, const char* typeName, const char* name,
                       std::function<RequestPtr()> answered, Args... args) {
    static_assert(pointerNameFits<T, Ptr>);
    return MessageRow{
        .className = className,
        .kind = MessageKind::Response,
        .typeId = id,
        .typeName = typeName,
        .name = name,
        .makeRequest = std::move(answered),
        .makeEvent = [=](const RequestPtr& request) { return std::make_shared<T>(request, args...); }};
}

template <class T, class Ptr, class... Args>
MessageRow notificationRow(const char* className, int32_t id, const char* typeName, const char* name,
                           Args... args) {
    static_assert(pointerNameFits<T, Ptr>);
    return MessageRow{.className = className,
                      .kind = MessageKind::Notification,
                      .typeId = id,
                      .typeName = typeName,
                      .name = name,
                      .makeEvent = [=](const RequestPtr&) { return std::make_shared<T>(args...); }};
}

// A row named after its class: REQUEST(Class, id, type name, name text, thread, constructor
// arguments...), RESPONSE(Class, id, type name, name text, answered request maker, constructor
// arguments after the request...), NOTIFICATION(Class, id, type name, name text, constructor
// arguments...). Each also checks at compile time that ClassPtr is the shared pointer to Class.
#define REQUEST(Class, ...) ::vantorel::test::requestRow<Class, Class##Ptr>(#Class, __VA_ARGS__)
#define RESPONSE(Class, ...) ::vantorel::test::responseRow<Class, Class##Ptr>(#Class, __VA_ARGS__)
#define NOTIFICATION(Class, ...) ::vantorel::test::notificationRow<Class, Class##Ptr>(#Class, __VA_ARGS__)

// The rows of several families in one list, in order.
std::vector<MessageRow> joinRows(std::initializer_list<std::vector<MessageRow>> families);

// Runs the check on every row of the kind, tracing the row's class and name text.
void forEachRow(const std::vector<MessageRow>& rows, MessageKind kind,
                const std::function<void(const MessageRow&)>& check);

// Id, type name and name text; the declared thread; a fresh request id, no callback, not sent.
void checkRequest(const MessageRow& row);
// Id, type name and name text; the answered request's type, id, callback and filter.
void checkResponse(const MessageRow& row);
// Id, type name and name text; a fresh request id for each one, no callback and no filter.
void checkNotification(const MessageRow& row);
// Request and notification ids name one class each; responses reuse the id of what they
// answer, and the classes in `sharing` may share an id with another class.
void checkOwnIdsBelongToOneClass(const std::vector<MessageRow>& rows,
                                 const std::set<std::string>& sharing = {});

} // namespace vantorel::test
