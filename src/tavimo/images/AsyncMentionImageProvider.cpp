/*
 * Parses a mention address into text size, user id and name, and hands them to a pill response
 * that does the loading and drawing. Both request methods build the pill through makeResponse,
 * which answers a refused address with an "Error" pill, not null, so that the caller still has a
 * response to wait for. They differ in that one of them also connects the pill's end to
 * mentionGenerated.
 */
#include "AsyncMentionImageProvider.h"

#include "AsyncLogoImageProvider.h"
#include "MentionImageResponse.h"
#include "communication-sdk/NameFormat.h"
#include "communication-sdk/Participant.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>
#include <exception>

namespace {

constexpr int kErrorTextSize = 64;

} // namespace

AsyncMentionImageProvider::AsyncMentionImageProvider(DesktopMessenger* messenger,
                                                     AsyncLogoImageProvider* logoProvider, int /*count*/)
    : messenger_(messenger), logoProvider_(logoProvider) {}

QQuickImageResponse* AsyncMentionImageProvider::requestImageResponse(const QString& id, const QSize&) {
    MentionImageResponse* response = makeResponse(id);
    // Connected before the pill starts: one drawn before this call returns is announced too.
    connect(response, &QQuickImageResponse::finished, this, &AsyncMentionImageProvider::responseFinished);
    response->start();
    return response;
}

MentionImageResponse* AsyncMentionImageProvider::requestImageResponseInner(const QString& id, const QSize&) {
    MentionImageResponse* response = makeResponse(id);
    response->start();
    return response;
}

MentionImageResponse* AsyncMentionImageProvider::makeResponse(const QString& id) {
    // In "14/@<u7(Ann (Ops))>" the groups are 14, u7 and "Ann (Ops)": the name ends at the first
    // ")" that a closing angle bracket follows, so it may hold parentheses itself.
    static const QRegularExpression pattern(QStringLiteral(R"((\d+)\/@(?:<|%3C)([^(]+)\((.+?)\)(?:>|%3E))"));
    const QRegularExpressionMatch match = pattern.match(id);
    if (!match.hasMatch()) {
        qWarning() << "Failed to parse id from:" << id;
        return new MentionImageResponse(QStringLiteral("Error"), kErrorTextSize, nullptr, nullptr);
    }
    bool isNumber = false;
    // The pattern takes digits of any length, so this fails for a number beyond int, such as
    // 99999999999.
    const int textSize = match.captured(1).toInt(&isNumber);
    if (!isNumber) {
        qWarning() << "Failed to parse textSize:" << match.captured(1);
        return new MentionImageResponse(QStringLiteral("Error"), kErrorTextSize, nullptr, nullptr);
    }
    if (textSize < 1 || textSize > kMaxTextSize) {
        qWarning() << "Mention text size refused:" << textSize;
        return new MentionImageResponse(QStringLiteral("Error"), kErrorTextSize, nullptr, nullptr);
    }
    // Stays null when the look-up throws; the pill then shows the name from the address,
    // percent-decoded, in red and without logo.
    std::shared_ptr<vantorel::Participant> participant;
    try {
        participant = messenger_->getParticipantFromUserId(match.captured(2).toStdString());
    } catch (const std::exception& error) {
        qWarning() << "Mention of an unknown person:" << error.what();
    }
    const QString text = participant ? QString::fromStdString(participant->getName(vantorel::FirstLast))
                                     : QUrl::fromPercentEncoding(match.captured(3).toUtf8());
    return new MentionImageResponse(text, textSize, participant, logoProvider_);
}

// The pill finishes on a drawing thread, so the automatic connection queues this call to the
// provider's own thread.
void AsyncMentionImageProvider::responseFinished() {
    qDebug() << "mentionGenerated";
    emit mentionGenerated();
}
