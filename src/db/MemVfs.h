#pragma once

// "memvfs": a read-only SQLite file system over a database image that the caller keeps
// in memory. A connection reaches it through a URI file name such as
//   file:image-7?ptr=0x7f1234560000&sz=8192&vfs=memvfs&cache=private
// where "ptr" is the image's address and "sz" its byte count; only an image registered
// with exactly that address and size (MemoryImageRegistration) opens. The image is read in
// place: it is neither copied nor freed, so it must stay alive and unchanged while attached.
// Only the database itself opens here; its journal belongs in memory
// ("PRAGMA <schema>.journal_mode=MEMORY").

// Registers the file system (once per process; later calls only report the outcome).
// Returns SQLITE_OK (0) or SQLite's error code. Exported for the program's own use.
extern "C" __attribute__((visibility("default"))) int sqlite3_enable_memvfs(void);
