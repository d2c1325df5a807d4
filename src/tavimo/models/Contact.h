#pragma once

#include "tavimo/models/BaseContact.h"

#include <memory>

namespace vantorel {
class Participant;
} // namespace vantorel

// The view object of a person or conference contact; holds the SDK participant it shows.
class Contact : public BaseContact {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    // The participant may be empty: the contact then has an empty id and name.
    explicit Contact(std::shared_ptr<vantorel::Participant> participant, QObject* parent = nullptr);
    ~Contact() override;

    const std::shared_ptr<vantorel::Participant>& participant() const { return participant_; }

private:
    std::shared_ptr<vantorel::Participant> participant_;
};
