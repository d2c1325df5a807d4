#pragma once

#include <QDebug>
#include <exception>
#include <utility>

// Runs an SDK call at the desktop boundary: what it throws (a closed database, a stopped
// engine) is logged with what was tried and becomes the fallback answer, so that no
// exception reaches a slot, an invokable or a property read.
template <class Result, class Call> Result sdkCall(const char* what, Result fallback, Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const std::exception& error) {
        qWarning() << what << "failed:" << error.what();
        return fallback;
    }
}

// The same for a call without an answer; true when it did not throw.
template <class Call> bool sdkDo(const char* what, Call&& call) {
    return sdkCall(what, false, [&] {
        std::forward<Call>(call)();
        return true;
    });
}
