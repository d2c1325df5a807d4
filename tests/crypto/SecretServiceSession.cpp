#include "SecretServiceSession.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantorel::test {
namespace {

constexpr char kPassword[] = "test keyring password";
constexpr auto kPatience = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Starts the daemon, writes its process id and the bus address for the test, and ends the
// daemon (and so the bus) once the test process has gone, also when that died without
// stopping the session. The password comes through descriptor 3: a job in the background
// would read /dev/null as its standard input.
constexpr char kScript[] = R"(exec 3<&0
gnome-keyring-daemon --foreground --unlock --components=secrets <&3 &
daemon=$!
exec 3<&-
echo $daemon > "$2"
echo "$DBUS_SESSION_BUS_ADDRESS" > "$1.part" && mv "$1.part" "$1"
while kill -0 "$3" 2>/dev/null && kill -0 $daemon 2>/dev/null; do sleep 0.2; done
kill $daemon 2>/dev/null
wait)";

// The bus alone, its keyring daemon left to D-Bus activation; it ends once the test process
// has gone or the stop file exists.
constexpr char kActivationScript[] = R"(echo "$DBUS_SESSION_BUS_ADDRESS" > "$1.part" && mv "$1.part" "$1"
while kill -0 "$3" 2>/dev/null && [ ! -e "$2" ]; do sleep 0.2; done)";

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether the daemon has made the login keyring, which holds the test's secrets. It owns its
// bus name before it has.
bool loginKeyringIsReady(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr);
    if (reply == nullptr) {
        return false;
    }
    GVariant* collections = nullptr;
    g_variant_get(reply, "(v)", &collections);
    bool ready = false;
    for (gsize i = 0; i < g_variant_n_children(collections); ++i) {
        const char* path = nullptr;
        g_variant_get_child(collections, i, "&o", &path);
        ready = ready || g_strcmp0(path, "/org/freedesktop/secrets/collection/login") == 0;
    }
    g_variant_unref(collections);
    g_variant_unref(reply);
    return ready;
}

// Waits up to kPatience for the child; true when it ended.
bool reaped(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            return true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return false;
}

} // namespace

ScopedEnvironment::ScopedEnvironment(const char* name, const std::optional<std::string>& value)
    : name_(name) {
    if (const char* previous = std::getenv(name)) {
        previous_ = previous;
    }
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

NoSessionBus::NoSessionBus() : address_("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder_.file("no-bus")) {}

SecretServiceSession::SecretServiceSession(Keyring keyring) : keyring_(keyring) {
    start();
    try {
        waitUntilServing();
    } catch (...) {
        stop();
        throw;
    }
}

SecretServiceSession::~SecretServiceSession() {
    stop();
}

void SecretServiceSession::start() {
    const std::string runtime = home_.file("run");
    ::mkdir(runtime.c_str(), 0700);
    std::vector<std::string> environment = {
        "HOME=" + home_.path(), "XDG_RUNTIME_DIR=" + runtime, "XDG_DATA_HOME=" + home_.file("data"),
        "XDG_CONFIG_HOME=" + home_.file("config"),
        std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "")};
    const bool activated = keyring_ == Keyring::StartedByTheBus;
    std::vector<std::string> arguments = {"dbus-run-session",
                                          "--",
                                          "sh",
                                          "-c",
                                          activated ? kActivationScript : kScript,
                                          "sh",
                                          home_.file("address"),
                                          home_.file(activated ? "stop" : "pid"),
                                          std::to_string(::getpid())};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    // The daemon reads the keyring password from its standard input, up to its end.
    int password[2];
    if (::pipe(password) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, password[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, password[1]);
    // The bus and the daemon talk on their standard outputs; kept in the home folder.
    const std::string output = home_.file("session.log");
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned =
        ::posix_spawnp(&session_, "dbus-run-session", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(password[0]);
    if (spawned != 0) {
        ::close(password[1]);
        session_ = -1;
        throw std::runtime_error("dbus-run-session cannot be started");
    }
    const bool sent = ::write(password[1], kPassword, sizeof(kPassword) - 1) == sizeof(kPassword) - 1;
    ::close(password[1]);
    if (!sent) {
        throw std::runtime_error("the keyring password cannot be handed over");
    }
}

void SecretServiceSession::waitUntilServing() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string address;
    // The address is written after the process id.
    while ((address = firstLine(home_.file("address"))).empty()) {
        if (std::chrono::steady_clock::now() > deadline ||
            ::waitpid(session_, nullptr, WNOHANG) == session_) {
            session_ = -1;
            throw std::runtime_error("no session bus came up");
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    if (keyring_ == Keyring::StartedByTheBus) {
        address_.emplace("DBUS_SESSION_BUS_ADDRESS", address);
        return;
    }
    daemon_ = std::stoi(firstLine(home_.file("pid")));
    // A call before the daemon owns its name would have the bus start another one; the calls
    // that wait for it do not start one.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus == nullptr) {
        throw std::runtime_error("the session bus cannot be reached");
    }
    bool serving = false;
    while (!(serving = loginKeyringIsReady(bus)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (!serving) {
        throw std::runtime_error("gnome-keyring-daemon did not start serving");
    }
    address_.emplace("DBUS_SESSION_BUS_ADDRESS", address);
}

void SecretServiceSession::stop() {
    if (address_) {
        // The process's shared connections would otherwise outlive the bus.
        secret_service_disconnect();
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        // GDBus lets go of the connection in callbacks of the main context: without them the
        // closed connection would stay the process's session bus.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        address_.reset();
    }
    if (daemon_ > 0) {
        ::kill(daemon_, SIGTERM);
        daemon_ = -1;
    }
    if (keyring_ == Keyring::StartedByTheBus) {
        std::ofstream(home_.file("stop")).put('\n');
    }
    if (session_ > 0 && !reaped(session_)) {
        ::kill(session_, SIGKILL);
        ::waitpid(session_, nullptr, 0);
    }
    session_ = -1;
}

} // namespace vantorel::test
