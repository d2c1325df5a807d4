#include "threads/RequestPace.h"

#include <algorithm>
#include <array>

namespace vantorel {
namespace {

// The request types whose handling hands the SIP stack nothing to drive.
constexpr std::array slowTypes{
    // A lone add-on request: the add-on's own work, none of the stack's.
    CommonHeaderType::ADD_ON,
    // The chat handler's answers from the database.
    CommonHeaderType::GET_ROOM_LIST,
    CommonHeaderType::GET_PENDING_MESSAGES,
    CommonHeaderType::ROOM_GET_ATTACHMENTS,
    CommonHeaderType::GET_ATTACHMENTS,
    // Drafts and thumbnails, stored in the database only.
    CommonHeaderType::ROOM_SET_DRAFT,
    CommonHeaderType::ROOM_GET_DRAFT,
    CommonHeaderType::ROOM_DELETE_DRAFT,
    CommonHeaderType::ATTACHMENT_THUMBNAIL_SET,
    // A missed call's entry in the call history.
    CommonHeaderType::MISSED_CALL,
    // An imported chat database merged into a copy of the main one.
    CommonHeaderType::MERGE_DBS,
};

} // namespace

RequestPace requestPace(CommonHeaderType type) {
    return std::find(slowTypes.begin(), slowTypes.end(), type) != slowTypes.end()
               ? RequestPace::KeepsSlowTurns
               : RequestPace::StartsQuickTurns;
}

} // namespace vantorel
