#pragma once

#include <memory>

class CommandLineOptions;
class EmojiProvider;
class QMLHelpers;
class QQmlApplicationEngine;
class QQmlEngine;
class SingleInstance;
class TavimoApplication;
class VantorelManager;

// The program's entry: parses the command line, makes sure one instance runs per user and
// data folder, loads the edition's configuration, opens the log, sets up crash reports,
// creates the application controller and the QML engine, and runs the event loop. Returns
// the process's exit code.
int tavimo_main(int argc, char* argv[]);

// The application of the first instance for this user and data folder, with its instance
// channel; none when this process is a later start that has handed its arguments over.
// With "wait-previous", waits until the first instance has gone instead.
struct SingleApplication {
    std::unique_ptr<TavimoApplication> application;
    std::unique_ptr<SingleInstance> instance;
};
SingleApplication createSingleApplication(int& argc, char* argv[], const CommandLineOptions& options);

// The program's log: its file in the application data folder, with Qt's messages and the
// SDK's lines, their detail lines only where QT_LOGGING_RULES turn debug messages on.
void setUpProgramLog();

// The edition's icon (":/icons/icon.png" through the file selector) for every window of the
// program.
void setProgramIcon();

// The text helpers the program gives its window: mentions looked up through the controller's
// messenger (so that messages and drafts show pills), copying out as the organisation allows.
std::unique_ptr<QMLHelpers> programHelpers(VantorelManager& manager);

// Publishes what the main window's QML reads (the controller, the helpers, the language
// settings, the options it follows), registers the QML types and the image providers, sets
// the program's icon and loads the main window into the engine.
void loadMainWindow(QQmlApplicationEngine& engine, VantorelManager& manager, QMLHelpers& helpers,
                    const CommandLineOptions& options);

// The emoji catalogue of the pickers and reactions, published as "emojiModel" and owned by the
// engine: it loads the stored favourites and skin tone whenever the main database opens. Made
// before the event loop turns, it sees the first opening.
EmojiProvider* publishEmojiCatalogue(QQmlEngine& engine, VantorelManager& manager);

// The image providers "logo" and "mention" over the controller's messenger; each finished
// pill reaches the controller's mentionsUpdated.
void addImageProviders(QQmlEngine& engine, VantorelManager& manager);
