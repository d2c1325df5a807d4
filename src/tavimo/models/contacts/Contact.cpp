/*
 * Copies the shown values out of an SDK participant and, when a newer one arrives, compares old
 * and new value by value, announcing each difference. Both constructors end in the one that takes
 * an id, which fills the fields. updateParticipantPtr runs tables of text steps through
 * applyTexts, handles the screen name and the registration itself, and swaps the held participant
 * at the end, since the comparisons need the old one.
 */
#include "tavimo/models/contacts/Contact.h"

#include "communication-sdk/Participant.h"
#include "tavimo/models/contacts/ContactType.h"
#include "tavimo/text/DesktopHelpers.h"

#include <string>
#include <utility>

namespace {

// The values are read through these so that an empty participant reads as empty values.
template <auto Getter> std::string read(const vantorel::Participant* participant) {
    // Each instantiation is a plain function, so its address fits TextStep::read.
    return participant ? (participant->*Getter)() : std::string();
}

std::string fullName(const vantorel::Participant* participant) {
    // getFullName takes an argument and so cannot go through the template above.
    return participant ? participant->getFullName(false) : std::string();
}

bool registered(const vantorel::Participant* participant) {
    return participant && participant->isRegistered();
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

int kindOf(const vantorel::Participant* participant) {
    return participant && participant->getType() == vantorel::ConferenceEndpoint ? enums::CONFERENCE_TYPE
                                                                                 : enums::CONTACT_TYPE;
}

} // namespace

// One shown text: how it is read from a participant, where it is kept, what announces it.
struct Contact::TextStep {
    std::string (*read)(const vantorel::Participant*);
    QString Contact::*field;
    void (Contact::*changed)();
};

Contact::Contact(std::shared_ptr<vantorel::Participant> participant, QObject* parent)
    : Contact(text(read<&vantorel::Participant::getId>(participant.get())), std::move(participant), parent) {}

Contact::Contact(QString id, std::shared_ptr<vantorel::Participant> participant, QObject* parent)
    : BaseContact(kindOf(participant.get()), std::move(id), text(fullName(participant.get())), parent),
      participant_(std::move(participant)) {
    // Read through participant_, because the parameter has been moved from; the base class,
    // initialised earlier, could still use it.
    const vantorel::Participant* held = participant_.get();
    firstName_ = text(read<&vantorel::Participant::getFirstName>(held));
    lastName_ = text(read<&vantorel::Participant::getLastName>(held));
    title_ = text(read<&vantorel::Participant::getTitle>(held));
    company_ = text(read<&vantorel::Participant::getCompany>(held));
    department_ = text(read<&vantorel::Participant::getDepartment>(held));
    logoUrl_ = text(read<&vantorel::Participant::getLogoUrl>(held));
    logoChecksum_ = text(read<&vantorel::Participant::getLogoChecksum>(held));
    isRegistered_ = registered(held);
    // By now the names are filled and a virtual call reaches this class's computeInitials; neither
    // holds while the base constructor runs.
    emit screenNameChanged();
}

Contact::~Contact() = default;

QColor Contact::color() const {
    return desktophelpers::toQColor(participant_ ? participant_->getColor() : nullptr);
}

void Contact::computeInitials() {
    // Ann Lee gives AL; an empty last name leaves just A.
    setInitials(firstName_.left(1) + lastName_.left(1));
}

bool Contact::applyTexts(std::span<const TextStep> steps, const vantorel::Participant* before,
                         const vantorel::Participant* after) {
    bool changed = false;
    for (const TextStep& step : steps) {
        const std::string value = step.read(after);
        // Old and new are both read from the participants, not from the field; a null one reads as
        // empty, so going from the title Dr to no participant empties title_ and announces it.
        if (value != step.read(before)) {
            // Stored before the signal, so that a slot reading the property gets the new text.
            this->*step.field = text(value);
            (this->*step.changed)();
            changed = true;
        }
    }
    return changed;
}

bool Contact::updateParticipantPtr(std::shared_ptr<vantorel::Participant> participant) {
    // The names come before the screen name, so that its initials are made from the new
    // names; the screen name compares the SDK's full names, not the shown texts.
    static const TextStep namesAndWork[] = {
        {&read<&vantorel::Participant::getLogoUrl>, &Contact::logoUrl_, &Contact::logoUrlChanged},
        {&read<&vantorel::Participant::getTitle>, &Contact::title_, &Contact::titleChanged},
        {&read<&vantorel::Participant::getCompany>, &Contact::company_, &Contact::companyChanged},
        {&read<&vantorel::Participant::getDepartment>, &Contact::department_, &Contact::departmentChanged},
        {&read<&vantorel::Participant::getFirstName>, &Contact::firstName_, &Contact::firstNameChanged},
        {&read<&vantorel::Participant::getLastName>, &Contact::lastName_, &Contact::lastNameChanged},
    };
    // A table of its own, so that the checksum follows the screen name; a slot on
    // logoChecksumChanged already finds the new logo URL.
    static const TextStep checksum[] = {
        {&read<&vantorel::Participant::getLogoChecksum>, &Contact::logoChecksum_,
         &Contact::logoChecksumChanged},
    };
    const vantorel::Participant* before = participant_.get();
    const vantorel::Participant* after = participant.get();
    bool changed = applyTexts(namesAndWork, before, after);
    if (const std::string name = fullName(after); name != fullName(before)) {
        setScreenName(text(name));
        changed = true;
    }
    // applyTexts stands left of the || so that it runs even when something changed before; the
    // other way round the checksum would then be skipped.
    changed = applyTexts(checksum, before, after) || changed;
    if (registered(after) != registered(before)) {
        isRegistered_ = registered(after);
        emit isRegisteredChanged();
        changed = true;
    }
    // Replaced last: slots run by the signals above still read the old participant's colour.
    participant_ = std::move(participant);
    return changed;
}
