/*
 * Uses the company's name both as its id and as the name shown.
 */
#include "tavimo/models/Company.h"

Company::Company(const QString& name, QObject* parent) : BaseContact(name, name, parent) {}
