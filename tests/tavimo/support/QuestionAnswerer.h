#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Answers each modal question box that opens while it lives with the given button, as a user
// would, and keeps what the last one asked.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { answerIfAsked(); });
        poll_.start(10);
    }
    QuestionAnswerer(const QuestionAnswerer&) = delete;
    QuestionAnswerer& operator=(const QuestionAnswerer&) = delete;

    int asked = 0;
    QString text;
    QString informativeText;

private:
    void answerIfAsked() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->button(answer_) == nullptr) {
            return;
        }
        ++asked;
        text = box->text();
        informativeText = box->informativeText();
        box->button(answer_)->click();
    }

    QMessageBox::StandardButton answer_;
    QTimer poll_;
};
