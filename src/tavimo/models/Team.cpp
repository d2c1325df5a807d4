/*
 * Fills BaseContact with the team's id and name, read once at construction; an empty pointer gives
 * empty strings.
 */
#include "tavimo/models/Team.h"

#include "communication-sdk/Team.h"

#include <utility>

namespace {

QString idOf(const vantorel::Team* team) {
    return team ? QString::fromStdString(team->getId()) : QString();
}

QString nameOf(const vantorel::Team* team) {
    return team ? QString::fromStdString(team->getName(vantorel::FirstLast)) : QString();
}

} // namespace

// The base comes first and reads the pointer before team_ takes it over.
Team::Team(std::shared_ptr<vantorel::Team> team, QObject* parent)
    : BaseContact(idOf(team.get()), nameOf(team.get()), parent), team_(std::move(team)) {}

Team::~Team() = default;
