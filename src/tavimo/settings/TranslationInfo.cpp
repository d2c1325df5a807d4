/*
 * Takes both strings by value and moves them into the constant members.
 */
#include "tavimo/settings/TranslationInfo.h"

#include <utility>

TranslationInfo::TranslationInfo(QString presentationName, QString value, QObject* parent)
    : QObject(parent), presentationName_(std::move(presentationName)), value_(std::move(value)) {}
