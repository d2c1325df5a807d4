/*
 * Moves both strings into fields without setters, in keeping with their CONSTANT properties.
 */
#include "tavimo/models/BaseContact.h"

#include <utility>

BaseContact::BaseContact(QString id, QString screenName, QObject* parent)
    : QObject(parent), id_(std::move(id)), screenName_(std::move(screenName)) {}
