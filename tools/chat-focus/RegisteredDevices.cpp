/*
 * Asks the registrar which devices an address of record has, by running kamcmd and picking the
 * instances out of its text. instancesOf builds the arguments, outputOf runs the program and
 * collects its standard output, and instancesIn scans that text line by line. A failed run gives
 * empty text and therefore an empty list.
 */
#include "RegisteredDevices.h"

#include <array>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace chatfocus {

namespace {

// The standard output of the program run with the arguments (no shell: the address of
// record comes from a peer); empty when it cannot run or fails.
std::string outputOf(std::vector<std::string> arguments) {
    std::array<int, 2> pipeEnds{};
    if (pipe(pipeEnds.data()) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // The pointers lead into the strings of arguments, so that vector must stay unchanged
        // until the spawn. posix_spawn does not search PATH, so the first argument has to be a
        // path to the program.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    std::array<char, 4096> buffer{};
    ssize_t got = 0;
    // Reads to the end of file before waitpid, since a child with more output than the pipe holds
    // would block on its write and never exit.
    while (spawned == 0 && (got = read(pipeEnds[0], buffer.data(), buffer.size())) > 0) {
        output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {};
    }
    return output;
}

} // namespace

std::vector<std::string> RegisteredDevices::instancesOf(const std::string& user,
                                                        const std::string& domain) const {
    return instancesIn(outputOf(
        {TAVIMO_KAMCMD, "-s", "unix:" + controlSocket_, "ul.lookup", "location", user + "@" + domain}));
}

std::vector<std::string> RegisteredDevices::instancesIn(const std::string& answer) {
    constexpr std::string_view kInstance = "Instance: <";
    std::vector<std::string> instances;
    std::istringstream lines(answer);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find(kInstance);
        if (start == std::string::npos) {
            continue;
        }
        const std::size_t from = start + kInstance.size();
        const std::size_t end = line.find('>', from);
        // For "Instance: <ab>" from is 11 and end is 13, which gives "ab". An empty "<>" has end
        // equal to from and is skipped, as is a line without the closing bracket.
        if (end != std::string::npos && end > from) {
            instances.push_back(line.substr(from, end - from));
        }
    }
    return instances;
}

} // namespace chatfocus
