/*
 * Runs the Markdown parser over a text, with the messenger looking up the participant for each
 * user id the parser asks about.
 */
#include "tavimo/text/MessengerMentions.h"

#include "communication-sdk/MessengerCommon.h"
#include "communication-sdk/Participant.h"
#include "handlers/markdown/MarkdownParser.h"

#include <QDebug>
#include <exception>

namespace textforms {

vantorel::TextWithMentions messengerMentions(vantorel::MessengerCommon& messenger, const std::string& text) {
    try {
        vantorel::MarkdownParser parser;
        return parser.getMentions(text, [&messenger](const std::string& userId) {
            return messenger.getParticipantFromUserId(userId);
        });
    } catch (const std::exception& error) {
        // Exceptions derived from std::exception end here, and the caller gets the unchanged text
        // with an empty mention list.
        qWarning() << "Mentions could not be looked up:" << error.what();
        return {{}, text};
    }
}

} // namespace textforms
