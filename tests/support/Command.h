#pragma once

#include <string>

namespace vantorel::test {

struct CommandResult {
    int exitCode; // -1 when the command did not end normally
    std::string output;
};

// Runs the command line with /bin/sh and collects its standard output and standard error
// together. Tests pass it their own fixed commands and file names only.
CommandResult runCommand(const std::string& commandLine);

} // namespace vantorel::test
