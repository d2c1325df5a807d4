#pragma once

#include <QIntValidator>
#include <QtQml/qqmlregistration.h>

// An integer validator for text fields that accepts only complete numbers within its range:
// unlike QIntValidator it never reports a partial number as intermediate.
class TextFieldIntValidator : public QIntValidator {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit TextFieldIntValidator(QObject* parent = nullptr);

    State validate(QString& text, int& position) const override;
};
