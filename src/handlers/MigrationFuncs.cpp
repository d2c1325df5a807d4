#include "handlers/MigrationFuncs.h"

namespace vantorel {

std::string migrationDbKeyFingerprint(const SecureBytes&) {
    return {};
}

std::string checkMigrationCertificate(const std::string&, const std::string&, const std::string&) {
    return "not built yet";
}

std::string packageDbKey(const std::string&, const SecureBytes&, const std::string&, const std::string&,
                         const std::string&) {
    return {};
}

std::string packageDbKey(const std::string&, const SecureString&, const std::string&, const std::string&,
                         const std::string&) {
    return {};
}

std::string createEncDbKeyPack(const std::string&, const SecureBytes&, const std::string&, const std::string&,
                               const std::string&, const std::string&) {
    return {};
}

nlohmann::json validateDbKeyPackage(const std::string&, const std::string&, const std::string&) {
    return {{"error", "not built yet"}};
}

SecureBytes extractDbKey(const std::string&, const SecureString&, const std::string&) {
    return {};
}

} // namespace vantorel
