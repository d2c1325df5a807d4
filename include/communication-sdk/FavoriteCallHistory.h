#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class Database;
class FavoriteCallHistoryEntry;
class MessengerImpl;

// The people the own user has most call streams with, most first, loaded page by page. Grows
// only; a page starts after the last person read. Used from one thread at a time.
class FavoriteCallHistory {
public:
    FavoriteCallHistory(const std::shared_ptr<Database>& database, const std::shared_ptr<MessengerImpl>& engine);

    // Appends the next page of at most count people. People the engine cannot give (and all
    // of them once the engine is gone) are skipped; the engine's errors reach the caller.
    void loadMore(int count);

    const std::vector<std::shared_ptr<FavoriteCallHistoryEntry>>& getEntries() const { return entries_; }

private:
    std::weak_ptr<Database> database_;
    std::vector<std::shared_ptr<FavoriteCallHistoryEntry>> entries_;
    // The count and user id of the last person read (also one skipped), after which the next
    // page starts.
    std::optional<std::pair<std::int64_t, std::string>> lastRead_;
    std::weak_ptr<MessengerImpl> engine_;
};

} // namespace vantorel
