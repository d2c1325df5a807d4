// SIP addresses and the conversions between user ids and SIP ids, over any text.
//
// Input: the text, used as a user id and as a SIP address.

#include "FuzzSupport.h"
#include "misc/SipAddress.h"
#include "misc/sipUserIdConversion.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace vantorel;
using fuzz::require;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string sipId = userIdToSipId(text);
    if (!sipId.empty()) {
        // Parameters and headers of the user id are cleaned away, so the SIP id is what
        // stays the same over a round trip.
        require(userIdToSipId(sipIdToUserId(sipId)) == sipId, "a SIP id comes back from its user id");
    }
    const std::string userId = sipIdToUserId(text);
    if (!userId.empty()) {
        const std::string again = userIdToSipId(userId);
        require(!again.empty() && sipIdToUserId(again) == userId,
                "the user id of a SIP id converts both ways");
    }

    util::getSipUri(text);
    util::getSipUsername(text);
    util::getSipDisplayName(text);
    util::getSipDomain(text);
    return 0;
}
