#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

// Takes the place of the system's URL handler in the Quick Test files for the schemes that
// the tests use, so that a link handed to the system is recorded, not opened.
class UrlOpenings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList opened READ opened NOTIFY changed)
public:
    static const QStringList kSchemes;

    UrlOpenings();
    ~UrlOpenings() override;

    QStringList opened() const { return opened_; }
    Q_INVOKABLE void clear();

public slots:
    void open(const QUrl& url);

signals:
    void changed();

private:
    QStringList opened_;
};
