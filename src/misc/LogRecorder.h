#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <zlib.h>

namespace vantorel {

// Records the SDK's log lines of one call into a gzip file named after the call, from its
// construction until finish: a line callback of the log front end queues each line, a
// worker thread of its own compresses them into the file.
class LogRecorder {
public:
    // The file is folder + "/" + call id, made new: when that name is taken, ".1", ".2", ...
    // is appended (getFilePath tells). A call id that is not a plain file name, or a file
    // that cannot be created, gives an idle recorder that records nothing.
    LogRecorder(std::string callId, const std::string& folder);
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // Stops taking lines; the future yields the file path once every line taken before is
    // in the file and the file is closed.
    std::future<std::string> finish();

    const std::string& getCallId() const { return mCallId; }
    const std::string& getFilePath() const { return mFilePath; }

private:
    void queueLine(const char* line);
    void writeLines();
    void stopTakingLines();

    std::string mCallId;
    std::string mFilePath;
    std::string mCallbackKey;
    gzFile mFile = nullptr;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::string> mQueue;
    bool mStop = false;
    std::thread mWorker;
    // Ready once the worker has closed the file (at once for an idle recorder); shared with
    // the tasks of finish, which may outlive the recorder.
    std::shared_future<void> mClosed;
};

} // namespace vantorel
