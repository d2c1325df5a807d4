#pragma once

#include <QString>

// One member entry of a room as the export names it: a person or a team.
struct SnapshotMember {
    // First name, a blank and last name (a team's name).
    QString name;
    QString id;
};
