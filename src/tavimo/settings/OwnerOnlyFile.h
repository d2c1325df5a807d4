#pragma once

#include <QString>

// Makes the file readable and writable by its owner alone, creating it empty when missing,
// so that a file written afterwards in its place (Qt keeps the permissions of the file it
// replaces) stays closed to others too.
bool makeOwnerOnly(const QString& path);
