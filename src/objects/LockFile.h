#pragma once

#include "communication-sdk/CoreType.h"

#include <string>

namespace vantorel {

// Makes sure that only one messenger per storage folder and core type runs at a time,
// in this process and in any other, and tells whether the previous run on that storage
// ended without shutting down.
//
// The lock is an exclusive flock on the file <path>/<core type name>, held open for the
// lock's life; the system drops it when the descriptor closes, also when the process
// dies. Beside it, <lock path>.running exists while the lock is held: finding it at
// start means that the last holder did not shut down.
class LockFile {
public:
    // path: the folder of the lock (the engine passes <storage>/ComSDK), with "/" separators.
    // Throws std::runtime_error("Multiple instances running") when the lock is held already.
    LockFile(const std::string& path, CoreType coreType);
    ~LockFile();

    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

private:
    bool acquire();
    // Gives the lock back; the caller holds the process-wide lock mutex.
    void release();
    void detectCrash() const;
    std::string runningFilePath() const;

    int lockFd_ = -1;
    std::string lockPath_;
};

} // namespace vantorel
