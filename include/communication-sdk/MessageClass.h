#pragma once

// Generator for the many message classes that differ only in their type id, their name and
// a list of read-only fields. One line per class keeps the list of classes readable:
//
//   VANTOREL_REQUEST(GetTeamMembersReq, "GetTeamMembersReq", CommonHeaderType::GET_TEAM_MEMBERS,
//                    RequestThread::Sdk, (std::shared_ptr<Team>, Team))
//
// declares `class GetTeamMembersReq : public Request` whose constructor takes the fields in
// the order given, a getter per field that returns a copy (`getTeam()`; secrets are lent by
// const reference instead), the name text and `GetTeamMembersReqPtr`. A field is written
// `(Type, Name)` and stored as `mName`; the type must not contain a top-level comma (use an
// alias). The name text is an expression that getName() returns, so it may read the fields
// (`mPause ? "A" : "B"`). Classes with behaviour of their own are written by hand and may
// still use the field macros (VANTOREL_FIELD_PARAMS and the like).

#include "communication-sdk/Event.h"
#include "communication-sdk/Request.h"
#include "communication-sdk/SecureString.h"

#include <memory>
#include <string>
#include <utility>

namespace vantorel {

// The request thread that the engine posts a request to; a few requests go to both, the
// core thread first.
enum class RequestThread { Core, Sdk, CoreThenSdk };

// What a generated getter returns for a field of type T: a copy, except for secrets, whose
// every copy would be one more buffer holding them until its wipe.
template <typename T> struct FieldGetter { using type = T; };
template <> struct FieldGetter<SecureString> { using type = const SecureString&; };
template <> struct FieldGetter<SecureBytes> { using type = const SecureBytes&; };

} // namespace vantorel

// --- preprocessor iteration over a list of fields (C++20 __VA_OPT__) ---------------------

#define VANTOREL_PP_PARENS ()
#define VANTOREL_PP_EXPAND(...) VANTOREL_PP_EXPAND3(VANTOREL_PP_EXPAND3(VANTOREL_PP_EXPAND3(__VA_ARGS__)))
#define VANTOREL_PP_EXPAND3(...) VANTOREL_PP_EXPAND2(VANTOREL_PP_EXPAND2(VANTOREL_PP_EXPAND2(__VA_ARGS__)))
#define VANTOREL_PP_EXPAND2(...) VANTOREL_PP_EXPAND1(VANTOREL_PP_EXPAND1(VANTOREL_PP_EXPAND1(__VA_ARGS__)))
#define VANTOREL_PP_EXPAND1(...) __VA_ARGS__

// macro(field) for every field, side by side.
#define VANTOREL_PP_FOR_EACH(macro, ...)                                                                     \
    __VA_OPT__(VANTOREL_PP_EXPAND(VANTOREL_PP_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define VANTOREL_PP_FOR_EACH_STEP(macro, first, ...)                                                         \
    macro(first) __VA_OPT__(VANTOREL_PP_FOR_EACH_AGAIN VANTOREL_PP_PARENS(macro, __VA_ARGS__))
#define VANTOREL_PP_FOR_EACH_AGAIN() VANTOREL_PP_FOR_EACH_STEP

// macro(field) for every field, separated by commas.
#define VANTOREL_PP_FOR_EACH_COMMA(macro, ...)                                                               \
    __VA_OPT__(VANTOREL_PP_EXPAND(VANTOREL_PP_FOR_EACH_COMMA_STEP(macro, __VA_ARGS__)))
#define VANTOREL_PP_FOR_EACH_COMMA_STEP(macro, first, ...)                                                   \
    macro(first) __VA_OPT__(, VANTOREL_PP_FOR_EACH_COMMA_AGAIN VANTOREL_PP_PARENS(macro, __VA_ARGS__))
#define VANTOREL_PP_FOR_EACH_COMMA_AGAIN() VANTOREL_PP_FOR_EACH_COMMA_STEP

// --- what a field (Type, Name) turns into -----------------------------------------------

#define VANTOREL_FIELD_PARAM(field) VANTOREL_FIELD_PARAM_I field
#define VANTOREL_FIELD_PARAM_I(Type, Name) Type a##Name

#define VANTOREL_FIELD_INIT(field) VANTOREL_FIELD_INIT_I field
#define VANTOREL_FIELD_INIT_I(Type, Name) , m##Name(std::move(a##Name))

#define VANTOREL_FIELD_GETTER(field) VANTOREL_FIELD_GETTER_I field
#define VANTOREL_FIELD_GETTER_I(Type, Name)                                                                  \
    ::vantorel::FieldGetter<Type>::type get##Name() const {                                                  \
        return m##Name;                                                                                      \
    }

#define VANTOREL_FIELD_MEMBER(field) VANTOREL_FIELD_MEMBER_I field
#define VANTOREL_FIELD_MEMBER_I(Type, Name) Type m##Name;

// Constructor parameter list, member initialisers (each with a leading comma, to follow the
// base initialiser), getters and member declarations of a field list.
#define VANTOREL_FIELD_PARAMS(...) VANTOREL_PP_FOR_EACH_COMMA(VANTOREL_FIELD_PARAM, __VA_ARGS__)
#define VANTOREL_FIELD_INITS(...) VANTOREL_PP_FOR_EACH(VANTOREL_FIELD_INIT, __VA_ARGS__)
#define VANTOREL_FIELD_GETTERS(...) VANTOREL_PP_FOR_EACH(VANTOREL_FIELD_GETTER, __VA_ARGS__)
#define VANTOREL_FIELD_MEMBERS(...) VANTOREL_PP_FOR_EACH(VANTOREL_FIELD_MEMBER, __VA_ARGS__)

// --- whole classes ------------------------------------------------------------------------

// What every generated class has besides its constructor.
#define VANTOREL_MESSAGE_BODY(Class, NameText, ...)                                                          \
    ~Class() override = default;                                                                             \
    std::string getName() const override {                                                                   \
        return NameText;                                                                                     \
    }                                                                                                        \
    VANTOREL_FIELD_GETTERS(__VA_ARGS__)                                                                      \
                                                                                                             \
private:                                                                                                     \
    VANTOREL_FIELD_MEMBERS(__VA_ARGS__)

// A request: built from its fields, with a fresh request id and no callback yet.
// Thread is the request thread that the engine posts it to.
#define VANTOREL_REQUEST(Class, NameText, TypeId, Thread, ...)                                               \
    class Class : public ::vantorel::Request {                                                               \
    public:                                                                                                  \
        static constexpr ::vantorel::RequestThread targetThread = Thread;                                    \
        explicit Class(VANTOREL_FIELD_PARAMS(__VA_ARGS__))                                                   \
            : Request(TypeId) VANTOREL_FIELD_INITS(__VA_ARGS__) {}                                           \
        VANTOREL_MESSAGE_BODY(Class, NameText, __VA_ARGS__)                                                  \
    };                                                                                                       \
    using Class##Ptr = std::shared_ptr<Class>

// A notification: built from its own type id, so it answers no request.
#define VANTOREL_EVENT(Class, NameText, TypeId, ...)                                                         \
    class Class : public ::vantorel::Event {                                                                 \
    public:                                                                                                  \
        explicit Class(VANTOREL_FIELD_PARAMS(__VA_ARGS__))                                                   \
            : Event(TypeId) VANTOREL_FIELD_INITS(__VA_ARGS__) {}                                             \
        VANTOREL_MESSAGE_BODY(Class, NameText, __VA_ARGS__)                                                  \
    };                                                                                                       \
    using Class##Ptr = std::shared_ptr<Class>

// A response: built from the request it answers (taking over its type id, request id and
// callbacks), then its fields.
#define VANTOREL_RESPONSE(Class, NameText, ...)                                                              \
    class Class : public ::vantorel::Event {                                                                 \
    public:                                                                                                  \
        explicit Class(const std::shared_ptr<::vantorel::Request>& request                                   \
                           __VA_OPT__(, VANTOREL_FIELD_PARAMS(__VA_ARGS__)))                                 \
            : Event(request) VANTOREL_FIELD_INITS(__VA_ARGS__) {}                                            \
        VANTOREL_MESSAGE_BODY(Class, NameText, __VA_ARGS__)                                                  \
    };                                                                                                       \
    using Class##Ptr = std::shared_ptr<Class>
