#pragma once

#include "tavimo/models/messages/MessageRoomView.h"

#include <QObject>
#include <memory>
#include <utility>

// The parent of the message views that an export makes on its own thread: message views find
// their SDK room through their parent, and the room view itself belongs to the GUI thread.
class ExportRoomView : public QObject, public MessageRoomView {
public:
    ExportRoomView(std::shared_ptr<vantorel::Room> room, bool canDelete)
        : room_(std::move(room)), canDelete_(canDelete) {}

    std::shared_ptr<vantorel::Room> getRoomPtr() const override { return room_; }
    bool canDeleteMessages() const override { return canDelete_; }

private:
    std::shared_ptr<vantorel::Room> room_;
    bool canDelete_;
};
