#pragma once

#include "tavimo/models/emoji/EmojiBaseModel.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <optional>
#include <vector>

// The emoji the user used most: a history of the last `memory` uses, the number of times
// each text occurs in it, and the `shown` most used texts as rows, most used first. A use
// updates the rows in place with row-level notifications; a load or a trim ranks them
// afresh from the history. Only the history is stored (saveState/loadState); the counts
// and rows are derived from it. GUI thread only.
class FavouriteEmojiModel : public EmojiBaseModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int memory READ memory WRITE setMemory NOTIFY memoryChanged)
    Q_PROPERTY(int shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    explicit FavouriteEmojiModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Records one use of the exact text (with its skin tone).
    Q_INVOKABLE void IncrementUsage(const QString& emoji);

    int memory() const { return memory_; }
    // At least 1: a use must be able to drop the oldest one. Trimming the history ranks the
    // rows afresh inside one model reset.
    void setMemory(int memory);
    int shown() const { return shown_; }
    // At least 1: a use compares against the last row.
    void setShown(int shown);

    // The byte 0x01, then each use from oldest to newest in UTF-8 followed by a line feed.
    QByteArray saveState() const;
    // Replaces the history by a stored one and ranks the rows afresh; false (and an empty
    // history) when the value does not begin, after white space, with the byte 0x01.
    bool loadState(const QByteArray& value);

signals:
    void memoryChanged();
    void shownChanged();

private:
    struct Row {
        QString text;
        int count = 0;
    };
    // Rows first to end - 1 hold the count; end is where one more row with it goes.
    struct Range {
        int first;
        int end;
    };

    int rows() const { return static_cast<int>(favourites_.size()); }
    // None when the place for the count lies past the end of a full list.
    std::optional<Range> rangeFor(int count) const;
    // The count a text must pass to get a row.
    int threshold() const;
    std::optional<int> rowOf(const QString& text) const;
    void forgetOldestUse(const QString& text);
    void countUse(const QString& text);
    void moveRow(int from, int to);
    void removeRow(int row);
    void rebuild();
    // The `wanted` highest ranked texts that have no row yet: highest count first, and
    // within a count the text last used longest ago first.
    std::vector<Row> topRanks(int wanted, const QSet<QString>& listed) const;
    QStringList lastUsedFirst(QSet<QString> texts) const;

    int memory_ = 1000;
    int shown_ = 18;
    std::deque<QString> history_;
    QHash<QString, int> counts_;
    std::vector<Row> favourites_;
};
