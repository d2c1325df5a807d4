#pragma once

#include "tavimo/emoji/EmojiTables.h"
#include "tavimo/models/emoji/EmojiBaseModel.h"

#include <QtQml/qqmlregistration.h>

// A run of the emoji catalogue (one category, or the whole catalogue), each emoji shown in
// the skin tone that the user chose. The model reads the tables in place and copies no
// text; it does not own the view it lists, which must outlive it. GUI thread only.
class EmojiModel : public EmojiBaseModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Managed from Cpp")
    Q_PROPERTY(int variant READ variant WRITE setVariant)
public:
    explicit EmojiModel(const EmojiTables* view = &emojiCatalogue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int variant() const { return variant_; }
    // The position in each emoji's own list of forms, taken modulo the list's length; 0 is
    // the base emoji. Every row is announced as changed, also when the value stays.
    void setVariant(int variant);

private:
    const EmojiTables* view_;
    int variant_ = 0;
};
