#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

// The program's command line: help, version and the seven options of the program. Names
// the parser does not know never stop the program: every argument that contains such a name
// is dropped before the list is processed.
class CommandLineOptions : public QCommandLineParser {
public:
    explicit CommandLineOptions(const QStringList& arguments);

    // Whether the parsed options end the process (help, version, a known option without its
    // value); `process` does that itself, this is the same answer without ending anything.
    bool parsedCleanly() const { return parsedCleanly_; }
    // What was left after unknown options were dropped, program path first.
    const QStringList& arguments() const { return arguments_; }

    std::optional<QString> appDataDirectory() const { return valueOf(appData_); }
    std::optional<QString> caPath() const { return valueOf(ca_); }
    std::optional<QString> startRoom() const { return valueOf(room_); }
    bool useOpenGl() const { return isSet(openGl_); }
    bool waitForPrevious() const { return isSet(waitPrevious_); }
    bool autoSpam() const { return isSet(spam_); }
    int spixPort() const { return value(spixPort_).toInt(); }

    // Drops every argument that contains one of the names (case-sensitive substring), the
    // program path excepted.
    static QStringList withoutUnknown(const QStringList& arguments, const QStringList& unknownNames);

private:
    std::optional<QString> valueOf(const QCommandLineOption& option) const;

    QCommandLineOption appData_;
    QCommandLineOption ca_;
    QCommandLineOption openGl_;
    QCommandLineOption waitPrevious_;
    QCommandLineOption spixPort_;
    QCommandLineOption room_;
    QCommandLineOption spam_;
    QStringList arguments_;
    bool parsedCleanly_ = false;
};
