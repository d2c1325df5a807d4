#pragma once

// Decryption of the push payloads that the server encrypts with the device's push-message
// key: a JSON object with "encrypted-data" (Base64 of the AES-256-CFB128 ciphertext),
// "initialization-vector" (Base64 of 16 bytes, so 24 characters) and "encryption-version"
// ("1"). Other members are ignored.

#include "communication-sdk/SecureString.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace vantorel {

class LocalKeyHandler;

// 0 when the parsed payload has the three members as non-empty texts, a 24-character IV
// and version "1"; 1 otherwise. A member that is not a text counts as missing.
int validatePushPayload(const nlohmann::json& payload);

// The decrypted content; empty on any failure.
SecureString decryptPushPayload(const std::string& payload, const SecureBytes& key);

// The content as handed to the application: without the NUL bytes that pad it at its end.
// Every other character, a trailing "0" included, is kept.
std::string pushMessageText(const SecureString& content);

// The content of a payload, as handed to the application, decrypted with the push-message
// key of the local key store; empty on any failure.
std::string decryptPushMessage(const std::shared_ptr<LocalKeyHandler>& localKeyHandler,
                               const std::string& payload);
// The same without a running messenger: through a local key store over the storage folder
// (the platform's secure storage, no key-name suffix).
std::string decryptPushMessage(const std::string& payload, const std::string& storageFolder);

} // namespace vantorel
