#pragma once

// The one class that blobaccess exports. The program creates one for its messenger before it
// loads QML and keeps it until the event loop has returned: while it exists, every network
// access manager of the process loads "com-sdk-attachment:<id>" (the decrypted content) and
// "com-sdk-attachment:<id>/thumbnail" (a PNG thumbnail, or the content where none can be
// made). The declaration names no Qt type, so that the program needs none of Qt Network's
// private headers.

#include <memory>

#if defined(BLOBACCESS_BUILDING)
#define BLOBACCESS_EXPORT __attribute__((visibility("default")))
#else
#define BLOBACCESS_EXPORT
#endif

namespace vantorel {
class Messenger;
}

class ComSdkBackendFactoryImpl;

class BLOBACCESS_EXPORT ComSdkBackendFactory {
public:
    // The messenger must outlive the factory and every request it serves.
    explicit ComSdkBackendFactory(vantorel::Messenger* messenger);
    ~ComSdkBackendFactory();
    ComSdkBackendFactory(const ComSdkBackendFactory&) = delete;
    ComSdkBackendFactory& operator=(const ComSdkBackendFactory&) = delete;
    ComSdkBackendFactory(ComSdkBackendFactory&&) = delete;
    ComSdkBackendFactory& operator=(ComSdkBackendFactory&&) = delete;

private:
    std::unique_ptr<ComSdkBackendFactoryImpl> impl;
};
