/*
 * Puts each change of the names between two signals, so a directly connected receiver still finds
 * the old names at the first and the new ones at the second.
 */
#include "tavimo/models/calls/AudioDeviceList.h"

AudioDeviceList::AudioDeviceList(QObject* parent) : QObject(parent) {}

QString AudioDeviceList::first() const {
    return names_.isEmpty() ? QString() : names_.first();
}

void AudioDeviceList::appendItem(const QString& contact) {
    emit preItemAppended();
    names_.append(contact);
    emit postItemAppended();
}

void AudioDeviceList::removeItemAt(int index) {
    if (!contains(index)) {
        return;
    }
    emit preItemRemoved(index);
    names_.removeAt(index);
    emit postItemRemoved();
}

void AudioDeviceList::clear() {
    // Without this return, the model would announce the removal of rows 0 to -1.
    if (names_.isEmpty()) {
        return;
    }
    emit preItemsCleared();
    names_.clear();
    emit postItemsCleared();
}

void AudioDeviceList::move(int from, int to) {
    if (!contains(from) || !contains(to)) {
        return;
    }
    // Equal indexes are announced too; AudioDeviceModel::beginMove filters them out.
    emit preItemsMoved(from, to);
    names_.move(from, to);
    emit postItemsMoved();
}
