#pragma once

#include "tavimo/pdf/LayoutConfiguration.h"

#include <QString>

// One PDF variant that the export offers: its name in the save dialog and its settings.
struct ExportFormat {
    QString name;
    LayoutConfiguration settings;
};
