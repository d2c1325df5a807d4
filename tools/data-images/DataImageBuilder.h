#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dataimages {

// The kinds of database image that the organisation's server hands out.
enum class ImageKind { Phonebook, UserData, Settings, Provisioning };

struct FormatVersion {
    int major;
    int minor;
};

// The format versions of the kind that the SDK has a merge of its own for.
std::vector<FormatVersion> supportedVersions(ImageKind kind);

// Whether an image of the version has what came with minor version `minor` of format 2
// (every later major version has it).
bool atLeast(FormatVersion version, int minor);

struct Person {
    std::string id;
    std::string firstName;
    std::string lastName;
    std::string sipUri;
    std::string serverUserId;
    int fromPhonebook = 1;
    std::string title;
    std::string company;
    std::string department;
    int registeredTalk = 1;
    int registeredMessages = 1;
    int registeredVantorel = 1;
    std::string logoType;
    std::string logoChecksum;
    int contactType = 1; // written from format 2.2 on
};

struct PersonList {
    std::string id;
    std::string type; // such as "team" or "emergency"
    std::string name;
};

struct SettingsSystem {
    std::string domain;
    std::string name;
    std::int64_t timestamp = 0;
    int attachmentMaxSizeMb = 0; // written from format 2.1 on
};

struct ServerVersion { // written from format 2.2 on
    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;
};

struct Endpoint {
    std::string functionality;
    std::string method;
    std::string url;
};

struct Feature {
    std::string featureId;
    std::string name;
    std::string version;
    int enabled = 1;
};

struct VoipTunnel {
    std::string mode;
    std::string dns;
    std::string port;
    int dualMode = 0;
    std::string dualModeDns;
    std::string dualModePort;
    int sip = 0;
    int verifyCert = 1;
    std::string mirrorPort;
    int delay = 0;
};

struct StandardMessage {
    std::string id;
    std::string message;
    int serverWeight = 0;
};

struct Provision {
    std::string domain;
    std::string userId;
    std::string password;
    std::string deviceKey;
    std::string userName;
    std::string rootCert;
    std::string imCert;
    std::string clientCert;
};

// Writes database images as the organisation's server delivers them: the meta table of
// each kind with its format version, and the tables and columns of that version, built in
// memory and handed out as the bytes of an SQLite file (or written to one). One image may
// carry several kinds (a provisioning answer carries provisioning and settings).
//
// A row goes into a table of a kind added before; columns that the kind's version lacks
// are left out. Failures throw std::runtime_error with SQLite's message.
class DataImageBuilder {
public:
    DataImageBuilder();
    ~DataImageBuilder();
    DataImageBuilder(const DataImageBuilder&) = delete;
    DataImageBuilder& operator=(const DataImageBuilder&) = delete;

    // The kinds, each with its meta row.
    DataImageBuilder& phonebook(FormatVersion version, const std::string& domain, std::int64_t timestamp);
    DataImageBuilder& userData(FormatVersion version, const std::string& domain);
    DataImageBuilder& settings(FormatVersion version, const SettingsSystem& system,
                               const ServerVersion& server = {});
    DataImageBuilder& provisioning(FormatVersion version, const Provision& provision);

    // Phone book and person data.
    DataImageBuilder& person(const Person& person);
    DataImageBuilder& list(const PersonList& list);
    DataImageBuilder& listMember(const std::string& userId, const std::string& listId);
    DataImageBuilder& device(std::int64_t id, const std::string& userId);
    DataImageBuilder& capability(std::int64_t deviceId, const std::string& flag);
    DataImageBuilder& conferenceDomain(const std::string& id, const std::string& domain);
    DataImageBuilder& conferenceDomainCapability(const std::string& conferenceDomainId, const std::string& flag);

    // Settings.
    DataImageBuilder& endpoint(const Endpoint& endpoint);
    DataImageBuilder& feature(const Feature& feature);
    DataImageBuilder& voipTunnel(const VoipTunnel& tunnel);
    DataImageBuilder& standardMessage(const StandardMessage& message);
    DataImageBuilder& serverSetting(const std::string& key, const std::string& value);

    // Statements of the caller's own, for images that depart from the format.
    DataImageBuilder& execute(const std::string& sql);

    // The image as an SQLite file's bytes.
    std::vector<unsigned char> bytes();
    void writeFile(const std::string& path);

private:
    using Value = std::variant<std::int64_t, std::string>;

    void insert(const std::string& table, const std::vector<std::string>& columns, const std::vector<Value>& values);
    sqlite3_stmt* prepared(const std::string& sql);
    void run(const std::string& sql);
    void commit();

    sqlite3* db = nullptr;
    std::map<std::string, sqlite3_stmt*> statements;
    bool inTransaction = false;
    bool personsHaveContactType = false;
};

} // namespace dataimages
