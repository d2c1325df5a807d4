#pragma once

#include <QStringList>
#include <QtGlobal>

namespace contactstest {

// The program's Qt log lines while the object lives, as "<level>: <text>" with the levels
// debug, info and warning.
class QtLogLines {
public:
    QtLogLines();
    ~QtLogLines();
    QtLogLines(const QtLogLines&) = delete;
    QtLogLines& operator=(const QtLogLines&) = delete;

    QStringList lines() const;
    // How many lines contain the text.
    qsizetype count(const QString& text) const;

private:
    QtMessageHandler previous_;
};

} // namespace contactstest
