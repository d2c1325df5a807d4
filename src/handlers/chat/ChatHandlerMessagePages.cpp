// Pages of a room's messages, loaded on the SDK thread so that long histories never hold up
// the core thread.

#include "handlers/chat/ChatHandler.h"

#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/RoomMessages.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "objects/MessageLoader.h"

#include <algorithm>
#include <climits>

namespace vantorel {

namespace {

// The loader counts in int, where -1 means "all"; a larger wish than that is "all" too.
int asLoaderCount(std::uint32_t value) {
    return value > static_cast<std::uint32_t>(INT_MAX) ? -1 : static_cast<int>(value);
}

} // namespace

void ChatHandler::handleGetMessagesRequest(const std::shared_ptr<GetMessagesReq>& request) {
    const auto query = request->getQuery();
    const auto db = database();
    MessageList page;
    if (!query || !db) {
        VLOG_WARNING("GetMessagesReq without a query or before the main database is set - empty page");
    } else {
        const int offset = static_cast<int>(std::min<std::uint32_t>(request->getOffset(), INT_MAX));
        page = MessageLoader(db, engine_.lock()).getMessages(query, asLoaderCount(request->getCount()), offset);
    }
    send(std::make_shared<GetMessagesResp>(request, page));
}

} // namespace vantorel
