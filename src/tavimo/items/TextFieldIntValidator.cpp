/*
 * Parses the whole text in the validator's locale and checks the value against the range, both
 * ends included.
 */
#include "tavimo/items/TextFieldIntValidator.h"

#include <QLocale>

TextFieldIntValidator::TextFieldIntValidator(QObject* parent) : QIntValidator(parent) {}

QValidator::State TextFieldIntValidator::validate(QString& text, int& /*position*/) const {
    // Not Invalid, so that a field can be emptied before another number is typed.
    if (text.isEmpty()) {
        return Intermediate;
    }
    bool isNumber = false;
    const int value = locale().toInt(text, &isNumber);
    if (!isNumber || value < bottom() || value > top()) {
        return Invalid;
    }
    return Acceptable;
}
