#pragma once

#include "tavimo/models/contacts/BaseContact.h"

#include <QColor>
#include <memory>
#include <span>

namespace vantorel {
class Participant;
} // namespace vantorel

// The entry of a person or a conference endpoint: a view of one SDK participant, whose
// values it copies when it takes the participant. A newer participant object arrives
// through updateParticipantPtr, which announces exactly the values that changed.
class Contact : public BaseContact {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString firstName READ firstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString lastName READ lastName NOTIFY lastNameChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY logoUrlChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString company READ company NOTIFY companyChanged)
    Q_PROPERTY(QString department READ department NOTIFY departmentChanged)
    Q_PROPERTY(QString logoChecksum READ logoChecksum NOTIFY logoChecksumChanged)
    Q_PROPERTY(bool isRegistered READ isRegistered NOTIFY isRegisteredChanged)
    Q_PROPERTY(QColor color READ color CONSTANT)
public:
    // The id is the participant's user id. An empty participant shows empty values.
    explicit Contact(std::shared_ptr<vantorel::Participant> participant, QObject* parent = nullptr);
    // Shown under the given id whatever the participant's own id: the contact cache keeps
    // every entry under the id it was asked for, and a participant made in memory for an
    // unknown id has no user id of its own.
    Contact(QString id, std::shared_ptr<vantorel::Participant> participant, QObject* parent = nullptr);
    ~Contact() override;

    // Takes the newer participant; true when a shown value changed. Kind and id stay.
    bool updateParticipantPtr(std::shared_ptr<vantorel::Participant> participant);

    const std::shared_ptr<vantorel::Participant>& participant() const { return participant_; }

    QString firstName() const { return firstName_; }
    QString lastName() const { return lastName_; }
    QString logoUrl() const { return logoUrl_; }
    QString title() const { return title_; }
    QString company() const { return company_; }
    QString department() const { return department_; }
    QString logoChecksum() const { return logoChecksum_; }
    bool isRegistered() const { return isRegistered_; }
    // Asked of the held participant at every read.
    QColor color() const;

signals:
    void firstNameChanged();
    void lastNameChanged();
    void logoUrlChanged();
    void titleChanged();
    void companyChanged();
    void departmentChanged();
    void logoChecksumChanged();
    void isRegisteredChanged();

protected slots:
    // The first code units of the first and the last name.
    void computeInitials() override;

private:
    struct TextStep;
    // Takes each text that differs between the two participants, in the steps' order.
    bool applyTexts(std::span<const TextStep> steps, const vantorel::Participant* before,
                    const vantorel::Participant* after);

    std::shared_ptr<vantorel::Participant> participant_;
    QString firstName_;
    QString lastName_;
    QString title_;
    QString company_;
    QString department_;
    QString logoUrl_;
    QString logoChecksum_;
    bool isRegistered_ = false;
};
