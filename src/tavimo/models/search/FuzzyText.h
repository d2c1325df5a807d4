#pragma once

// The SDK's fuzzy matcher over one Qt text: its index (built once, never changed) and the
// text, from whose graphemes a match is rendered as rich text.

#include "handlers/directory/FuzzyData.h"
#include "handlers/directory/FuzzyMatch.h"
#include "handlers/directory/FuzzyQuery.h"
#include "tavimo/models/search/QStringAdapter.h"

#include <QString>
#include <memory>
#include <optional>

class FuzzyText {
public:
    using Data = vantorel::FuzzyData<QString, 1, QStringAdapter>;
    using Query = vantorel::FuzzyQuery<QString, 1, QStringAdapter>;
    using Store = Data::Store;

    // The text's index goes to the shared store, which many texts may use.
    FuzzyText(const QString& text, std::shared_ptr<Store> store);
    explicit FuzzyText(const QString& text) : FuzzyText(text, std::make_shared<Store>()) {}

    // A query that holds no character that lower-casing changes ignores case; any other
    // is matched exactly.
    static Query query(const QString& text);
    // The number of graphemes of a query.
    static qsizetype length(const Query& query);

    // The cheapest match of the query, or none. A search that runs out of its budget
    // before it has placed the whole query is no match.
    std::optional<vantorel::FuzzyMatch> match(const Query& query) const;
    // The text as rich text, every grapheme escaped and each run of matched ones marked.
    QString highlight(const vantorel::FuzzyMatch& match) const;

private:
    // Split into graphemes only for a highlight: most texts a search indexes are never shown.
    QString text_;
    Data data_;
};
