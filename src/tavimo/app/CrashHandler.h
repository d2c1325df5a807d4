#pragma once

#include <QString>

// Writes a short report of a fatal signal (the signal, the program's version and the call
// stack) into a new file of the crashes folder ("crashes" in the logs folder), then lets the
// signal take its course as before (the sanitizers' handlers included). Reports stay on the
// machine. Returns the crashes folder; an empty text when it could not be created.
QString setupCrashDumps(const QString& logsFolder);
