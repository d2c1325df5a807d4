/*
 * Keeps a list of page objects and tells views and QML about each change to it. Every change
 * brackets the edit of pages_ with the matching begin and end calls of the base class and sends
 * the signals in between, when pages_ already has its new contents. A page is adopted on its way
 * in and released after the end call on its way out.
 */
#include "tavimo/navigation/StackModel.h"

#include <utility>

StackModel::StackModel(QObject* parent) : QAbstractListModel(parent) {}

int StackModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : length();
}

QVariant StackModel::data(const QModelIndex& index, int role) const {
    // This also checks the row against the length, so at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    QObject* page = pages_.at(index.row());
    // The other roles have types of their own that views rely on (text, sizes, colours);
    // the display text is the page's caption.
    switch (role) {
    case DataRole:
        return QVariant::fromValue(page);
    case Qt::DisplayRole:
        return page != nullptr ? page->property("friendlyName") : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> StackModel::roleNames() const {
    return {{DataRole, "data"}};
}

QObject* StackModel::peek() const {
    return pages_.isEmpty() ? nullptr : pages_.last();
}

QObject* StackModel::at(int index) const {
    return index >= 0 && index < length() ? pages_.at(index) : nullptr;
}

void StackModel::adopt(QObject* page) {
    if (page != nullptr && page->parent() == nullptr) {
        page->setParent(this);
    }
}

void StackModel::release(QObject* page) {
    if (page != nullptr && page->parent() == this) {
        delete page;
    }
}

void StackModel::push(QObject* newObject) {
    if (newObject == nullptr) {
        return;
    }
    adopt(newObject);
    beginInsertRows(QModelIndex(), length(), length());
    pages_.append(newObject);
    emit Pushed(newObject);
    emit TopChanged(newObject);
    emit LengthChanged();
    endInsertRows();
}

void StackModel::pop() {
    if (pages_.isEmpty()) {
        return;
    }
    beginRemoveRows(QModelIndex(), length() - 1, length() - 1);
    QObject* removed = pages_.takeLast();
    emit Popped();
    emit TopChanged(peek());
    emit LengthChanged();
    endRemoveRows();
    // Released last, so that receivers of the signals above still find a live page.
    release(removed);
}

void StackModel::replace(const QList<QObject*>& newContents) {
    const int oldLength = length();
    beginResetModel();
    const QList<QObject*> oldPages = std::exchange(pages_, newContents);
    for (QObject* page : pages_) {
        adopt(page);
    }
    emit Reset(pages_);
    emit TopChanged(peek());
    if (length() != oldLength) {
        emit LengthChanged();
    }
    endResetModel();
    for (QObject* page : oldPages) {
        // A page in both lists stays alive: replacing [A, B] by [A, C] releases B alone and, as
        // the length stays 2, sends no LengthChanged.
        if (!pages_.contains(page)) {
            release(page);
        }
    }
}
