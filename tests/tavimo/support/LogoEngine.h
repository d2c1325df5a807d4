#pragma once

// A desktop messenger over a real engine enrolled at the stand-in, with people who have logos:
// Bob's is in the engine's logo folder already; Carl's, Dan's and Erin's are on the stand-in's
// image endpoint, where Carl's is served, Erin's is missing and Dan's never comes (until the
// server is released). The logo pictures are 64 × 32, red on the left half, blue on the right.

#include "EnrolledMessenger.h"
#include "db/Database.h"
#include "messenger/MessengerImpl.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>
#include <memory>
#include <string>

class LogoEngine {
public:
    static constexpr int kTimeoutSeconds = 60;

    static std::string logoPath(const std::string& userId) { return "/logo/" + userId; }

    static QByteArray landscapePng() {
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(Qt::red);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = picture.width() / 2; x < picture.width(); ++x) {
                picture.setPixelColor(x, y, Qt::blue);
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes;
    }

    // Enrols, starts the messenger and stores the people; false when that failed.
    bool start(const QString& testName) {
        engine_ = std::make_unique<EnrolledMessenger>();
        if (!engine_->start(testName, {.beforeStart = [](DesktopMessenger& messenger) {
                                 messenger.setSecureStorageEncryption(true);
                             }})) {
            return false;
        }
        storePeople();
        return storeBobsLogo();
    }

    void stop() {
        if (engine_) {
            engine_->services().scripted().release();
        }
        engine_.reset();
    }

    DesktopMessenger* messenger() const { return engine_->messenger(); }

    std::shared_ptr<vantorel::Database> database() const {
        return messenger()->getMessengerImpl()->getMainDatabase();
    }

    // Serves the phone book's image, of a later time than the one the engine holds, and has the
    // engine download it as it does when the organisation's phone book changed.
    void servePhonebook(const std::vector<unsigned char>& image, std::int64_t secondsSinceEpoch) {
        engine_->accountData().serve(orgserver::DataEndpoints::Item::PhonebookTimestamp,
                                     std::to_string(secondsSinceEpoch));
        engine_->accountData().serve(orgserver::DataEndpoints::Item::Phonebook, std::string(image.begin(), image.end()));
        messenger()->refreshPhonebook();
    }

    std::size_t logoRequests(const std::string& userId) {
        return engine_->services().requests().forPath(logoPath(userId)).size();
    }

private:
    void storePeople() {
        const auto db = messenger()->getMessengerImpl()->getMainDatabase();
        db->executeQuery(
            "INSERT INTO server_endpoints (domain, functionality, method, url) VALUES (?, ?, ?, ?);",
            {std::string("example.org"), std::string("image"), std::string("GET"),
             engine_->services().url(logoPath(":userid"))},
            false);
        for (const auto& [user, checksum] :
             {std::pair{"bob", "ab12"}, {"carl", "cd34"}, {"dan", "da78"}, {"erin", "ef56"}}) {
            const std::string id = std::string(user) + "@example.org";
            db->executeQuery(
                "INSERT INTO users (id, domain, sipid, firstname, lastname, logoType, logoChecksum, "
                "server_userid, fromPhonebook, type, deleted) "
                "VALUES (?, 'example.org', ?, ?, 'Tester', 'png', ?, ?, 1, 0, 0);",
                {id, "sip:" + id, std::string(user), std::string(checksum), id}, false);
        }
        engine_->services().scripted().script(logoPath("carl@example.org"),
                                             orgserver::Answer(200, landscapePng().toStdString()));
        engine_->services().scripted().script(logoPath("dan@example.org"), orgserver::Answer::hanging());
    }

    bool storeBobsLogo() {
        const QString folder = QString::fromStdString(messenger()->getMessengerImpl()->getLogoDirectory());
        QFile bob(folder + QStringLiteral("/ab12.png"));
        return QDir().mkpath(folder) && bob.open(QIODevice::WriteOnly) && bob.write(landscapePng()) > 0;
    }

    std::unique_ptr<EnrolledMessenger> engine_;
};
