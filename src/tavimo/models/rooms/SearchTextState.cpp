/*
 * Keeps a fixed start and an end that begins there and then moves.
 */
#include "tavimo/models/rooms/SearchTextState.h"

SearchTextState::SearchTextState(int position, QObject* parent) : QObject(parent), start_(position), end_(position) {}

void SearchTextState::setEndSymbolPosition(int position) {
    end_ = position;
    emit endSymbolPositionChanged();
}
