// A library loaded at run time, as blobaccess is: it holds no copy of the SDK and logs
// through the SDK of the program that loads it.
#include "misc/log.h"

extern "C" __attribute__((visibility("default"))) void tavimo_sdk_log_probe(const char* text) {
    VLOG_INFO("%s", text);
}
