#pragma once

#include <QDebug>
#include <exception>
#include <utility>

// Desktop code calls into SDK objects whose engine or database may be gone (a closed
// database in deep sleep, an old object) or that refuse their input: an error is logged and
// becomes the fallback, so that no exception reaches a property read, a slot or Qt's event loop.
template <typename Result, typename Call> Result callSdk(const char* what, Result fallback, Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const std::exception& error) {
        qWarning() << what << "failed:" << error.what();
        return fallback;
    }
}

// For a call without a result: whether it went through.
template <typename Call> bool callSdk(const char* what, Call&& call) {
    return callSdk(what, false, [&call] {
        std::forward<Call>(call)();
        return true;
    });
}
