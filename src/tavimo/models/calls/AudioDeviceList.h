#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The names of the audio devices of one direction, for the settings page's combo boxes.
class AudioDeviceList : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum RoleNames { NameRole = Qt::DisplayRole };

    explicit AudioDeviceList(QObject* parent = nullptr);

    void appendItem(const QString& name);
    QStringList names() const { return names_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringList names_;
};
