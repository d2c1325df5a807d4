/*
 * Reduces a page to the messages whose send time the selection contains, walking it once in page
 * order. Left-out messages that leavesGap accepts are gathered in a Run, which the next kept
 * message turns into a GapMessage in front of itself. The second result tells whether any such
 * message was left out and whether a gap came of it.
 */
#include "tavimo/models/messages/FilterMessages.h"

#include "misc/timetext.h"

#include "communication-sdk/Message.h"
#include "communication-sdk/MessageExpiryState.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageType.h"

#include <QDateTime>
#include <QDebug>

namespace {

// The left-out messages since the last kept one.
struct Run {
    // Only the count goes into the gap; the two ends serve the log line.
    std::shared_ptr<vantorel::Message> first;
    std::shared_ptr<vantorel::Message> last;
    std::uint64_t count = 0;
};

// Only messages that a reader could have seen leave a gap: an unlimited one, or one whose
// visibility window has not yet opened or is open.
bool leavesGap(const vantorel::Message& message) {
    if (message.getMessageType() != vantorel::MessageTypeNormal) {
        return false;
    }
    const auto* normal = dynamic_cast<const vantorel::MessageNormal*>(&message);
    if (normal == nullptr) {
        return false;
    }
    const auto state = normal->getExpiryState(false);
    const bool counted = state == vantorel::MessageExpiryState::Normal ||
                         state == vantorel::MessageExpiryState::TooEarly ||
                         state == vantorel::MessageExpiryState::Visible;
    if (counted) {
        qDebug() << "Discarding" << QString::fromStdString(message.getMessageId()) << "with "
                 << static_cast<int>(state);
    }
    return counted;
}

} // namespace

std::pair<std::vector<FilteredEntry>, FilteringAmount> FilterMessages(vantorel::MessageList page,
                                                                      std::optional<MessageSelection> selection) {
    std::vector<FilteredEntry> entries;
    entries.reserve(static_cast<std::size_t>(page.size()));
    // Without a selection every message is passed on, whatever its type or expiry state.
    if (!selection) {
        for (int i = 0; i < page.size(); ++i) {
            entries.emplace_back(page[i]);
        }
        return {std::move(entries), FilteringAmount::NothingFiltered};
    }
    Run run;
    bool anyFiltered = false;
    bool gapProduced = false;
    for (int i = 0; i < page.size(); ++i) {
        const std::shared_ptr<vantorel::Message>& message = page[i];
        if (selection->contains(QDateTime::fromMSecsSinceEpoch(message->getSent()))) {
            if (run.count > 0) {
                qDebug() << "Filtered" << run.count << "messages from "
                         << QString::fromStdString(vantorel::formatIsoTime(run.first->getSent())) << "to"
                         << QString::fromStdString(vantorel::formatIsoTime(run.last->getSent()));
                // A run before the first kept message makes no gap, and neither does one after the
                // last, since only a kept message ends a run. With K kept and x left out, the page
                // x K x x K x becomes K, a gap of 2, K.
                if (!entries.empty()) {
                    entries.emplace_back(std::make_shared<GapMessage>(GapMessage{run.count}));
                    gapProduced = true;
                }
                // The next gap must count only what follows this message.
                run = {};
            }
            // A left-out message that leavesGap rejects falls through both branches: it neither
            // counts nor ends the run around it.
            entries.emplace_back(message);
        } else if (leavesGap(*message)) {
            if (run.count == 0) {
                run.first = message;
            }
            run.last = message;
            ++run.count;
            anyFiltered = true;
        }
    }
    qDebug() << "anyFiltered=" << anyFiltered;
    // This also holds when messages were dropped but none of them was one that leaves a gap.
    if (!anyFiltered) {
        return {std::move(entries), FilteringAmount::NothingFiltered};
    }
    return {std::move(entries), gapProduced ? FilteringAmount::FilteredWithGap : FilteringAmount::FilteredWithoutGap};
}
