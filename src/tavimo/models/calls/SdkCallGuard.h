#pragma once

#include <QDebug>
#include <exception>

// Runs an operation of an SDK call object. An object whose engine has gone (an old call, or
// one of a stopped messenger) throws, and so does the engine while its database is closed: the
// refusal is logged and answered with false instead of reaching Qt's event loop.
template <class Action> bool guardSdkCall(const char* what, Action&& action) {
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        qWarning() << what << "failed:" << error.what();
        return false;
    }
}
