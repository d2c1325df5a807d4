/*
 * Serves rows straight from the table view it was given and picks the form to show from each
 * emoji's own list by the chosen variant.
 */
#include "tavimo/models/emoji/EmojiModel.h"

EmojiModel::EmojiModel(const EmojiTables* view, QObject* parent) : EmojiBaseModel(parent), view_(view) {}

int EmojiModel::rowCount(const QModelIndex&) const {
    return static_cast<int>(view_->count);
}

QVariant EmojiModel::data(const QModelIndex& index, int role) const {
    const qint64 row = index.row();
    if (row < 0 || row >= view_->count) {
        return {};
    }
    const QStringList& forms = view_->variations[row];
    // At least one form per emoji is required: the modulo, front and back below rely on it.
    const qsizetype n = forms.size();
    // A negative choice shows the base emoji, as no choice does.
    const bool toned = variant_ > 0;
    switch (role) {
    case DisplayRole:
        // With 6 forms, variant 8 shows form 2; an emoji with one form shows it for every variant.
        return toned ? forms[variant_ % n] : forms.front();
    case AllNamesTextRole:
        return view_->searchKeys[row];
    case Group:
        return view_->groups[row];
    case Variations:
        return forms;
    case VariationsPreview:
        // The alternative to what display shows.
        return toned ? forms.front() : forms.back();
    case HasVariations:
        return n > 1;
    default:
        return unknownRole(role);
    }
}

void EmojiModel::setVariant(int variant) {
    variant_ = variant;
    if (rowCount() > 0) {
        // The empty role list tells views that any role may have changed.
        emit dataChanged(index(0), index(rowCount() - 1), {});
    }
}
