#pragma once

#include <QFileSelector>
#include <QString>

// The program's one file selector: every edition-specific resource (configuration, icons, CA
// certificate, QML files) is resolved through it. Created on first use, kept until exit.
QFileSelector& sharedFileSelector();

// The edition's version of a resource path.
QString selectedResource(const QString& path);
