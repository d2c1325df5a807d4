// The export's text: every family it names is there (scripts/setup installs them), and only the
// characters that none of them has, outside emoji, are replaced by visible stand-ins.

#include "support/TestRegistry.h"
#include "tavimo/pdf/ExportText.h"

#include <QBuffer>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

class ExportTextTest : public QObject {
    Q_OBJECT
private slots:
    void everyFamilyIsInstalled() {
        for (const QString& family : ExportText::families()) {
            QFont font(family);
            font.setStyleStrategy(QFont::NoFontMerging);
            QCOMPARE(QFontInfo(font).family(), family);
        }
    }

    void onlyCharactersNoFontHasAreReplaced_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("drawn");
        const auto same = [](const char* name, const QString& text) { QTest::newRow(name) << text << text; };
        same("markup", QStringLiteral("<p>caf\u00e9 &amp; <b>bold</b></p>"));
        same("Arabic and Hebrew", QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u05e9\u05dc\u05d5\u05dd"));
        same("Chinese, Japanese and Korean", QStringLiteral("\u4f60\u597d \u65e5\u672c\u8a9e \uc548\ub155"));
        same("Thai and Devanagari", QStringLiteral("\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35 \u0928\u092e\u0938\u094d\u0924\u0947"));
        same("combining marks", QStringLiteral("Z\u0324\u0308 e\u0301"));
        same("emoji with a skin tone and joiners",
             QStringLiteral("\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467"));
        same("line breaks and tabs", QStringLiteral("a\nb\tc"));
        QTest::newRow("controls") << QStringLiteral("a\u0007b\u001bc\u007fd")
                                  << QStringLiteral("a\u2407b\u241bc\u2421d");
        QTest::newRow("a C1 control") << QStringLiteral("a\u0085b") << QStringLiteral("a\ufffdb");
        QTest::newRow("private use and unassigned")
            << QStringLiteral("a\ue000b\u0378c\U0010FFFDd") << QStringLiteral("a\ufffdb\ufffdc\ufffdd");
    }
    void onlyCharactersNoFontHasAreReplaced() {
        QFETCH(QString, text);
        QFETCH(QString, drawn);
        QCOMPARE(ExportText::drawable(text), drawn);
    }

    // A room shows the same few emoji again and again: the PDF holds each picture once per
    // size and background it is drawn on, not once per time it is drawn.
    void anEmojiDrawnAgainIsStoredOnce() {
        QVERIFY(QFile::exists(QStringLiteral(":/images/emoji/1f44d-1f3fd.svg")));
        const QString thumbs = QStringLiteral("ok \U0001F44D\U0001F3FD");
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&pdf);
            QPainter painter(&writer);
            painter.setFont(ExportText::withFamilies(QFont(QString(), 12)));
            for (int line = 0; line < 5; ++line) {
                ExportText::drawLine(&painter, QRectF(0, line * 400, 4000, 400), Qt::AlignLeft, thumbs, Qt::white);
            }
            ExportText::drawLine(&painter, QRectF(0, 2000, 4000, 400), Qt::AlignLeft, thumbs, Qt::yellow);
        }
        QCOMPARE(pdf.data().count("/Subtype /Image"), 2);
    }
};

TAVIMO_TEST_CLASS(ExportTextTest);
#include "ExportTextTest.moc"
