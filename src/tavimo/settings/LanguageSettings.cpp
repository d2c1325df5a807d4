/*
 * Lists the translation files found in the resources and switches the application between them.
 * The constructor and setSelectedValue both end in apply, which loads, installs, retranslates,
 * stores the path and then signals. The single translator object is reused for whichever file is
 * chosen.
 */
#include "tavimo/settings/LanguageSettings.h"

#include "tavimo/settings/OwnerOnlyFile.h"
#include "tavimo/settings/TranslationInfo.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QLocale>
#include <QQmlEngine>

namespace {

const QString kSettingsKey = QStringLiteral("SelectedLanguage");
const QString kEnglish = QStringLiteral(":/i18n/i18n_en.qm");

// ":/i18n/i18n_en.qm" gives "en".
QString languageCodeOf(const QString& path) {
    // The 5 is the length of "i18n_". In ":/i18n/i18n_en.qm" that text starts at 7, so the code
    // runs from 12 up to ".qm" at 14.
    const qsizetype start = path.indexOf(QStringLiteral("i18n_")) + 5;
    return path.mid(start, path.indexOf(QStringLiteral(".qm")) - start);
}

} // namespace

LanguageSettings::LanguageSettings(QQmlEngine* engine, QObject* parent) : QObject(parent), engine_(engine) {
    QDirIterator entries(QStringLiteral(":/i18n/"));
    while (entries.hasNext()) {
        const QString path = entries.next();
        translations_.append(
            new TranslationInfo(QLocale(languageCodeOf(path)).nativeLanguageName(), path, this));
    }
    apply(settings_.contains(kSettingsKey) ? settings_.value(kSettingsKey).toString() : kEnglish);
}

void LanguageSettings::setSelectedValue(const QString& value) {
    // Taken out before apply loads another file into the same object and installs it again.
    if (!translator_.isEmpty()) {
        QCoreApplication::removeTranslator(&translator_);
    }
    apply(value);
}

void LanguageSettings::apply(const QString& value) {
    if (!translator_.load(value)) {
        return;
    }
    QCoreApplication::installTranslator(&translator_);
    engine_->retranslate();
    selectedValue_ = value;
    // The settings file holds more than the language: it is the user's alone.
    makeOwnerOnly(settings_.fileName());
    settings_.setValue(kSettingsKey, value);
    // Writes the file now, so the call below sets the permissions of the file as written.
    settings_.sync();
    makeOwnerOnly(settings_.fileName());
    emit selectionChanged();
}
