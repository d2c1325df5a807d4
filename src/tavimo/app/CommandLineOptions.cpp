/*
 * Registers the options and parses the arguments during construction, so the getters can answer as
 * soon as the object exists. When the first parse fails, the names it did not know are filtered
 * out of the stored list, and the second parse decides what the getters and the clean flag report.
 */
#include "tavimo/app/CommandLineOptions.h"

CommandLineOptions::CommandLineOptions(const QStringList& arguments)
    : appData_(QStringLiteral("appdata"), QStringLiteral("Override the application data directory"),
               QStringLiteral("dir")),
      ca_(QStringLiteral("ca"), QStringLiteral("Override the bundled CA"), QStringLiteral("path")),
      openGl_(QStringLiteral("opengl"), QStringLiteral("Force the usage of the OpenGL renderer")),
      waitPrevious_(QStringLiteral("wait-previous"),
                    QStringLiteral("Wait for the previous instance to shut down")),
      spixPort_(QStringLiteral("spixport"), QStringLiteral("Override the spix server port."),
                QStringLiteral("spixport"), QStringLiteral("9000")),
      room_(QStringLiteral("room"), QStringLiteral("Open a specific room at startup"),
            QStringLiteral("roomID")),
      spam_(QStringLiteral("spam"), QStringLiteral("Send messages in open rooms automatically")),
      arguments_(arguments) {
    // A single dash followed by a word is the long option of that word.
    setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addHelpOption();
    addVersionOption();
    for (const QCommandLineOption* option :
         {&appData_, &ca_, &openGl_, &waitPrevious_, &spixPort_, &room_, &spam_}) {
        addOption(*option);
    }
    // A failure without unknown names, such as a final "--ca" with no value, filters nothing, so
    // the parse below fails again.
    if (!parse(arguments_)) {
        arguments_ = withoutUnknown(arguments_, unknownOptionNames());
    }
    parsedCleanly_ = parse(arguments_) && !isSet(QStringLiteral("help")) && !isSet(QStringLiteral("version"));
}

QStringList CommandLineOptions::withoutUnknown(const QStringList& arguments,
                                               const QStringList& unknownNames) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Index 0 is the program path. For the unknown name "foo", both "--foo=1" and "/tmp/food"
        // go, while the "bar" of "--foo bar" stays as a positional argument.
        const bool dropped =
            i > 0 && std::any_of(unknownNames.begin(), unknownNames.end(), [&](const QString& name) {
                return argument.contains(name, Qt::CaseSensitive);
            });
        if (!dropped) {
            kept.append(argument);
        }
    }
    return kept;
}

std::optional<QString> CommandLineOptions::valueOf(const QCommandLineOption& option) const {
    // Tested first because value() alone would give an empty text or the default for an absent
    // option.
    if (!isSet(option)) {
        return std::nullopt;
    }
    return value(option);
}
