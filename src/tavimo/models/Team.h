#pragma once

#include "tavimo/models/BaseContact.h"

#include <memory>

namespace vantorel {
class Team;
} // namespace vantorel

// The view object of a team; holds the SDK team it shows.
class Team : public BaseContact {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    explicit Team(std::shared_ptr<vantorel::Team> team, QObject* parent = nullptr);
    ~Team() override;

    const std::shared_ptr<vantorel::Team>& team() const { return team_; }

private:
    std::shared_ptr<vantorel::Team> team_;
};
