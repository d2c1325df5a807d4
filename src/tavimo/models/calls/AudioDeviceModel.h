#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AudioDeviceList;

// One row per name of an audio device list, for the audio settings' drop-down lists. The model
// never owns its list.
class AudioDeviceModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AudioDeviceList* list READ list WRITE setList NOTIFY AudioDeviceListUpdated)
public:
    enum RoleNames { NameRole = Qt::UserRole + 1 };
    Q_ENUM(RoleNames)

    explicit AudioDeviceModel(QObject* parent = nullptr);

    AudioDeviceList* list() const { return list_; }
    // Null leaves the model empty.
    void setList(AudioDeviceList* list);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The name, for the display role as for the name role.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE QVariant getText(int index) const;

signals:
    void AudioDeviceListUpdated();

private:
    void relay();
    void beginMove(int from, int to);
    void endMove();

    AudioDeviceList* list_ = nullptr;
    // Whether a move of the list was announced as a row move.
    bool moving_ = false;
};
