#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Where a mention being typed started and where the cursor is now. GUI thread only.
class SearchTextState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MentionSearchState)
    QML_UNCREATABLE("")
    Q_PROPERTY(int startSymbolPosition READ startSymbolPosition CONSTANT)
    Q_PROPERTY(int endSymbolPosition READ endSymbolPosition WRITE setEndSymbolPosition NOTIFY
                   endSymbolPositionChanged)
public:
    SearchTextState(int position, QObject* parent);

    int startSymbolPosition() const { return start_; }
    int endSymbolPosition() const { return end_; }
    // Announced on every write: the composer follows each cursor move, also onto the same place.
    void setEndSymbolPosition(int position);

signals:
    void endSymbolPositionChanged();

private:
    const int start_;
    int end_;
};
