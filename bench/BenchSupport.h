#pragma once

// What every benchmark program needs besides the code it measures.

#include "misc/LogBackend.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantorel::bench {

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavimo-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Log lines would cost more than what is measured.
inline void quietLog() {
    LogBackend::instance().setStderrVerbosity(logbackend::kVerbosityOff);
}

} // namespace vantorel::bench
