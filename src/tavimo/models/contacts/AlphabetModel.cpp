#include "tavimo/models/contacts/AlphabetModel.h"

#include "tavimo/models/contacts/Contact.h"

#include <algorithm>

AlphabetModel::AlphabetModel(QObject* parent) : QAbstractListModel(parent) {}

void AlphabetModel::setList(BaseList* list) {
    beginResetModel();
    if (list_ != nullptr) {
        list_->disconnect(this);
    }
    letters_.clear();
    list_ = list;
    if (list != nullptr) {
        // Inside the reset the letters are simply taken: row announcements may not nest in it.
        letters_ = wantedLetters();
        connect(list, &BaseList::listUpdated, this, &AlphabetModel::updateLetters);
        connect(list, &QObject::destroyed, this, &AlphabetModel::onListDestroyed);
    }
    endResetModel();
}

void AlphabetModel::onListDestroyed() {
    beginResetModel();
    letters_.clear();
    list_ = nullptr;
    endResetModel();
}

QStringList AlphabetModel::wantedLetters() const {
    QStringList letters;
    for (BaseContact* entry : list_->items()) {
        if (!departmentFilter_.isEmpty()) {
            const auto* contact = qobject_cast<const Contact*>(entry);
            if (contact == nullptr || contact->department() != departmentFilter_) {
                continue;
            }
        }
        // A name without a first character has no letter.
        const QString name = entry->screenName();
        if (!name.isEmpty()) {
            letters.append(QString(name.at(0)).toUpper());
        }
    }
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    return letters;
}

void AlphabetModel::updateLetters() {
    if (list_ == nullptr) {
        return;
    }
    const QStringList wanted = wantedLetters();
    for (int row = int(letters_.size()) - 1; row >= 0; --row) {
        if (!wanted.contains(letters_.at(row))) {
            beginRemoveRows({}, row, row);
            letters_.removeAt(row);
            endRemoveRows();
        }
    }
    for (int row = 0; row < wanted.size(); ++row) {
        if (row >= letters_.size() || letters_.at(row) != wanted.at(row)) {
            beginInsertRows({}, row, row);
            letters_.insert(row, wanted.at(row));
            endInsertRows();
        }
    }
}

int AlphabetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(letters_.size());
}

QVariant AlphabetModel::data(const QModelIndex& index, int role) const {
    // Any role of the program's own answers with the letter (a sort and filter proxy asks for
    // a contact's roles); Qt's roles of looks (size, font, colours) have no value here.
    const bool answered = role == LetterRole || role >= Qt::UserRole;
    if (!answered || !index.isValid() || index.row() >= letters_.size()) {
        return {};
    }
    return letters_.at(index.row());
}

QHash<int, QByteArray> AlphabetModel::roleNames() const {
    return {{LetterRole, "letter"}};
}
