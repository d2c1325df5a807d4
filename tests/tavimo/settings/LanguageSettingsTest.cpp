/*
 * Tests that LanguageSettings picks a translation, stores the choice under "SelectedLanguage" and
 * keeps the settings file private. The cases build a LanguageSettings on the shared QML engine,
 * then compare three views of the result: the selected value, what a fresh QSettings reads back,
 * and how many language changes reached the application. init() must run before a case builds its
 * object, because it points QSettings at a new directory and resets the counter; cleanup() takes
 * the counter off again.
 */
#include "support/TestRegistry.h"
#include "tavimo/settings/LanguageSettings.h"
#include "tavimo/settings/TranslationInfo.h"

#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

const QString kEnglish = QStringLiteral(":/i18n/i18n_en.qm");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Counts the language changes that installing or removing a translator sends.
class LanguageChangeCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application object sees the events of other objects too, so the receiver
        // is checked as well; otherwise one change passed on to windows would count several times.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange) {
            ++count;
        }
        // False lets the event go on to its receiver, so counting does not alter how the
        // application reacts.
        return false;
    }
};

} // namespace

class LanguageSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A default-constructed QSettings finds its file by these two names, so they must be set
        // before the first one is made.
        QCoreApplication::setOrganizationName(QStringLiteral("TavimoTest"));
        QCoreApplication::setApplicationName(QStringLiteral("LanguageSettingsTest"));
    }

    // Each case starts with no user settings.
    void init() {
        // Replacing the pointer deletes the previous case's directory together with its settings
        // file.
        settingsDir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(settingsDir_->isValid());
        // The path affects only QSettings objects made afterwards.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_->path());
        // Language changes still queued from earlier cases are not counted.
        QCoreApplication::processEvents();
        QCoreApplication::instance()->installEventFilter(&languageChanges_);
        languageChanges_.count = 0;
    }

    void cleanup() { QCoreApplication::instance()->removeEventFilter(&languageChanges_); }

    void theOneBuiltInTranslationIsListedAndChosenAtFirst() {
        LanguageSettings languages(&engine_);
        QCOMPARE(languages.translations().size(), 1);
        const auto* english = qobject_cast<const TranslationInfo*>(languages.translations().first());
        QCOMPARE(english->value(), kEnglish);
        QCOMPARE(english->presentationName(), QLocale(QStringLiteral("en")).nativeLanguageName());
        QCOMPARE(languages.selectedValue(), kEnglish);
        // The default is recorded as soon as the object is built, without a call to the setter.
        QCOMPARE(QSettings().value("SelectedLanguage").toString(), kEnglish);
        QCoreApplication::processEvents();
        // One installation with nothing to remove before it gives exactly one change.
        QCOMPARE(languageChanges_.count, 1);
    }

    void aStoredChoiceThatNoLongerExistsInstallsNothing() {
        QSettings().setValue("SelectedLanguage", ":/i18n/i18n_xx.qm");
        LanguageSettings languages(&engine_);
        QCOMPARE(languages.selectedValue(), QString());
        // The unknown path stays stored as it was: it is neither erased nor replaced by the
        // English one.
        QCOMPARE(QSettings().value("SelectedLanguage").toString(), QStringLiteral(":/i18n/i18n_xx.qm"));
        QCoreApplication::processEvents();
        QCOMPARE(languageChanges_.count, 0);
    }

    void choosingTheSelectedLanguageAgainAppliesItAgain() {
        LanguageSettings languages(&engine_);
        QSignalSpy selectionChanged(&languages, &LanguageSettings::selectionChanged);
        // With the stored value altered, the last comparison passes only if the setter writes
        // again although the selection is already English.
        QSettings().setValue("SelectedLanguage", "changed behind its back");
        languages.setProperty("selectedValue", kEnglish);
        QCOMPARE(selectionChanged.count(), 1);
        QCOMPARE(QSettings().value("SelectedLanguage").toString(), kEnglish);
    }

    void aChoiceThatCannotBeLoadedKeepsTheRecordedOne() {
        LanguageSettings languages(&engine_);
        // Building the object installed English; that change is handled and the count reset, so
        // that only the failed choice is measured below.
        QCoreApplication::processEvents();
        languageChanges_.count = 0;
        QSignalSpy selectionChanged(&languages, &LanguageSettings::selectionChanged);
        languages.setSelectedValue(":/i18n/i18n_xx.qm");
        QCOMPARE(selectionChanged.count(), 0);
        QCOMPARE(languages.selectedValue(), kEnglish);
        QCOMPARE(QSettings().value("SelectedLanguage").toString(), kEnglish);
        // The previous translation was removed all the same.
        QCoreApplication::processEvents();
        // The removal accounts for the one change; a translation that fails to load adds none.
        QCOMPARE(languageChanges_.count, 1);
        // The selected value still reads as English here, yet choosing it must signal once more,
        // so the setter may not skip equal values.
        languages.setSelectedValue(kEnglish);
        QCOMPARE(selectionChanged.count(), 1);
    }

    void theSettingsFileIsTheUsersAlone() {
        // Under mask 022 a file created with mode 0666 ends up as 0644, readable by others, so the
        // check below cannot pass merely because of a strict mask. The mask belongs to the whole
        // process and is therefore put back.
        const mode_t previousMask = umask(022);
        {
            LanguageSettings languages(&engine_);
        }
        umask(previousMask);
        const QString path = QSettings().fileName();
        QVERIFY(QFile::exists(path));
        // Qt also reports the current user's rights as ReadUser and WriteUser; they are masked out
        // to leave the owner, group and other bits.
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);

        // A file left open to others by an earlier run is closed to them on the next write.
        QVERIFY(QFile::setPermissions(path, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        LanguageSettings(&engine_).setSelectedValue(kEnglish);
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);
    }

private:
    QQmlEngine engine_;
    std::unique_ptr<QTemporaryDir> settingsDir_;
    LanguageChangeCounter languageChanges_;
};

TAVIMO_TEST_CLASS(LanguageSettingsTest);

#include "LanguageSettingsTest.moc"
