#include "tavimo/log/LogRedaction.h"

#include <QLatin1StringView>
#include <QRegularExpression>

#include <array>

namespace {

struct Redaction {
    // Lines without this text are left alone without running the expression.
    const char* marker;
    QRegularExpression pattern;
    QString replacement;
};

const std::array<Redaction, 3>& redactions() {
    static const std::array<Redaction, 3> table{{
        // An activation link, up to the next blank (also percent-encoded or decoded JSON).
        {"vantorel-connect:", QRegularExpression(QStringLiteral("vantorel-connect:\\S*")),
         QStringLiteral("vantorel-connect:<redacted>")},
        // The provisioning data of an invitation: a JSON object whose member "url" is the
        // provisioning URL.
        {"\"url\"", QRegularExpression(QStringLiteral("\"url\"\\s*:\\s*\"(?:[^\"\\\\]|\\\\.)*\"")),
         QStringLiteral("\"url\":\"<redacted>\"")},
        // The provisioning URL as the enrolment logs it.
        {"Starting provisioning on",
         QRegularExpression(QStringLiteral("(Starting provisioning on\\s+\"?)[^\\s\"]+")),
         QStringLiteral("\\1<redacted>")},
    }};
    return table;
}

} // namespace

QString redactLogLine(const QString& line) {
    QString result = line;
    for (const Redaction& redaction : redactions()) {
        if (result.contains(QLatin1StringView(redaction.marker))) {
            result.replace(redaction.pattern, redaction.replacement);
        }
    }
    return result;
}

QByteArray redactLogLine(const QByteArray& utf8Line) {
    for (const Redaction& redaction : redactions()) {
        if (utf8Line.contains(redaction.marker)) {
            return redactLogLine(QString::fromUtf8(utf8Line)).toUtf8();
        }
    }
    return utf8Line;
}
