#pragma once

#include "communication-sdk/BaseParticipant.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/CapabilitySupport.h"
#include "communication-sdk/Color.h"
#include "communication-sdk/CommonHeader.h"
#include "communication-sdk/PackedTexts.h"
#include "communication-sdk/ParticipantIdType.h"
#include "communication-sdk/ParticipantType.h"
#include "communication-sdk/ParticipantUse.h"
#include "communication-sdk/TextWithMentions.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class Database;
class DatabaseResultRow;

// A person the SDK knows: a phone book user, the own user, a SIP phone or a conference
// endpoint. A snapshot of the person's users row when it was made; a newer state needs a
// new object. Only the logo URL and the capabilities are read later, once, on first use.
// Shared read-only between threads; the two caches are filled under a mutex of their own.
class Participant : public BaseParticipant {
public:
    using Capabilities = std::vector<std::pair<Capability, CapabilitySupport>>;

    // A person that is not stored (yet): no id, deleted, without server user id.
    Participant(std::string sipId, std::string firstName, std::string lastName, ParticipantType type,
                std::weak_ptr<MessengerImpl> engine);
    // From a row of the person queries (Database::getUser and its kin).
    Participant(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                std::weak_ptr<MessengerImpl> engine);
    // Looks the person up in the given (non-null) database by user id or SIP id, either
    // without regard to case. Throws std::runtime_error "Invalid sipId" for a SIP id that is
    // no SIP address, "Unknown sipid" or "Invalid userid" for a person that is not stored.
    Participant(ParticipantIdType idType, std::string id, const std::shared_ptr<Database>& database,
                std::weak_ptr<MessengerImpl> engine);
    ~Participant() override;

    std::string getName(NameFormat format) const override;
    // "First Last", or with lastNameFirst "Last, First"; an empty leading part drops its
    // separator, an empty trailing part keeps it.
    std::string getFullName(bool lastNameFirst) const;

    std::string getSipId() const { return text(kSipId); }
    std::string getFirstName() const { return text(kFirstName); }
    std::string getLastName() const { return text(kLastName); }
    std::string getTitle() const { return text(kTitle); }
    std::string getCompany() const { return text(kCompany); }
    std::string getDepartment() const { return text(kDepartment); }
    std::string getLogoType() const { return text(kLogoType); }
    std::string getLogoChecksum() const { return text(kLogoChecksum); }
    ParticipantType getType() const { return type_; }
    bool isRegistered() const { return registered_; }
    bool isFromPhonebook() const { return fromPhonebook_; }
    bool isMe() const { return isMe_; }
    bool isDeleted() const { return deleted_; }
    bool hasNoServerUserId() const { return noServerUserId_; }
    bool isTemporary() const { return temporary_; }

    // Read from the database until an answer is not empty, then kept.
    std::string getLogoUrl() const;
    Capabilities getCapabilities() const;

    // With All, only a capability that every device of the person holds counts.
    bool hasCapability(Capability capability, CapabilitySupport support) const;
    bool hasMessaging() const;
    bool isUsableFor(ParticipantUse use) const;
    // Asked of the database at each call; false once the database is gone.
    bool isFavorite() const;
    // Stores or drops the favourite mark and tells the application through the engine; does
    // nothing once the database is gone.
    void setFavorite(bool favorite);

    // The logo file in the engine's logo folder, named by checksum and type; empty without a
    // checksum, without an engine, or with onlyIfPresent when the file is not there.
    std::string getLogoPath(bool onlyIfPresent) const;
    bool hasLogo() const;
    // Asks the engine for the logo file (downloaded when missing); returns the request id,
    // or empty without an engine. The answer reaches the callback.
    std::string getLogoPathAsync(ResultCallback callback);

    // By SIP id, byte-wise.
    bool operator==(const Participant& other) const;
    bool operator<(const Participant& other) const;
    // Whether the person's data differs: every field but the id and the pointers, with the
    // caches as they stand and the capabilities in sorted order.
    bool isIdentical(const std::shared_ptr<Participant>& other) const;

    // "@<" user id "(" first name, blank, last name ")>", as the mentions parser reads it.
    std::string getMentionText() const;
    std::shared_ptr<Color> getColor() const;

private:
    // The person's texts, in the order they are packed.
    enum TextIndex : std::size_t {
        kSipId,
        kFirstName,
        kLastName,
        kTitle,
        kCompany,
        kDepartment,
        kLogoType,
        kLogoChecksum,
        kTextCount
    };
    // What is read on first use. Made only then: most participants (a whole phone book is
    // cached) never need it.
    struct LateValues {
        std::string logoUrl;
        Capabilities capabilities;
    };

    void fillFromRow(const DatabaseResultRow& row);
    void lookUp(ParticipantIdType idType, const std::string& id, Database& database);
    Capabilities readCapabilities() const;
    std::pair<std::string, Capabilities> cachedValues() const;
    std::string text(TextIndex index) const { return std::string(texts_[index]); }
    // Guards late_ only; never held during a database call, so that a thread inside a
    // database transaction cannot wait for one that waits for the database. One of a few
    // locks shared by all participants, as a lock of each one's own would be a good part of
    // a cached phone book's memory; no two are ever held at once.
    std::mutex& cacheMutex() const;

    // The small members first, in the padding behind the base's last member.
    ParticipantType type_;
    bool registered_ = false;
    bool fromPhonebook_ = false;
    bool isMe_ = false;
    bool noServerUserId_ = true;
    bool deleted_ = true;
    bool temporary_ = false;
    PackedTexts<kTextCount> texts_;
    mutable std::unique_ptr<LateValues> late_;
    std::weak_ptr<Database> database_;
};

// The pieces of the text between its mentions, in order: one more than there are mentions,
// empty where a mention starts or ends the text or two mentions touch. Mentions are taken in
// text order; a position outside the text, or behind the end of the mention before, is moved
// into range, so that the pieces never overlap and never leave the text.
std::vector<std::string> splitMentionText(const TextWithMentions& mentions);

} // namespace vantorel
