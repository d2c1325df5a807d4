#pragma once

#include "tavimo/models/search/LiteralSearchProxyModel.h"

#include <QtQml/qqmlregistration.h>

// The emoji of one list whose search key (name, group and subgroup) holds the typed text,
// taken literally and without regard to case. GUI thread only.
class EmojiSearchProxyModel : public LiteralSearchProxyModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit EmojiSearchProxyModel(QObject* parent = nullptr);
};
