#pragma once

// The desktop's messenger over a device folder with an account enrolled at the stand-in
// organisation server, started, its main database open: what the controller hands its
// services.

#include "EnrolledDataFolder.h"
#include "tavimo/DesktopMessenger.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class EnrolledMessenger {
public:
    // False when the enrolment or the start failed. The fake SIP transport's device answers
    // are set by prepare before the engine's threads use it.
    bool start(const QString& applicationName,
               const std::function<void(vantorel::test::FakeTransport&)>& prepare = {}) {
        if (!root_.isValid()) {
            return false;
        }
        const QString data = isolatedDataFolder(root_, applicationName);
        device_ = std::make_unique<EnrolledDataFolder>();
        if (!device_->enrol(data)) {
            return false;
        }
        MessengerPaths paths;
        paths.storageDir = (data + QStringLiteral("/str")).toStdString();
        paths.tempDir = (data + QStringLiteral("/tmp")).toStdString();
        paths.caFile = EnrolledDataFolder::caFile().toStdString();
        MessengerComponents components = EnrolledDataFolder::components(data);
        transport_ = std::dynamic_pointer_cast<vantorel::test::FakeTransport>(components.transport);
        if (prepare) {
            prepare(*transport_);
        }
        messenger_ = std::make_unique<DesktopMessenger>(paths, components);
        messenger_->start();
        return messenger_->isDatabaseOpen();
    }
    ~EnrolledMessenger() {
        if (messenger_) {
            messenger_->stop();
        }
    }

    DesktopMessenger* messenger() const { return messenger_.get(); }
    vantorel::test::FakeTransport& transport() const { return *transport_; }
    orgserver::OrgServer& services() const { return device_->services(); }
    QString storage() const { return QString::fromStdString(messenger_->getStorageDirectory()); }
    QString root() const { return root_.path(); }

private:
    QTemporaryDir root_;
    std::unique_ptr<EnrolledDataFolder> device_;
    std::shared_ptr<vantorel::test::FakeTransport> transport_;
    std::unique_ptr<DesktopMessenger> messenger_;
};
