#pragma once

// The program's window and controller over an application data folder, set up as the program
// sets them up (the window reads the options of a start without any; the program's log is
// kept in the data folder), for the tools and tests that show the program as a user sees it.
// Made after the application object.

#include "tavimo/app/AttachmentAccess.h"
#include "tavimo/app/CommandLineOptions.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/text/QMLHelpers.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>
#include <memory>

class DemoProgramWindow {
public:
    DemoProgramWindow(const QString& dataFolder, const QString& caFile);

    // Null when the window did not load.
    QQuickWindow* window() const;
    VantorelManager& manager() const { return *manager_; }

    // As the user does: an activation link offers the invitation, which is then started.
    void enrol(const QString& provisioningUrl);
    // The enrolment has ended once the device is ready and the provisioning service has gone.
    bool isEnrolled() const;

private:
    CommandLineOptions options_;
    std::unique_ptr<VantorelManager> manager_;
    std::unique_ptr<QMLHelpers> helpers_;
    QQmlApplicationEngine engine_;
    // Received pictures show their previews and audio plays, as in the program.
    AttachmentAccess attachments_;
};
