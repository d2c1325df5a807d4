/*
 * Builds SQLite images in an in-memory database and hands them out as bytes or as a file. A kind's
 * method (phonebook, userData, settings, provisioning) creates the tables of the asked version and
 * writes the meta row; it has to come before the methods that add rows to those tables. Those rows
 * go through insert, which keeps one prepared statement for each SQL text and opens a transaction
 * at the first row. bytes() commits that transaction before it serialises the database, and
 * writeFile builds on bytes().
 */
#include "DataImageBuilder.h"

#include <sqlcipher/sqlite3.h>

#include <fstream>
#include <stdexcept>

namespace dataimages {

namespace {

// The last minor is included: minorsOfTwo(3) gives 2.0, 2.1, 2.2 and 2.3.
std::vector<FormatVersion> minorsOfTwo(int lastMinor) {
    std::vector<FormatVersion> versions;
    for (int minor = 0; minor <= lastMinor; ++minor) {
        versions.push_back({2, minor});
    }
    return versions;
}

// IF NOT EXISTS because phonebook and userData both create this table, and one image may carry the
// two kinds.
std::string usersTable(bool withContactType) {
    return std::string("CREATE TABLE IF NOT EXISTS users(id TEXT, fromPhonebook INT, firstname TEXT, lastname TEXT, "
                       "title TEXT, sipUri TEXT, server_userid TEXT, company TEXT, department TEXT, "
                       "registered_talk INT, registered_messages INT, registered_vantorel INT, logoType TEXT, "
                       "logoChecksum TEXT") +
           (withContactType ? ", contactType INT" : "") + ");";
}

constexpr const char* devicesTables = "CREATE TABLE IF NOT EXISTS devices(id INT, userid TEXT);"
                                      "CREATE TABLE IF NOT EXISTS capabilities(deviceid INT, flag TEXT);";

} // namespace

// The minor counts only within major 2: with minor 2, version 2.1 gives false, 2.2 and 3.0 give
// true, and 1.9 gives false.
bool atLeast(FormatVersion version, int minor) {
    return version.major > 2 || (version.major == 2 && version.minor >= minor);
}

std::vector<FormatVersion> supportedVersions(ImageKind kind) {
    switch (kind) {
    case ImageKind::Phonebook:
        return minorsOfTwo(3);
    case ImageKind::UserData:
        return minorsOfTwo(2);
    case ImageKind::Settings:
        return minorsOfTwo(4);
    case ImageKind::Provisioning:
        return minorsOfTwo(0);
    }
    // Reached only with a value outside the enumeration, as each named kind returns above.
    return {};
}

DataImageBuilder::DataImageBuilder() {
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        // sqlite3_open can leave a handle behind even when it fails, and the destructor does not
        // run for an object whose constructor throws, so the handle is closed here.
        sqlite3_close(db);
        throw std::runtime_error("cannot open an in-memory database");
    }
}

DataImageBuilder::~DataImageBuilder() {
    // The statements go first: sqlite3_close refuses to close a connection that still has
    // unfinalised statements. Finalising a null entry does nothing.
    for (const auto& entry : statements) {
        sqlite3_finalize(entry.second);
    }
    sqlite3_close(db);
}

DataImageBuilder& DataImageBuilder::phonebook(FormatVersion version, const std::string& domain,
                                              std::int64_t timestamp) {
    // Kept for person(), whose columns have to match the users table created here.
    personsHaveContactType = atLeast(version, 2);
    run("CREATE TABLE phonebook_meta(domain TEXT, timestamp INT, majorVersion INT, minorVersion INT);");
    run(usersTable(personsHaveContactType));
    run("CREATE TABLE lists(id TEXT, type TEXT, name TEXT);"
        "CREATE TABLE users_lists(userid TEXT, listid TEXT);");
    if (atLeast(version, 1)) {
        run(devicesTables);
    }
    if (atLeast(version, 3)) {
        run("CREATE TABLE conference_domains(id TEXT, domain TEXT);"
            "CREATE TABLE conference_domain_capabilities(conference_domain_id TEXT, flag TEXT);");
    }
    // This insert opens the transaction if none is open yet. Tables of a kind added later are then
    // created inside it, which SQLite allows.
    insert("phonebook_meta", {"domain", "timestamp", "majorVersion", "minorVersion"},
           {domain, timestamp, version.major, version.minor});
    return *this;
}

DataImageBuilder& DataImageBuilder::userData(FormatVersion version, const std::string& domain) {
    personsHaveContactType = atLeast(version, 2);
    run("CREATE TABLE user_data_meta(domain TEXT, majorVersion INT, minorVersion INT);");
    run(usersTable(personsHaveContactType));
    if (atLeast(version, 1)) {
        run(devicesTables);
    }
    insert("user_data_meta", {"domain", "majorVersion", "minorVersion"}, {domain, version.major, version.minor});
    return *this;
}

DataImageBuilder& DataImageBuilder::settings(FormatVersion version, const SettingsSystem& system,
                                             const ServerVersion& server) {
    run("CREATE TABLE settings_meta(majorVersion INT, minorVersion INT);"
        "CREATE TABLE endpoints(functionality TEXT, method TEXT, url TEXT);"
        "CREATE TABLE features(feature_id TEXT, name TEXT, version TEXT, enabled INT);"
        "CREATE TABLE voip_tunnels(mode TEXT, dns TEXT, port TEXT, dual_mode INT, dual_mode_dns TEXT, "
        "dual_mode_port TEXT, sip INT, verify_cert INT, mirror_port TEXT, delay INT);"
        "CREATE TABLE standard_messages(messageid TEXT, message TEXT, serverWeight INT);");
    insert("settings_meta", {"majorVersion", "minorVersion"}, {version.major, version.minor});
    // The systems table has two shapes, so each branch pairs its CREATE TABLE with an insert of
    // the same columns. Version 2.0 gets three columns, and 2.1 and later also get the attachment
    // limit.
    if (atLeast(version, 1)) {
        run("CREATE TABLE systems(domain TEXT, name TEXT, timestamp INT, attachment_max_size_mb INT);");
        insert("systems", {"domain", "name", "timestamp", "attachment_max_size_mb"},
               {system.domain, system.name, system.timestamp, system.attachmentMaxSizeMb});
    } else {
        run("CREATE TABLE systems(domain TEXT, name TEXT, timestamp INT);");
        insert("systems", {"domain", "name", "timestamp"}, {system.domain, system.name, system.timestamp});
    }
    if (atLeast(version, 2)) {
        run("CREATE TABLE server_version(major INT, minor INT, patch INT, build INT);");
        insert("server_version", {"major", "minor", "patch", "build"},
               {server.major, server.minor, server.patch, server.build});
    }
    // The table starts empty; serverSetting() fills it, and fails on an image of an earlier
    // version because the table is missing there.
    if (atLeast(version, 4)) {
        run("CREATE TABLE server_settings(key TEXT, value TEXT);");
    }
    return *this;
}

DataImageBuilder& DataImageBuilder::provisioning(FormatVersion version, const Provision& provision) {
    run("CREATE TABLE provisioning_meta(majorVersion INT, minorVersion INT);"
        "CREATE TABLE provision(domain TEXT, userid TEXT, password TEXT, devicekey TEXT, username TEXT, "
        "root_cert TEXT, im_cert TEXT, client_cert TEXT);");
    insert("provisioning_meta", {"majorVersion", "minorVersion"}, {version.major, version.minor});
    insert("provision",
           {"domain", "userid", "password", "devicekey", "username", "root_cert", "im_cert", "client_cert"},
           {provision.domain, provision.userId, provision.password, provision.deviceKey, provision.userName,
            provision.rootCert, provision.imCert, provision.clientCert});
    return *this;
}

// Columns and values are matched by position, so the two lists must keep the same order and
// length. Person declares its fields in another order, which makes these lists, not the struct,
// the place to check.
DataImageBuilder& DataImageBuilder::person(const Person& p) {
    std::vector<std::string> columns{"id",           "fromPhonebook",   "firstname",       "lastname",
                                     "title",        "sipUri",          "server_userid",   "company",
                                     "department",   "registered_talk", "registered_messages",
                                     "registered_vantorel", "logoType", "logoChecksum"};
    std::vector<Value> values{p.id,         p.fromPhonebook,  p.firstName,          p.lastName,
                              p.title,      p.sipUri,         p.serverUserId,       p.company,
                              p.department, p.registeredTalk, p.registeredMessages, p.registeredVantorel,
                              p.logoType,   p.logoChecksum};
    // The name and the value are added together, or neither is: the users table has no contactType
    // column before 2.2, and an insert that names it would fail.
    if (personsHaveContactType) {
        columns.emplace_back("contactType");
        values.emplace_back(p.contactType);
    }
    insert("users", columns, values);
    return *this;
}

DataImageBuilder& DataImageBuilder::list(const PersonList& l) {
    insert("lists", {"id", "type", "name"}, {l.id, l.type, l.name});
    return *this;
}

DataImageBuilder& DataImageBuilder::listMember(const std::string& userId, const std::string& listId) {
    insert("users_lists", {"userid", "listid"}, {userId, listId});
    return *this;
}

DataImageBuilder& DataImageBuilder::device(std::int64_t id, const std::string& userId) {
    insert("devices", {"id", "userid"}, {id, userId});
    return *this;
}

DataImageBuilder& DataImageBuilder::capability(std::int64_t deviceId, const std::string& flag) {
    insert("capabilities", {"deviceid", "flag"}, {deviceId, flag});
    return *this;
}

DataImageBuilder& DataImageBuilder::conferenceDomain(const std::string& id, const std::string& domain) {
    insert("conference_domains", {"id", "domain"}, {id, domain});
    return *this;
}

DataImageBuilder& DataImageBuilder::conferenceDomainCapability(const std::string& conferenceDomainId,
                                                               const std::string& flag) {
    insert("conference_domain_capabilities", {"conference_domain_id", "flag"}, {conferenceDomainId, flag});
    return *this;
}

DataImageBuilder& DataImageBuilder::endpoint(const Endpoint& e) {
    insert("endpoints", {"functionality", "method", "url"}, {e.functionality, e.method, e.url});
    return *this;
}

DataImageBuilder& DataImageBuilder::feature(const Feature& f) {
    insert("features", {"feature_id", "name", "version", "enabled"}, {f.featureId, f.name, f.version, f.enabled});
    return *this;
}

DataImageBuilder& DataImageBuilder::voipTunnel(const VoipTunnel& t) {
    insert("voip_tunnels",
           {"mode", "dns", "port", "dual_mode", "dual_mode_dns", "dual_mode_port", "sip", "verify_cert",
            "mirror_port", "delay"},
           {t.mode, t.dns, t.port, t.dualMode, t.dualModeDns, t.dualModePort, t.sip, t.verifyCert, t.mirrorPort,
            t.delay});
    return *this;
}

DataImageBuilder& DataImageBuilder::standardMessage(const StandardMessage& m) {
    insert("standard_messages", {"messageid", "message", "serverWeight"}, {m.id, m.message, m.serverWeight});
    return *this;
}

DataImageBuilder& DataImageBuilder::serverSetting(const std::string& key, const std::string& value) {
    insert("server_settings", {"key", "value"}, {key, value});
    return *this;
}

// Runs inside the open transaction once a row has been inserted. A BEGIN or COMMIT passed in here
// would put the database out of step with inTransaction.
DataImageBuilder& DataImageBuilder::execute(const std::string& sql) {
    run(sql);
    return *this;
}

// The commit ends the open transaction, so that the rows inserted so far are part of the image.
// Building may go on afterwards: the next insert opens a new transaction, and a later call returns
// the larger image.
std::vector<unsigned char> DataImageBuilder::bytes() {
    commit();
    sqlite3_int64 size = 0;
    unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
    if (data == nullptr) {
        throw std::runtime_error("cannot serialise the image");
    }
    std::vector<unsigned char> image(data, data + size);
    // The buffer comes from SQLite's allocator and has to go back through sqlite3_free; the vector
    // holds its own copy by now.
    sqlite3_free(data);
    return image;
}

void DataImageBuilder::writeFile(const std::string& path) {
    // The image is made before the file is opened, so a failure to serialise does not truncate a
    // file that is already there.
    const std::vector<unsigned char> image = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        throw std::runtime_error("cannot write the image to " + path);
    }
}

// For the columns id, type and name it builds "id, type, name" and "?, ?, ?". Names cannot be
// bound as parameters and so become part of the SQL text, while values are bound, so that quotes
// in them need no escaping. Both vectors must have the same length: a parameter without a value
// would be stored as NULL.
void DataImageBuilder::insert(const std::string& table, const std::vector<std::string>& columns,
                              const std::vector<Value>& values) {
    std::string names;
    std::string parameters;
    for (const std::string& column : columns) {
        names += (names.empty() ? "" : ", ") + column;
        parameters += parameters.empty() ? "?" : ", ?";
    }
    // Rows go in one transaction until the image is taken: a phone book has many.
    if (!inTransaction) {
        run("BEGIN;");
        inTransaction = true;
    }
    sqlite3_stmt* statement = prepared("INSERT INTO " + table + " (" + names + ") VALUES (" + parameters + ");");
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1, the vector from 0.
        const int index = static_cast<int>(i + 1);
        if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
            sqlite3_bind_int64(statement, index, *number);
        } else {
            const std::string& text = std::get<std::string>(values[i]);
            // The length is passed along, so the text is not cut at a zero byte, and
            // SQLITE_TRANSIENT makes SQLite take its own copy.
            sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }
    const int rc = sqlite3_step(statement);
    // The statement stays in the map for the next row, so it is reset and its bindings are dropped
    // before the result is checked, on failure as well.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) {
        throw std::runtime_error("cannot insert into " + table + ": " + sqlite3_errmsg(db));
    }
}

sqlite3_stmt* DataImageBuilder::prepared(const std::string& sql) {
    // A reference to the map's slot, so that sqlite3_prepare_v2 stores the new statement straight
    // into it. A failed prepare leaves the slot null, and the next call with the same text tries
    // again.
    auto& statement = statements[sql];
    if (statement == nullptr && sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error("cannot prepare " + sql + ": " + sqlite3_errmsg(db));
    }
    return statement;
}

void DataImageBuilder::run(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before the free, because the exception still needs the text. SQLite may leave the
        // message null, which gives an empty text.
        const std::string text = message != nullptr ? message : "";
        sqlite3_free(message);
        throw std::runtime_error("cannot run " + sql + ": " + text);
    }
}

void DataImageBuilder::commit() {
    // SQLite reports an error for a COMMIT without a transaction, so bytes() twice in a row, or on
    // an image without rows, depends on this check.
    if (inTransaction) {
        inTransaction = false;
        run("COMMIT;");
    }
}

} // namespace dataimages
