#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>

// The roles that every emoji list offers to the emoji picker. GUI thread only.
class EmojiBaseModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Of int type: the role of a question that no list serves is logged by name as well.
    enum EmojiRoles : int {
        DisplayRole = Qt::DisplayRole,
        NameRole = Qt::UserRole + 1,
        AllNamesTextRole,
        Group,
        Variations,
        VariationsPreview,
        HasVariations,
    };
    Q_ENUM(EmojiRoles)

    explicit EmojiBaseModel(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

protected:
    // The answer to a role that the list does not serve: logged, and an empty value.
    static QVariant unknownRole(int role);
};
