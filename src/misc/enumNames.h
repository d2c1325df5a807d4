#pragma once

// Log names of the SDK's enumerations (and of the liblinphone and SQLite values the SDK
// logs). Each function returns a constant text that lives for the whole run; a value
// outside its enumeration gives the function's fixed fallback text, never null.
// Unscoped enumerations and foreign codes are taken as 32-bit integers, so that a
// stored number or a library constant can be passed as it is; the scoped enumerations
// take their own type.

#include "communication-sdk/ActivateReason.h"

#include <cstdint>

namespace vantorel {

const char* tunnelModeToString(int32_t value);
const char* tunnelModeOverrideToString(int32_t value);
const char* tunnelSipOverrideToString(int32_t value);
const char* errorDomainToString(int32_t value);
const char* migrationImportStateInternalToString(int32_t value);
const char* migrationExportStateInternalToString(int32_t value);
const char* migrationImportStateToString(int32_t value);
const char* migrationExportStateToString(int32_t value);
const char* audioDeviceTypeToString(int32_t value);
const char* secureStorageResultToString(int32_t value);
const char* keyTypeToString(int32_t value);
const char* chatMessageStatusToString(int32_t value);
const char* callEndedReasonToString(int32_t value);
const char* callAudioCodecToString(int32_t value);
const char* callIceStateToString(int32_t value);
const char* roomStatusToString(int32_t value);
const char* messageTypeToString(int32_t value);
const char* coreTypeToString(int32_t value);
const char* activateReasonToString(ActivateReason value);
const char* sleepStateToString(int32_t value);

// liblinphone's enumerator names for its values.
const char* linphoneChatRoomStateToString(int32_t value);
const char* linphoneConferenceStateToString(int32_t value);
const char* linphoneChatMessageStateToString(int32_t value);
const char* linphoneCallStatusToString(int32_t value);
const char* linphoneReasonToString(int32_t value);

// The name of an SQLite primary or extended result code ("SQLITE_BUSY", "SQLITE_CONSTRAINT_UNIQUE").
const char* sqliteResultCodeToString(int32_t value);

} // namespace vantorel
