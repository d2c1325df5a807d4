/*
 * Copies the id and subject of the SDK room at construction.
 */
#include "tavimo/models/Room.h"

#include "communication-sdk/Room.h"

#include <utility>

// Members are initialised in declaration order, so room_ must stay declared before roomId_ and
// subject_, which read through it.
Room::Room(std::shared_ptr<vantorel::Room> room, QObject* parent)
    : QObject(parent), room_(std::move(room)), roomId_(QString::fromStdString(room_->getRoomId())),
      subject_(QString::fromStdString(room_->getSubject(false))) {}

Room::~Room() = default;
