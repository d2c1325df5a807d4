#pragma once

#include "tavimo/app/MessengerPaths.h"

#include <QString>
#include <optional>

// The application data folder and what start-up lays out in it for the SDK messenger: its
// folders, the SIP library's configuration and grammars, the CA certificate and the folder of
// decrypted attachment copies. The folders of the process are named statically (the log needs
// them before the controller exists); the controller makes one instance, which lays the files
// out. GUI thread only.
class DataFolders {
public:
    // The application data folder: the command-line folder when one was given (set before
    // the first use), else Qt's application data location; created owner-only on first use.
    static void setAppDataPathOverride(const QString& folder);
    // The command-line folder, when one was given.
    static std::optional<QString> appDataPathOverride();
    static QString getAppDataPath();
    static QString getSdkTempPath();
    static QString getLogDirPath();
    static QString getLogFilePath();

    // The CA certificate file: the command line's, else the one the machine's settings name
    // or hold, else the user's, else "Resources/cert.pem" beside the program, else the
    // edition's copied into the data folder. Every choice other than the program's own is
    // logged as a replaced trust anchor.
    static QString ensureSetupCertificate(const std::optional<QString>& caPath);

    // Lays out the folders and copies the files; the decrypted attachment copies that a run
    // which did not end cleanly left behind go at once.
    explicit DataFolders(const std::optional<QString>& caPath);

    const MessengerPaths& messengerPaths() const { return paths_; }
    // The folder of decrypted attachment copies, with its closing "/".
    QString temporaryAttachments() const { return temporaryAttachments_; }
    // Empties the folder of decrypted attachment copies, which stays owner-only.
    void purgeTemporaryAttachments() const;
    // Removes the folder of decrypted attachment copies, as the program ends.
    void removeTemporaryAttachments() const;

private:
    MessengerPaths paths_;
    QString temporaryAttachments_;
};
