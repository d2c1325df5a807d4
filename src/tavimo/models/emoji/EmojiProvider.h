#pragma once

#include "tavimo/emoji/EmojiTables.h"
#include "tavimo/models/RateLimiter.h"
#include "tavimo/models/emoji/EmojiModel.h"
#include "tavimo/models/emoji/FavouriteEmojiModel.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

namespace vantorel {
class Messenger;
}

// The categories of the emoji picker: row 0 the user's favourites, then one row per group
// of the catalogue, each with the list model of its emoji. It holds the skin-tone choice
// for every group, records each use, and keeps the usage history and the skin tone in the
// SDK's value store ("desktop/emoji"): loaded when the main database opens, stored at
// most once every 10 seconds after a use. GUI thread only; the value store is called
// synchronously on it.
class EmojiProvider : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Managed from Cpp")
    Q_PROPERTY(int variant READ variant WRITE setVariant)
public:
    enum EmojiProviderRoles {
        Category = Qt::DisplayRole,
        CategoryModel = Qt::UserRole + 1,
    };
    Q_ENUM(EmojiProviderRoles)

    // The messenger must outlive the provider; the clock paces the stores (tests move it).
    explicit EmojiProvider(vantorel::Messenger& messenger,
                           RateLimiter::ClockReading now = &RateLimiter::Clock::now);
    ~EmojiProvider() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int variant() const { return variant_; }
    // Passed to every group's list; the favourites keep the exact texts used. Stores nothing.
    void setVariant(int variant);

    // Records the use of the exact text (with its skin tone) and asks for a store.
    Q_INVOKABLE void IncrementUsage(const QString& emoji);

public slots:
    // Loads the skin tone and the history; first stores what a refused store left.
    void onDbOpen();
    void onStoreTriggered();
    // Stores at once what the pacing still holds back: a use just before the program quits
    // is not lost.
    void onMessengerStopping();

private:
    struct CategoryEntry {
        CategoryEntry(const QString& categoryName, const EmojiTables& categoryView)
            : name(categoryName), view(categoryView) {}
        QString name;
        EmojiTables view;
        EmojiModel model{&view};
    };

    void load();
    void store();

    vantorel::Messenger& messenger_;
    RateLimiter storeLimiter_;
    std::unique_ptr<FavouriteEmojiModel> favourites_;
    std::vector<std::unique_ptr<CategoryEntry>> categories_;
    int variant_ = 0;
    // The state came from the store once: only then may a store replace what it holds.
    bool loaded_ = false;
    // A store that the closed database refused, owed at its next opening.
    bool storePending_ = false;
};
