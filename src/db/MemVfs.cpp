#include "db/MemVfs.h"

#include "db/MemoryImageRegistration.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct MemFile {
    sqlite3_file base; // must stay first: SQLite sees the object as an sqlite3_file
    const unsigned char* image;
    sqlite3_int64 size;
};

const unsigned char* imageOf(sqlite3_file* file) { return reinterpret_cast<MemFile*>(file)->image; }
sqlite3_int64 sizeOf(sqlite3_file* file) { return reinterpret_cast<MemFile*>(file)->size; }

sqlite3_vfs* defaultVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// The image belongs to the caller: closing releases nothing.
int memClose(sqlite3_file*) { return SQLITE_OK; }

int memRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    if (offset < 0 || amount < 0) {
        return SQLITE_IOERR_READ;
    }
    const sqlite3_int64 size = sizeOf(file);
    const sqlite3_int64 available = offset >= size ? 0 : std::min<sqlite3_int64>(amount, size - offset);
    if (available > 0) {
        std::memcpy(buffer, imageOf(file) + offset, static_cast<size_t>(available));
    }
    if (available < amount) {
        // SQLite expects the missing tail of a short read to be zeroed.
        std::memset(static_cast<unsigned char*>(buffer) + available, 0, static_cast<size_t>(amount - available));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int memWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_IOERR_WRITE; }

int memTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_IOERR_TRUNCATE; }

int memSync(sqlite3_file*, int) { return SQLITE_OK; }

int memFileSize(sqlite3_file* file, sqlite3_int64* size) {
    *size = sizeOf(file);
    return SQLITE_OK;
}

// Nobody else can change the image, so there is nothing to lock.
int memLock(sqlite3_file*, int) { return SQLITE_OK; }

int memUnlock(sqlite3_file*, int) { return SQLITE_OK; }

int memCheckReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

int memFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }

int memSectorSize(sqlite3_file*) { return 512; }

// Immutable: SQLite then reads the image without locks or hot-journal checks, read-only.
int memDeviceCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

const sqlite3_io_methods memIoMethods = {
    1, // no shared memory: WAL is impossible here
    memClose,
    memRead,
    memWrite,
    memTruncate,
    memSync,
    memFileSize,
    memLock,
    memUnlock,
    memCheckReservedLock,
    memFileControl,
    memSectorSize,
    memDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int memOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* memFile = reinterpret_cast<MemFile*>(file);
    std::memset(memFile, 0, sizeof(*memFile));
    // Journals, WAL and temporary files never come here: the image is all there is.
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0 || name == nullptr) {
        return SQLITE_CANTOPEN;
    }
    const sqlite3_int64 address = sqlite3_uri_int64(name, "ptr", 0);
    const sqlite3_int64 size = sqlite3_uri_int64(name, "sz", -1);
    // The name is SQL text, which anyone who reaches a connection can write: only an image
    // that the SDK registered for its attach, with its exact size, is opened.
    if (address == 0 || size < 0 ||
        !vantorel::MemoryImageRegistration::isRegistered(static_cast<std::uintptr_t>(address), size)) {
        return SQLITE_CANTOPEN;
    }
    memFile->image = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(address));
    memFile->size = size;
    memFile->base.pMethods = &memIoMethods;
    if (outFlags != nullptr) {
        *outFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    return SQLITE_OK;
}

int memDelete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

// No journal or WAL file ever exists beside an image.
int memAccess(sqlite3_vfs*, const char*, int, int* result) {
    *result = 0;
    return SQLITE_OK;
}

int memFullPathname(sqlite3_vfs*, const char* name, int outSize, char* out) {
    sqlite3_snprintf(outSize, out, "%s", name);
    return SQLITE_OK;
}

void* memDlOpen(sqlite3_vfs* vfs, const char* path) { return defaultVfs(vfs)->xDlOpen(defaultVfs(vfs), path); }

void memDlError(sqlite3_vfs* vfs, int size, char* message) {
    defaultVfs(vfs)->xDlError(defaultVfs(vfs), size, message);
}

void (*memDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return defaultVfs(vfs)->xDlSym(defaultVfs(vfs), handle, symbol);
}

void memDlClose(sqlite3_vfs* vfs, void* handle) { defaultVfs(vfs)->xDlClose(defaultVfs(vfs), handle); }

int memRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return defaultVfs(vfs)->xRandomness(defaultVfs(vfs), size, out);
}

int memSleep(sqlite3_vfs* vfs, int microseconds) { return defaultVfs(vfs)->xSleep(defaultVfs(vfs), microseconds); }

int memCurrentTime(sqlite3_vfs* vfs, double* now) { return defaultVfs(vfs)->xCurrentTime(defaultVfs(vfs), now); }

int memGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return defaultVfs(vfs)->xGetLastError(defaultVfs(vfs), size, out);
}

int memCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    return defaultVfs(vfs)->xCurrentTimeInt64(defaultVfs(vfs), now);
}

sqlite3_vfs memVfs = {
    2,
    sizeof(MemFile),
    1024,
    nullptr,
    "memvfs",
    nullptr,
    memOpen,
    memDelete,
    memAccess,
    memFullPathname,
    memDlOpen,
    memDlError,
    memDlSym,
    memDlClose,
    memRandomness,
    memSleep,
    memCurrentTime,
    memGetLastError,
    memCurrentTimeInt64,
    nullptr,
    nullptr,
    nullptr,
};

int registerMemVfs() {
    if (sqlite3_vfs_find(memVfs.zName) != nullptr) {
        return SQLITE_OK;
    }
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (base == nullptr || base->iVersion < 2 || base->xCurrentTimeInt64 == nullptr) {
        return SQLITE_ERROR;
    }
    memVfs.pAppData = base;
    return sqlite3_vfs_register(&memVfs, 0);
}

} // namespace

extern "C" int sqlite3_enable_memvfs(void) {
    // Thread-safe one-time registration: every attach of an image calls this.
    static const int result = registerMemVfs();
    return result;
}
