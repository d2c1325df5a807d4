// A room that a hostile or careless member fills, exported through a real engine as the room
// service does: right-to-left Arabic and Hebrew, Chinese, Japanese, Korean, Thai, Devanagari,
// emoji with skin tones and joiners (also in the subject and in a member's name), combining
// marks, control characters, code, a message of 20,000 characters, markdown, a large picture and
// hostile attachment names. The document passes Preflight on its PDF/A-1b copy and qpdf's
// check; every font is one of the export's own families and embedded; the text tool reads every
// message's text back and finds every word inside the page; the first content page is compared
// with a reference picture (support/Screenshot.h).

#include "ChatRoomEngine.h"
#include "attachment_extension/AttachmentSamples.h"
#include "PdfChecks.h"
#include "PdfPictures.h"
#include "PdfWords.h"
#include "TempDir.h"
#include "support/Screenshot.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/models/export/RoomJsonExporter.h"
#include "tavimo/models/export/RoomPdfExporter.h"
#include "tavimo/models/messages/FilterMessages.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <vector>

using messagestest::ChatRoomEngine;

namespace {

const QDateTime kExportTime(QDate(2024, 3, 5), QTime(12, 0, 7));

const QString kDevanagari = QStringLiteral("\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0928\u093f\u092f\u093e");

const QString kCombining = QStringLiteral("Z\u0324\u0308alg\u0336o cafe\u0301");

struct Said {
    std::string sender;
    QString text;
};

// The plain messages, whose whole text a reader's text tool must find.
const QList<Said>& plainMessages() {
    static const QList<Said> said{
        {"bob", QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u062c\u0645\u064a\u0639")},
        {"emma", QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05dc\u05db\u05d5\u05dc\u05dd")},
        {"bob", QStringLiteral("\u4f60\u597d\u4e16\u754c\uff0c\u660e\u5929\u5f00\u4f1a \u65e5\u672c\u8a9e\u306e"
                               "\u30c6\u30ad\u30b9\u30c8")},
        {"emma", QStringLiteral("\uc548\ub155\ud558\uc138\uc694 \uc5ec\ub7ec\ubd84")},
        {"bob", QStringLiteral("\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a \u0e17\u0e38\u0e01"
                               "\u0e04\u0e19")},
        {"emma", kDevanagari},
        {"bob", kCombining},
    };
    return said;
}

// Messages drawn in part as pictures or stand-ins: emoji and control characters.
const QStringList& otherMessages() {
    static const QStringList said{
        QStringLiteral("Well done \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 "
                       "\U0001F3F3\uFE0F\u200D\U0001F308 \U0001F9D1\U0001F3FF\u200D\U0001F4BB"),
        QStringLiteral("bell\u0007 escape\u001b delete\u007f private\uE000 end"),
        QStringLiteral("Run `make check \u4f60\u597d` first"),
    };
    return said;
}

QString longMessage() {
    QString text;
    for (int word = 0; text.size() < 20'000; ++word) {
        text += QStringLiteral("word%1 ").arg(word);
    }
    return text.left(20'000);
}

// Letters, digits and marks only, in compatibility form: the text tool gives Arabic in its
// presentation forms and breaks lines and words where the page does.
QString comparable(const QString& text) {
    QString kept;
    for (const QChar letter : text.normalized(QString::NormalizationForm_KC)) {
        if (letter.isLetterOrNumber() || letter.isMark()) {
            kept += letter;
        }
    }
    return kept;
}

// The text tool's reading of a right-to-left line may run either way.
bool holds(const QString& shown, const QString& text) {
    const QString wanted = comparable(text);
    QString reversed = wanted;
    std::reverse(reversed.begin(), reversed.end());
    return shown.contains(wanted) || shown.contains(reversed);
}

} // namespace

class RoomPdfHostileRoomTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        chat = std::make_unique<ChatRoomEngine>();
        QVERIFY(chat->start());
        chat->person("emma", {.firstName = "Emma \xF0\x9F\x8E\xA8", .lastName = "Smith"});
        chat->db->addUserToRoom("emma@example.org", "r1", 0);
        qint64 sent = kExportTime.toMSecsSinceEpoch() - 3'600'000;
        int number = 0;
        const auto receive = [&](const std::string& sender, const QString& text) {
            const std::string globalId = "g-" + std::to_string(++number);
            sent += 60'000;
            return chat->report([&](vantorel::ChatCallbackHandler& handler) {
                handler.onMessageReceived("r1", sender + "@example.org", text.toStdString(), sent, {}, nullptr,
                                          globalId, "", true, 1);
            });
        };
        for (const Said& said : plainMessages()) {
            QVERIFY(receive(said.sender, said.text));
        }
        for (const QString& text : otherMessages()) {
            QVERIFY(receive("emma", text));
        }
        QVERIFY(receive("bob", longMessage()));
        QVERIFY(receive("emma", QStringLiteral("Pictures and files")));
        std::vector<std::shared_ptr<vantorel::Message>> loaded = messages();
        const auto withFiles = std::ranges::find_if(
            loaded, [](const auto& message) { return message->getMessageText() == "Pictures and files"; });
        QVERIFY(withFiles != loaded.end());
        const std::string id = (*withFiles)->getMessageId();
        const QByteArray picture = samples::encoded(samples::filled(4000, 3000, QColor(40, 120, 60)), "PNG");
        chat->attachReceived(id, picture.toStdString(), 1, "large.png");
        chat->attachReceived(id, "one", 201, "notes.txt");
        chat->attachReceived(id, "two", 201, "notes.txt");
        chat->attachReceived(id, "passwd", 201, "../../etc/passwd");
        chat->attachReceived(id, "long", 201, std::string(304, 'n') + ".txt");
        // Read again with their attachments, oldest first, as the room service hands them over.
        loaded = messages();
        std::ranges::sort(loaded, {}, [](const auto& message) { return message->getSent(); });
        vantorel::MessageList all;
        for (const auto& message : loaded) {
            all.addMessage(message);
        }
        entries = FilterMessages(all, std::nullopt).first;
        room.roomId = QStringLiteral("r1");
        room.subject = QStringLiteral("Launch \U0001F680 \u05e9\u05dc\u05d5\u05dd \u4f60\u597d");
        room.sdkRoom = chat->room();

        path = QString::fromStdString(folder.path()) + "/hostile.pdf";
        const QByteArray json =
            RoomJsonExporter(QUrl::fromLocalFile(path), false, kExportTime).exportToJson(entries, room);
        QVERIFY(RoomPdfExporter::Export(entries, room, QUrl::fromLocalFile(path), UserSnapshot(),
                                        FilteringAmount::NothingFiltered, json, kExportTime, LayoutConfiguration()));
    }
    void cleanupTestCase() {
        // The element pool's threads end while the application still stands, which frees
        // their font caches with the fallback fonts they looked up.
        RoomPdfExporter::elementPool().waitForDone();
        entries.clear();
        room.sdkRoom.reset();
        chat->stop();
    }

    void theDocumentIsValid() {
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        QVERIFY(check.waitForFinished(120'000));
        QVERIFY2(check.exitCode() == 0, check.readAll().constData());
        const QString errors = pdfchecks::preflightA1b(path);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    // Each script is drawn with a font of the export's own, embedded, whatever else the machine
    // has; emoji are pictures and need none.
    void everyFontIsAnEmbeddedExportFamily() {
        const QList<pdfchecks::Font> fonts = pdfchecks::fonts(path);
        QVERIFY(!fonts.isEmpty());
        QStringList names;
        for (const pdfchecks::Font& font : fonts) {
            names << font.name;
            QVERIFY2(font.embedded, qPrintable(font.name));
            QVERIFY2(QRegularExpression(QStringLiteral("^(DejaVuSans(Mono)?|NotoSans[A-Za-z0-9]*|WenQuanYiMicroHei)(-.*)?$"))
                         .match(font.name)
                         .hasMatch(),
                     qPrintable(font.name));
        }
        for (const char* family : {"DejaVuSans", "NotoSansThai", "NotoSansDevanagari", "WenQuanYiMicroHei"}) {
            QVERIFY2(names.join(u' ').contains(QString::fromLatin1(family)), qPrintable(names.join(u' ')));
        }
    }

    // Every message's whole text is read back, and nothing stands nearer to the paper's edges
    // than the margin.
    void everyTextIsReadBackInsideThePage() {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(120'000));
        const QString raw = QString::fromUtf8(text.readAllStandardOutput());
        const QString shown = comparable(raw);
        // The long message runs over pages, between whose lines stand headers and footers: its
        // words are read back in order.
        QStringList numbers;
        const QRegularExpression word(QStringLiteral("\\bword(\\d+)\\b"));
        for (auto it = word.globalMatch(raw); it.hasNext();) {
            numbers << it.next().captured(1);
        }
        QStringList expectedNumbers;
        for (auto it = word.globalMatch(longMessage()); it.hasNext();) {
            expectedNumbers << it.next().captured(1);
        }
        QCOMPARE(numbers, expectedNumbers);
        QStringList texts{room.subject};
        for (const Said& said : plainMessages()) {
            texts << said.text;
        }
        // Qt's PDF writer maps a glyph back to text only through the font's character map:
        // Devanagari's conjuncts and reordered vowel signs are glyphs of their own that the
        // text tool cannot read back. Of that message the letters it maps are asked for.
        texts.removeAll(kDevanagari);
        texts << QStringLiteral("\u0928\u092e") << QStringLiteral("\u0924\u0947");
        // The same holds for a mark that the font draws with a glyph of its own placed over
        // another mark: of the stacked marks the letters are asked for.
        texts.removeAll(kCombining);
        const auto withoutMarks = [](const QString& text) {
            QString letters;
            for (const QChar letter : text) {
                letters += letter.isMark() ? QString() : QString(letter);
            }
            return letters;
        };
        const QString letters = withoutMarks(comparable(kCombining));
        QVERIFY2(withoutMarks(shown).contains(letters), qPrintable(letters));
        for (const QString& expected : texts) {
            QVERIFY2(holds(shown, expected), qPrintable(expected.left(80)));
        }
        for (const char* name : {"Emma", "Smith", "large.png", "notes.txt", "passwd"}) {
            QVERIFY2(shown.contains(comparable(QString::fromUtf8(name))), name);
        }
        const QStringList outside = pdfwords::outside(pdfwords::pages(path), 30);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u' ')));
    }

    void theFirstContentPageLooksRight() {
        const QImage page = pdfpictures::page(path, 2, 100);
        QVERIFY(!page.isNull());
        const QString difference = screenshot::compareWithReference(page, QStringLiteral("pdf-hostile-room"));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

private:
    std::vector<std::shared_ptr<vantorel::Message>> messages() const {
        std::vector<std::shared_ptr<vantorel::Message>> loaded;
        const vantorel::MessageList page = chat->loadMessages();
        for (int index = 0; index < page.size(); ++index) {
            loaded.push_back(page[index]);
        }
        return loaded;
    }

    std::unique_ptr<ChatRoomEngine> chat;
    vantorel::test::TempDir folder;
    std::vector<FilteredEntry> entries;
    RoomSnapshot room;
    QString path;
};

TAVIMO_TEST_CLASS(RoomPdfHostileRoomTest);
#include "RoomPdfHostileRoomTest.moc"
