/*
 * Presents the favourites and the catalogue's groups as the rows of one list, and carries the
 * usage history and the skin tone between memory and the SDK's value store. A use enters the
 * favourites at once and triggers the rate limiter, whose signal leads to a store. A store that
 * fails after the state was loaded stays pending; the next opening of the database writes it
 * before loading, as loading first would replace the newer state in memory.
 */
#include "tavimo/models/emoji/EmojiProvider.h"

#include "communication-sdk/Messenger.h"

#include <QDebug>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <numeric>
#include <string>

namespace {

constexpr std::int64_t kStoreIntervalNanoseconds = 10'000'000'000;

const std::string kSection = "desktop/emoji";
const std::string kHistoryKey = "emojiHistory";
const std::string kVariantKey = "emojiVariant";

// The lengths of the catalogue's group runs, in catalogue order, ending with 0.
constexpr std::array<qint64, 10> kGroupSizes = {166, 345, 152, 133, 218, 85, 261, 223, 269, 0};
// The runs are laid end to end over the tables, so a total other than emojiCount would leave rows
// out or reach past the end; the build stops instead.
static_assert(std::accumulate(kGroupSizes.begin(), kGroupSizes.end(), qint64{0}) == emojiCount);

// The catalogue's view of the run of rows that starts at the row.
EmojiTables runOf(qint64 first, qint64 count) {
    // Copies the view's pointers, not the tables; each is then moved on to the run's first row.
    EmojiTables view = emojiCatalogue;
    view.count = count;
    view.names += first;
    view.groups += first;
    view.searchKeys += first;
    view.variations += first;
    view.sortedToRow = nullptr;
    return view;
}

qint64 microsecondsSince(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1000;
}

} // namespace

EmojiProvider::EmojiProvider(vantorel::Messenger& messenger, RateLimiter::ClockReading now)
    : messenger_(messenger), storeLimiter_(kStoreIntervalNanoseconds, now, this),
      favourites_(std::make_unique<FavouriteEmojiModel>()) {
    qint64 first = 0;
    for (const qint64 size : kGroupSizes) {
        if (size == 0) {
            break;
        }
        // The group text of a run's first row names the category: the first run covers rows 0 to
        // 165, the second starts at 166. Each entry is allocated on its own because its model
        // points at the view beside it, and that address must hold while the vector grows.
        categories_.push_back(
            std::make_unique<CategoryEntry>(emojiCatalogue.groups[first], runOf(first, size)));
        first += size;
    }
    connect(&storeLimiter_, &RateLimiter::Triggered, this, &EmojiProvider::onStoreTriggered);
}

EmojiProvider::~EmojiProvider() = default;

int EmojiProvider::rowCount(const QModelIndex&) const {
    // One more than the groups, for the favourites: nine groups make 10 rows.
    return static_cast<int>(categories_.size()) + 1;
}

QVariant EmojiProvider::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (row == 0) {
        switch (role) {
        case Category:
            return tr("Favourites");
        case CategoryModel:
            return QVariant::fromValue(favourites_.get());
        default:
            return {};
        }
    }
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    // The favourites take row 0, so row 1 is categories_[0].
    CategoryEntry& category = *categories_[static_cast<std::size_t>(row - 1)];
    switch (role) {
    case Category:
        return category.name;
    case CategoryModel:
        return QVariant::fromValue(&category.model);
    default:
        return {};
    }
}

QHash<int, QByteArray> EmojiProvider::roleNames() const {
    return {{Category, "category"}, {CategoryModel, "categoryModel"}};
}

void EmojiProvider::setVariant(int variant) {
    variant_ = variant;
    for (const auto& category : categories_) {
        category->model.setVariant(variant);
    }
}

void EmojiProvider::IncrementUsage(const QString& emoji) {
    // Counted before the trigger, so that a store set off at once would already include this use.
    favourites_->IncrementUsage(emoji);
    storeLimiter_.Trigger();
}

void EmojiProvider::onDbOpen() {
    if (storePending_) {
        store();
    }
    load();
}

void EmojiProvider::onStoreTriggered() {
    store();
}

void EmojiProvider::onMessengerStopping() {
    storeLimiter_.Flush();
}

void EmojiProvider::load() {
    QElapsedTimer timer;
    timer.start();
    qDebug() << "Starting load of emoji";
    std::uint64_t storedVariant = 0;
    std::string history;
    // Both values are read before either is applied: if one read throws, the skin tone and the
    // favourites stay as they were.
    try {
        storedVariant = messenger_.getValue(kSection, kVariantKey, std::uint64_t{0});
        history = messenger_.getValue(kSection, kHistoryKey, std::string());
    } catch (const std::exception& error) {
        qWarning() << "Loading the emoji state failed:" << error.what();
        return;
    }
    // The low 32 bits, as stored; a negative index is no skin tone.
    setVariant(std::max(0, static_cast<int>(static_cast<std::uint32_t>(storedVariant))));
    // Set before the history is examined, so an empty or unreadable history counts as loaded too
    // and a store refused later stays pending.
    loaded_ = true;
    qDebug().nospace() << "Loaded emoji in " << microsecondsSince(timer) << "us";
    if (history.empty()) {
        qDebug() << "No emoji history was present";
        return;
    }
    const bool read = favourites_->loadState(QByteArray::fromStdString(history));
    qDebug().nospace() << (read ? "Successfully" : "Unsuccessfully") << " loaded emoji in "
                       << microsecondsSince(timer) << "us";
}

void EmojiProvider::store() {
    QElapsedTimer timer;
    timer.start();
    qDebug() << "Emoji history store triggered";
    const QByteArray state = favourites_->saveState();
    qDebug().nospace() << "Generated state in " << microsecondsSince(timer) << "us";
    try {
        messenger_.setValue(kSection, kHistoryKey, state.toStdString());
        // Sign-extended to 64 bits: -1 is stored with all bits set, and load reads its low 32 bits
        // as -1 again and raises that to 0.
        messenger_.setValue(kSection, kVariantKey,
                            static_cast<std::uint64_t>(static_cast<std::int64_t>(variant_)));
    } catch (const std::exception& error) {
        // The database is closed (deep sleep): the next store or the next opening writes it.
        // Before the first load there is nothing of the store's to keep.
        qWarning() << "Storing the emoji state failed:" << error.what();
        // Stays false before the first load, so that onDbOpen reads the stored state rather than
        // writing over it.
        storePending_ = loaded_;
        return;
    }
    storePending_ = false;
    qInfo().nospace() << "Finished store of emoji state in " << microsecondsSince(timer) << "us";
}
