#pragma once

#include <string>

// The folders and files that the application controller prepares under the application
// data folder and hands to the SDK messenger, as UTF-8 texts.
struct MessengerPaths {
    std::string storageDir;
    std::string tempDir;
    std::string sipConfigDir;
    std::string factoryConfigFile;
    std::string caFile;
    std::string grammarDir;
};
