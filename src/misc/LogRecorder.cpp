#include "misc/LogRecorder.h"

#include "misc/log.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace vantorel {

namespace {

// The call id comes from the call's signalling; it names a file in the folder and nothing
// else, so it must not lead out of it.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

constexpr int kNameAttempts = 100;

// Creates the file exclusively: a name that is taken already (a file of someone else's in
// the shared temporary folder, a link) gets ".1", ".2", ... appended, so the recording
// never truncates, and its deletion never removes, what it did not make. The path is set
// to the name taken; -1 when none could be made.
int createExclusively(std::string& path) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = attempt == 0 ? path : path + "." + std::to_string(attempt);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

} // namespace

LogRecorder::LogRecorder(std::string callId, const std::string& folder)
    : mCallId(std::move(callId)), mFilePath(folder + "/" + mCallId) {
    std::promise<void> closed;
    mClosed = closed.get_future().share();
    if (!isPlainFileName(mCallId)) {
        VLOG_ERROR("Call log not recorded: call id %s is no file name", mCallId.c_str());
        closed.set_value();
        return;
    }
    const int fd = createExclusively(mFilePath);
    mFile = fd >= 0 ? gzdopen(fd, "wb") : nullptr;
    if (mFile == nullptr) {
        VLOG_ERROR("Call log not recorded: cannot create %s", mFilePath.c_str());
        if (fd >= 0) {
            ::close(fd);
            ::unlink(mFilePath.c_str());
        }
        closed.set_value();
        return;
    }
    mWorker = std::thread([this, closed = std::move(closed)]() mutable {
        writeLines();
        closed.set_value();
    });
    mCallbackKey = addLogLineCallback([this](const char* line) { queueLine(line); });
}

LogRecorder::~LogRecorder() {
    stopTakingLines();
    if (mWorker.joinable()) {
        mWorker.join();
    }
}

std::future<std::string> LogRecorder::finish() {
    stopTakingLines();
    return std::async(std::launch::async, [closed = mClosed, path = mFilePath] {
        closed.wait();
        return path;
    });
}

void LogRecorder::stopTakingLines() {
    // Once removed, the callback runs no more: the front end removes it under the lock
    // that it holds while it calls the callbacks.
    if (!mCallbackKey.empty()) {
        removeLogLineCallback(mCallbackKey);
        mCallbackKey.clear();
    }
    {
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
}

void LogRecorder::queueLine(const char* line) {
    {
        std::lock_guard lock(mMutex);
        mQueue.emplace_back(std::string(line) + "\n");
    }
    mWake.notify_all();
}

void LogRecorder::writeLines() {
    std::deque<std::string> lines;
    for (;;) {
        {
            std::unique_lock lock(mMutex);
            mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
            if (mQueue.empty()) {
                break;
            }
            lines.swap(mQueue);
        }
        // Compressed outside the lock, so that logging threads do not wait for it.
        for (const std::string& line : lines) {
            gzwrite(mFile, line.data(), static_cast<unsigned>(line.size()));
        }
        lines.clear();
    }
    gzclose(mFile);
    mFile = nullptr;
}

} // namespace vantorel
