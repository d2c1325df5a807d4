/*
 * Reads a child shell's pipe to its end before closing it, so the output is complete when the exit
 * status is taken.
 */
#include "Command.h"

#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

namespace vantorel::test {

CommandResult runCommand(const std::string& commandLine) {
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("popen failed: " + commandLine);
    }
    CommandResult result{-1, ""};
    char chunk[4096];
    for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        result.output.append(chunk, count);
    }
    const int status = pclose(pipe);
    // A failed pclose or a shell killed by a signal keeps -1; `exit 3` gives 3.
    if (status != -1 && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

} // namespace vantorel::test
