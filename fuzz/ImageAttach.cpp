// Arbitrary bytes attached as a downloaded image through the SDK's attach path, as the imports
// of phone book, settings, provisioning and person data do: the check of the tables they read,
// then (for an image that passes) a read of each of those tables and of the version rows, all
// under the time limit that holds while an image is attached, then the detach.
//
// Then the same bytes go through each import of the main database, which must detach the
// image whatever it makes of it, end within the read limit and add no more rows to any
// table than the image holds.
//
// Seeds are images that an import must survive: plain ones, images of every kind and format
// version from the data-image builder, and hostile ones (views that never end, generated
// columns, triggers, virtual tables, cut-off files). They are built here and written into
// $TAVIMO_FUZZ_CORPUS when it is set.

#include "DataImageBuilder.h"
#include "FuzzSupport.h"
#include "db/Database.h"
#include "db/SchemaUpgradeChain.h"
#include "misc/LogBackend.h"

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using vantorel::Database;

// Every table that an import reads from an image, and the version reads that name the meta
// tables without the schema.
const std::vector<std::string> kImageTables{
    "phonebook_meta",
    "users",
    "lists",
    "users_lists",
    "devices",
    "capabilities",
    "conference_domains",
    "conference_domain_capabilities",
    "settings_meta",
    "systems",
    "server_version",
    "endpoints",
    "features",
    "voip_tunnels",
    "standard_messages",
    "server_settings",
    "provisioning_meta",
    "provision",
    "user_data_meta",
};
const std::vector<std::string> kVersionReads{
    "SELECT majorVersion, minorVersion FROM phonebook_meta;",
    "SELECT majorVersion, minorVersion FROM settings_meta;",
    "SELECT majorVersion, minorVersion FROM provisioning_meta;",
    "SELECT majorVersion, minorVersion FROM user_data_meta;",
};

constexpr std::chrono::milliseconds kReadLimit(500);

// A raw key: the keyed connection uses it as it is, without the costly key derivation.
const std::string kKey = "x'4F3E2D1C0B0A99887766554433221100FFEEDDCCBBAA99887766554433221100'";

struct Seed {
    const char* name;
    const char* script;
};

const char* const kPhonebook =
    "CREATE TABLE phonebook_meta(domain TEXT, timestamp INT, majorVersion INT, "
    "minorVersion INT);"
    "INSERT INTO phonebook_meta VALUES ('example.org', 1700000000, 2, 3);"
    "CREATE TABLE users(id TEXT, fromPhonebook INT, firstname TEXT, lastname TEXT, "
    "sipUri TEXT, server_userid TEXT, contactType INT);"
    "INSERT INTO users VALUES ('ada', 1, 'Ada', 'Lovelace', 'sip:ada@example.org', "
    "'ada', 1);"
    "CREATE TABLE lists(id TEXT, type TEXT, name TEXT);"
    "INSERT INTO lists VALUES ('l1', 'team', 'Engines');"
    "CREATE TABLE users_lists(userid TEXT, listid TEXT);"
    "INSERT INTO users_lists VALUES ('ada', 'l1');";

const Seed kSeeds[] = {
    {"phonebook", kPhonebook},
    {"settings",
     "CREATE TABLE settings_meta(majorVersion INT, minorVersion INT); INSERT INTO settings_meta VALUES (2, "
     "4);"
     "CREATE TABLE systems(domain TEXT, name TEXT, timestamp INT, attachment_max_size_mb INT);"
     "INSERT INTO systems VALUES ('example.org', 'Example', 1700000000, 25);"
     "CREATE TABLE endpoints(functionality TEXT, method TEXT, url TEXT);"
     "INSERT INTO endpoints VALUES ('remoteKeyDownload', 'GET', 'https://keys.example.org/k');"
     "CREATE TABLE server_settings(key TEXT, value TEXT); INSERT INTO server_settings VALUES ('a', 'b');"},
    {"recursive-view",
     "CREATE VIEW phonebook_meta AS WITH RECURSIVE r(majorVersion, minorVersion) AS "
     "(SELECT 2, 3 UNION ALL SELECT majorVersion, minorVersion + 1 FROM r) SELECT * FROM r;"},
    {"cross-join-view",
     "CREATE TABLE t(x); WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 50) "
     "INSERT INTO t SELECT n FROM c;"
     "CREATE VIEW settings_meta AS SELECT 2 AS majorVersion, 4 AS minorVersion FROM t a, t b, t c, t d, t "
     "e;"},
    {"generated-column", "CREATE TABLE user_data_meta(domain TEXT, majorVersion INT, minorVersion AS "
                         "(length(replace(hex(zeroblob(100000000)), '0', 'ab'))));"},
    {"trigger", "CREATE TABLE provisioning_meta(majorVersion INT, minorVersion INT);"
                "INSERT INTO provisioning_meta VALUES (2, 0);"
                "CREATE TRIGGER grow AFTER INSERT ON provisioning_meta BEGIN "
                "INSERT INTO provisioning_meta SELECT * FROM provisioning_meta; END;"},
    {"virtual-table", "CREATE VIRTUAL TABLE users USING fts5(id, firstname, lastname);"
                      "INSERT INTO users VALUES ('ada', 'Ada', 'Lovelace');"},
};

// The bytes of an in-memory database made by the script, with small pages to keep seeds short.
std::vector<unsigned char> makeImage(const char* script) {
    sqlite3* db = nullptr;
    std::vector<unsigned char> image;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA page_size=512;", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, script, nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_int64 size = 0;
        unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
        if (bytes != nullptr) {
            image.assign(bytes, bytes + size);
            sqlite3_free(bytes);
        }
    }
    sqlite3_close(db);
    if (image.empty()) {
        throw std::runtime_error(std::string("cannot build the seed image: ") + script);
    }
    return image;
}

void writeSeed(const std::filesystem::path& folder, const std::string& name,
               std::span<const unsigned char> bytes) {
    std::ofstream out(folder / ("seed-" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One image of each kind at each format version, with a row in each of its tables.
void writeBuiltSeeds(const std::filesystem::path& folder) {
    using dataimages::ImageKind;
    const std::pair<ImageKind, const char*> kinds[] = {{ImageKind::Phonebook, "phonebook"},
                                                       {ImageKind::UserData, "user-data"},
                                                       {ImageKind::Settings, "settings"},
                                                       {ImageKind::Provisioning, "provisioning"}};
    for (const auto& [kind, name] : kinds) {
        for (const dataimages::FormatVersion version : dataimages::supportedVersions(kind)) {
            dataimages::DataImageBuilder builder;
            builder.execute("PRAGMA page_size=512;");
            const dataimages::Person person{.id = "ada",
                                            .firstName = "Ada",
                                            .lastName = "Lovelace",
                                            .sipUri = "sip:ada@vrmq.example.org",
                                            .serverUserId = "ada"};
            switch (kind) {
            case ImageKind::Phonebook:
                builder.phonebook(version, "example.org", 1700000000000).person(person).list({"l1", "team", "T"});
                builder.listMember("ada", "l1");
                break;
            case ImageKind::UserData:
                builder.userData(version, "example.org").person(person);
                break;
            case ImageKind::Settings:
                builder.settings(version, {"example.org", "Example", 1700000000000, 25}, {5, 3, 1, 207})
                    .endpoint({"remoteKeyDownload", "GET", "https://keys.example.org/k"})
                    .feature({"f1", "calls", "1", 1})
                    .standardMessage({"sm1", "On my way", 1});
                break;
            case ImageKind::Provisioning:
                builder.provisioning(version, {"example.org", "ada", "pw", "dk", "Ada", "R", "I", "C"});
                break;
            }
            const std::string seedName =
                std::string(name) + "-" + std::to_string(version.major) + "." + std::to_string(version.minor);
            writeSeed(folder, seedName, builder.bytes());
        }
    }
}

void writeSeeds(const std::filesystem::path& folder) {
    for (const Seed& seed : kSeeds) {
        writeSeed(folder, seed.name, makeImage(seed.script));
    }
    writeBuiltSeeds(folder);
    // Cut-off images: the header alone, and a file that ends in the middle of its pages.
    const std::vector<unsigned char> phonebook = makeImage(kPhonebook);
    writeSeed(folder, "header-only", std::span(phonebook).first(100));
    writeSeed(folder, "cut-in-half", std::span(phonebook).first(phonebook.size() / 2));
}

struct Target {
    std::filesystem::path folder;
    std::unique_ptr<Database> database;
};

Target& target() {
    static Target instance;
    return instance;
}

// The main database that images are attached to, with the SDK's schema, in a folder of its own.
void openDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavimo-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    target().folder = pattern;
    target().database =
        std::make_unique<Database>((target().folder / "main.sqlite").string(), vantorel::schemaCreationScript,
                                   vantorel::SecureBytes(kKey.begin(), kKey.end()), true);
    target().database->upgradeMainDatabase();
    target().database->setImageReadLimit(kReadLimit);
    std::atexit([] {
        target().database.reset();
        std::error_code ignored;
        std::filesystem::remove_all(target().folder, ignored);
    });
}

// Reads what an import reads; a refused or unreadable image ends the reading with an error.
void readImage(Database& database) {
    try {
        database.checkImageTables(kImageTables);
        for (const std::string& statement : kVersionReads) {
            try {
                database.executeQuery(statement);
            } catch (const std::runtime_error&) {
                // A missing meta table, or one with a BLOB: the other reads go on.
            }
        }
        for (const std::string& table : kImageTables) {
            try {
                database.executeScript("SELECT * FROM DL." + table + ";");
            } catch (const std::runtime_error&) {
                // A missing table, or one that reads as damaged.
            }
        }
    } catch (const std::runtime_error&) {
        // Refused by the check, or a schema that does not load.
    }
}

// The rows of the image's tables that an import reads, counted where the table passes the
// import's check.
std::int64_t imageRows(Database& database) {
    std::int64_t rows = 0;
    for (const std::string& table : kImageTables) {
        try {
            database.checkImageTables({table});
            rows += vantorel::getFirstRowInt(database.executeQuery("SELECT count(*) AS n FROM DL." + table + ";"),
                                             "n");
        } catch (const std::runtime_error&) {
            // Refused, missing or damaged: no import reads rows from it.
        }
    }
    return rows;
}

// The number of rows of each table of the main database.
std::vector<std::int64_t> tableSizes(Database& database) {
    static const vantorel::DatabaseResult tables = database.executeQuery(
        "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name;");
    std::vector<std::int64_t> sizes;
    for (const auto& table : tables) {
        sizes.push_back(vantorel::getFirstRowInt(
            database.executeQuery("SELECT count(*) AS n FROM main.\"" + table.getText("name") + "\";"), "n"));
    }
    return sizes;
}

bool attached(Database& database) {
    return !database.executeQuery("SELECT 1 FROM pragma_database_list WHERE name = 'DL';").empty();
}

// Each import of the main database; none may leave the image attached, run past the read
// limit, or add more rows to a table than the image holds.
void importImage(Database& database, std::span<const unsigned char> image, std::int64_t rowsOfImage) {
    for (const auto import : {&Database::importPhonebook, &Database::importUserData, &Database::importSettings,
                              &Database::importProvisioning}) {
        const std::vector<std::int64_t> before = tableSizes(database);
        const auto start = std::chrono::steady_clock::now();
        try {
            (database.*import)(image);
        } catch (const std::runtime_error&) {
            // The attach failed: nothing was attached.
        }
        vantorel::fuzz::require(std::chrono::steady_clock::now() - start < kReadLimit + std::chrono::seconds(1),
                                "an import runs within the read limit");
        vantorel::fuzz::require(!attached(database), "an import detaches its image");
        const std::vector<std::int64_t> after = tableSizes(database);
        for (std::size_t table = 0; table < after.size(); ++table) {
            vantorel::fuzz::require(after[table] - before[table] <= rowsOfImage,
                                    "an import adds no more rows to a table than the image holds");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every refused image logs an error line; the fuzzer's own output is what matters here.
    vantorel::LogBackend::instance().setStderrVerbosity(vantorel::logbackend::kVerbosityOff);
    if (const char* corpus = std::getenv("TAVIMO_FUZZ_CORPUS")) {
        writeSeeds(corpus);
    }
    openDatabase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Database& database = *target().database;
    try {
        database.attachDownloadedImage(std::span<const unsigned char>(data, size));
    } catch (const std::runtime_error&) {
        return 0; // empty, or not a database: nothing is attached
    }
    readImage(database);
    const std::int64_t rowsOfImage = imageRows(database);
    // The input's bytes go back to the fuzzer: a detach that fails is a finding.
    database.detachDatabase();
    importImage(database, std::span<const unsigned char>(data, size), rowsOfImage);
    return 0;
}
