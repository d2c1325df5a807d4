/*
 * Holds one person's data and answers what can be done with them: name, logo, capabilities,
 * favourite state. Plain fields are set at construction, from given texts or from a database row
 * that goes through fillFromRow. The logo URL and capabilities are read on first need through
 * readOnce and kept in late_, guarded by a mutex from a pool that all participants share. Database
 * and engine are held weakly, so methods that need them lock them per call and give an empty or
 * false answer once they are gone.
 */
#include "communication-sdk/Participant.h"

#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "messenger/MessengerImpl.h"
#include "misc/FileUtils.h"
#include "misc/SipAddress.h"
#include "misc/log.h"
#include "misc/util.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <tuple>

namespace vantorel {

namespace {

// A late value filled by the first non-empty answer of read. The lock is not held while
// reading, so two threads may both read on first use; the first answer stored wins.
template <typename Values, typename Value, typename Read>
Value readOnce(std::mutex& mutex, std::unique_ptr<Values>& late, Value Values::*member, const Read& read) {
    {
        // Emptiness is the only mark for "not read yet", so an empty answer is not remembered and
        // the next call reads again.
        const std::lock_guard<std::mutex> lock(mutex);
        if (late && !((*late).*member).empty()) {
            return (*late).*member;
        }
    }
    // This must stay outside the lock: the mutex is not recursive and other participants share it,
    // so a read that came back to one of them could block itself.
    Value found = read();
    const std::lock_guard<std::mutex> lock(mutex);
    if (!late) {
        late = std::make_unique<Values>();
    }
    Value& cache = (*late).*member;
    if (cache.empty()) {
        cache = std::move(found);
    }
    // The caller's copy is made before the guard lets go of the mutex, so no reference to the
    // shared value gets out.
    return cache;
}

} // namespace

// No database is given here, so isFavorite answers false and the logo URL stays empty. The other
// two constructors do not set temporary_, which isIdentical compares.
Participant::Participant(std::string sipId, std::string firstName, std::string lastName, ParticipantType type,
                         std::weak_ptr<MessengerImpl> engine)
    : BaseParticipant(std::move(engine), BaseParticipantTypeParticipant, ""), type_(type), temporary_(true),
      texts_({sipId, firstName, lastName, {}, {}, {}, {}, {}}) {}

// The type given here is only a start value; fillFromRow replaces it and the empty id.
Participant::Participant(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                         std::weak_ptr<MessengerImpl> engine)
    : BaseParticipant(std::move(engine), BaseParticipantTypeParticipant, ""), type_(TavimoUser),
      database_(database) {
    fillFromRow(row);
}

Participant::Participant(ParticipantIdType idType, std::string id, const std::shared_ptr<Database>& database,
                         std::weak_ptr<MessengerImpl> engine)
    : BaseParticipant(std::move(engine), BaseParticipantTypeParticipant, ""), type_(TavimoUser),
      database_(database) {
    lookUp(idType, id, *database);
}

Participant::~Participant() = default;

// Throws when nobody is found, so the constructor that calls it leaves no half-filled object. A
// SIP id is first brought into URI form, and that form is the search key; every other idType is
// taken as a user id.
void Participant::lookUp(ParticipantIdType idType, const std::string& id, Database& database) {
    DatabaseResult rows;
    if (idType == SipId) {
        const std::string sipUri = util::getSipUri(id);
        if (sipUri.empty()) {
            VLOG_ERROR("Sip before parser: %s", id.c_str());
            throw std::runtime_error("Invalid sipId");
        }
        rows = database.getUserBySipId(sipUri);
        if (rows.empty()) {
            VLOG_ERROR("Unknown user with sip id: %s", sipUri.c_str());
            throw std::runtime_error("Unknown sipid");
        }
    } else {
        rows = database.getUser(id);
        if (rows.empty()) {
            VLOG_ERROR("Invalid userid: %s", id.c_str());
            throw std::runtime_error("Invalid userid");
        }
    }
    fillFromRow(rows.front());
}

// The order of the texts must match the index constants that text() is called with. Flags differ
// in strictness: a stored 2 counts as false for "registered_vantorel", "fromPhonebook" and "isMe",
// which need exactly 1, but as true for "deleted".
void Participant::fillFromRow(const DatabaseResultRow& row) {
    setId(row.getText("id"));
    const std::array<std::string, kTextCount> texts{
        row.getText("sipid"),   row.getText("firstname"),  row.getText("lastname"), row.getText("title"),
        row.getText("company"), row.getText("department"), row.getText("logoType"), row.getText("logoChecksum")};
    texts_ = PackedTexts<kTextCount>({texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], texts[7]});
    registered_ = row.getInt("registered_vantorel") == 1;
    fromPhonebook_ = row.getInt("fromPhonebook") == 1;
    isMe_ = row.getInt("isMe") == 1;
    deleted_ = row.getInt("deleted") != 0;
    noServerUserId_ = row.getText("server_userid").empty();
    type_ = static_cast<ParticipantType>(static_cast<int32_t>(row.getInt("type")));
}

std::string Participant::getName(NameFormat format) const {
    switch (format) {
    case FirstName:
        return text(kFirstName);
    case LastName:
        return text(kLastName);
    case FirstLast:
        return getFullName(false);
    case LastFirst:
        return getFullName(true);
    }
    return "";
}

// The part that would stand first decides: if it is empty, the other is returned without a
// separator. "Ann" and "Lee" give "Ann Lee" or, with lastNameFirst, "Lee, Ann".
std::string Participant::getFullName(bool lastNameFirst) const {
    const std::string firstName = text(kFirstName);
    const std::string lastName = text(kLastName);
    if (lastNameFirst) {
        return lastName.empty() ? firstName : lastName + ", " + firstName;
    }
    return firstName.empty() ? lastName : firstName + " " + lastName;
}

std::string Participant::getLogoUrl() const {
    return readOnce(cacheMutex(), late_, &LateValues::logoUrl, [this]() -> std::string {
        // With the database gone the answer is "", which readOnce does not keep.
        const std::shared_ptr<Database> database = database_.lock();
        return database ? getFirstRowText(database->getUserLogoUrl(getId()), "logoUrl") : "";
    });
}

Participant::Capabilities Participant::getCapabilities() const {
    return readOnce(cacheMutex(), late_, &LateValues::capabilities, [this] { return readCapabilities(); });
}

Participant::Capabilities Participant::readCapabilities() const {
    // Phones and conference endpoints have no devices of ours; they can only be called.
    if (type_ == SipPhone || type_ == ConferenceEndpoint) {
        return {{VOIP, Any}};
    }
    const std::shared_ptr<Database> database = database_.lock();
    if (!database) {
        return {};
    }
    Capabilities found;
    for (const DatabaseResultRow& row : database->getUserCapabilities(getId())) {
        const std::string flag = row.getText("capability_flag");
        // Only the exact text "ALL" gives All; anything else falls back to the weaker Any.
        const CapabilitySupport support = row.getText("support") == "ALL" ? All : Any;
        // An unknown flag costs only its own row; without the catch it would lose the whole list.
        try {
            found.emplace_back(capabilityFromString(flag), support);
        } catch (const std::runtime_error&) {
            VLOG_WARNING("Unknown capability! '%s'", flag.c_str());
        }
    }
    return found;
}

// A capability held with All satisfies both questions, one held with Any only the question for
// Any. If it is listed twice, the first entry decides.
bool Participant::hasCapability(Capability capability, CapabilitySupport support) const {
    const Capabilities capabilities = getCapabilities();
    const auto held = std::find_if(capabilities.begin(), capabilities.end(),
                                   [capability](const auto& entry) { return entry.first == capability; });
    if (held == capabilities.end()) {
        return false;
    }
    return support != All || held->second == All;
}

bool Participant::hasMessaging() const {
    return hasCapability(MESSAGE, Any);
}

// Calling rests on the stored flags alone, while the other two uses need the MESSAGE capability
// and so may read the database on first use.
bool Participant::isUsableFor(ParticipantUse use) const {
    switch (use) {
    case NewConversation:
        return hasMessaging() && fromPhonebook_;
    case Messaging:
        return hasMessaging();
    case Calling:
        return registered_ && fromPhonebook_;
    }
    return false;
}

bool Participant::isFavorite() const {
    const std::shared_ptr<Database> database = database_.lock();
    return database && database->isFavorite(getId()) != 0;
}

// The notification comes after the write, so a listener that reads the favourites again finds the
// new state. Without a database nothing is written and nobody is notified.
void Participant::setFavorite(bool favorite) {
    const std::shared_ptr<Database> database = database_.lock();
    if (!database) {
        return;
    }
    if (favorite) {
        database->addFavorite(getId());
    } else {
        database->removeFavorite(getId());
    }
    if (const std::shared_ptr<MessengerImpl> engine = getMessengerImpl()) {
        engine->notifyFavoriteListUpdated();
    }
}

namespace {

// The phone book names a logo file by its checksum and image type; only hexadecimal
// checksums and short alphanumeric types make a file name, so that no stored value can
// point outside the logo folder.
bool isSafeLogoName(const std::string& checksum, const std::string& type) {
    constexpr std::size_t kLongestChecksum = 128;
    constexpr std::size_t kLongestType = 8;
    const auto all = [](const std::string& text, int (*allowed)(int)) {
        // The character functions are undefined for negative values, so bytes above 127 must
        // arrive as unsigned char.
        return std::all_of(text.begin(), text.end(), [allowed](unsigned char c) { return allowed(c) != 0; });
    };
    // "a3f9" with "png" passes, "../x" fails on its dots and slash. The tests for empty are needed
    // because all_of is true for an empty text.
    return !checksum.empty() && checksum.size() <= kLongestChecksum && all(checksum, isxdigit) && !type.empty() &&
           type.size() <= kLongestType && all(type, isalnum);
}

} // namespace

std::string Participant::getLogoPath(bool onlyIfPresent) const {
    const std::shared_ptr<MessengerImpl> engine = getMessengerImpl();
    if (!engine) {
        VLOG_WARNING("MessengerImplPtr for participant was not valid");
        return "";
    }
    const std::string logoChecksum = text(kLogoChecksum);
    const std::string logoType = text(kLogoType);
    if (!isSafeLogoName(logoChecksum, logoType)) {
        // An empty checksum just means that there is no logo, so only a checksum that is present
        // but refused is logged.
        if (!logoChecksum.empty()) {
            VLOG_WARNING("Logo of %s refused: checksum or type is not a plain file name", getId().c_str());
        }
        return "";
    }
    std::string path = engine->getLogoDirectory() + "/" + logoChecksum + "." + logoType;
    if (onlyIfPresent && !FileUtils::fileExists(path)) {
        return "";
    }
    return path;
}

bool Participant::hasLogo() const {
    return !getLogoPath(true).empty();
}

// The participant must be owned by a shared_ptr, or shared_from_this throws. Without an engine the
// callback is not called.
std::string Participant::getLogoPathAsync(ResultCallback callback) {
    const std::shared_ptr<MessengerImpl> engine = getMessengerImpl();
    if (!engine) {
        VLOG_WARNING("MessengerImplPtr for participant was not valid");
        return "";
    }
    return engine->getLogoPathAsync(std::static_pointer_cast<Participant>(shared_from_this()), std::move(callback));
}

// Two participants with the same SIP id are equal even if their names differ; operator< uses the
// same key, so sorted containers agree with it. For a comparison of all fields see isIdentical.
bool Participant::operator==(const Participant& other) const {
    return texts_[kSipId] == other.texts_[kSipId];
}

bool Participant::operator<(const Participant& other) const {
    // Bytes compare as unsigned values.
    return texts_[kSipId] < other.texts_[kSipId];
}

std::pair<std::string, Participant::Capabilities> Participant::cachedValues() const {
    const std::lock_guard<std::mutex> lock(cacheMutex());
    if (!late_) {
        return {};
    }
    return {late_->logoUrl, late_->capabilities};
}

std::mutex& Participant::cacheMutex() const {
    // The address picks the lock: 0x1230 shifted by 4 is 291, and 291 modulo 64 is lock 35.
    // Participants 1024 bytes apart share one, so locking two participants at once could deadlock.
    static std::array<std::mutex, 64> locks;
    // Objects lie at least 16 bytes apart.
    return locks[(reinterpret_cast<std::uintptr_t>(this) >> 4) % locks.size()];
}

// Compares what is cached now and loads nothing, so a participant whose capabilities were read
// differs from an equal one that was not asked yet. The other pointer must not be null.
bool Participant::isIdentical(const std::shared_ptr<Participant>& other) const {
    const auto fields = [](const Participant& participant) {
        return std::tie(participant.texts_, participant.registered_, participant.fromPhonebook_, participant.isMe_,
                        participant.noServerUserId_, participant.deleted_, participant.type_, participant.temporary_);
    };
    // Each participant's cache is copied under its own lock, never both locks at once.
    auto [logoUrl, capabilities] = cachedValues();
    auto [otherLogoUrl, otherCapabilities] = other->cachedValues();
    // The sorting makes row order irrelevant and works on copies, so the caches keep their order.
    std::sort(capabilities.begin(), capabilities.end());
    std::sort(otherCapabilities.begin(), otherCapabilities.end());
    return fields(*this) == fields(*other) && logoUrl == otherLogoUrl && capabilities == otherCapabilities;
}

// Id 42 named Ann Lee gives "@<42(Ann Lee)>".
std::string Participant::getMentionText() const {
    return "@<" + getId() + "(" + getFullName(false) + ")>";
}

std::shared_ptr<Color> Participant::getColor() const {
    return util::getColorForId(text(kSipId));
}

// Returns the text around the mentions, always one piece more than there are mentions. "Hi Ann,
// ok" with a mention at 3 of length 3 gives "Hi " and ", ok".
std::vector<std::string> splitMentionText(const TextWithMentions& mentions) {
    const std::string& text = mentions.text;
    // Keeps each offset between the current position and the end of the text, so substr cannot
    // throw and pieces never overlap. In a text of 10, a mention at 8 of length 5 ends at 10
    // instead of 13, and the last piece is empty.
    const auto inText = [&text](std::size_t from, long long offset) {
        return std::clamp<long long>(offset, static_cast<long long>(from), static_cast<long long>(text.size()));
    };
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (const std::shared_ptr<Mention>& mention : mentions.mentions) {
        const auto begin = static_cast<std::size_t>(inText(start, mention->getPosition()));
        pieces.push_back(text.substr(start, begin - start));
        // Counted from the mention's own position, not the clamped one, and widened before adding
        // so that the sum cannot overflow an int.
        start = static_cast<std::size_t>(
            inText(begin, static_cast<long long>(mention->getPosition()) + mention->getLength()));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace vantorel
