#pragma once

#include <QByteArray>
#include <QString>

// Invitation links and provisioning URLs carry enrolment tokens: a log line never shows
// them. Replaces each with a fixed marker and leaves the rest of the line as it is.
QString redactLogLine(const QString& line);
// The same for a line in UTF-8.
QByteArray redactLogLine(const QByteArray& utf8Line);
