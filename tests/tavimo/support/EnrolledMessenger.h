#pragma once

// The desktop's messenger over a device folder with an account enrolled at the stand-in
// organisation server, started, its main database open: what the controller hands its
// services. The device's servers run as long as the object lives.

#include "EnrolledDataFolder.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

class EnrolledMessenger {
public:
    static constexpr int kStartTimeoutMilliseconds = 60'000;

    // What a test sets before the engine's threads run: the fake SIP transport's device
    // answers, and the messenger itself (e.g. its secure storage encryption, a hand-over
    // watcher).
    struct Options {
        std::function<void(vantorel::test::FakeTransport&)> prepareTransport;
        std::function<void(DesktopMessenger&)> beforeStart;
    };

    // False when the enrolment or the start failed, or the main database did not open.
    bool start(const QString& applicationName, const Options& options = {}) {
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
        if (options.prepareTransport) {
            options.prepareTransport(*transport_);
        }
        messenger_ = std::make_unique<DesktopMessenger>(paths, components);
        if (options.beforeStart) {
            options.beforeStart(*messenger_);
        }
        messenger_->start();
        return QTest::qWaitFor([this] { return messenger_->isDatabaseOpen(); }, kStartTimeoutMilliseconds);
    }

    // Stops the messenger once; it stays readable until the object goes.
    void stop() {
        if (messenger_ && !stopped_) {
            messenger_->stop();
            stopped_ = true;
        }
    }
    ~EnrolledMessenger() { stop(); }

    DesktopMessenger* messenger() const { return messenger_.get(); }
    vantorel::test::FakeTransport& transport() const { return *transport_; }
    orgserver::OrgServer& services() const { return device_->services(); }
    // The account's data on the services' server, which the engine downloads.
    orgserver::DataEndpoints& accountData() const { return device_->accountData(); }
    QString storage() const { return QString::fromStdString(messenger_->getStorageDirectory()); }
    QString root() const { return root_.path(); }

private:
    QTemporaryDir root_;
    std::unique_ptr<EnrolledDataFolder> device_;
    std::shared_ptr<vantorel::test::FakeTransport> transport_;
    std::unique_ptr<DesktopMessenger> messenger_;
    bool stopped_ = false;
};
