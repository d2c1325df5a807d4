import QtQuick
import QtTest
import "qrc:/qml/pages"

// The general tab's language selector with a second translation in the resources (German,
// the English texts under another name).
Item {
    id: host
    width: 560
    height: 800

    Component {
        id: tabComponent
        TabSettingsGeneral {}
    }

    TestCase {
        name: "SettingsTwoLanguages"
        when: windowShown

        // The selector of a tab made while the given translation is the chosen one.
        function selectorChoosing(value) {
            LanguageSettings.selectedValue = value
            compare(LanguageSettings.selectedValue, value)
            const tab = createTemporaryObject(tabComponent, host)
            return findChild(tab, "languageSelector")
        }

        function test_twoTranslationsShowTheSelectorOnTheStoredOne_data() {
            return [
                {tag: "German", value: ":/i18n/i18n_de.qm", name: "Deutsch"},
                {tag: "English", value: ":/i18n/i18n_en.qm", name: "American English"},
            ]
        }
        function test_twoTranslationsShowTheSelectorOnTheStoredOne(data) {
            const selector = selectorChoosing(data.value)
            compare(selector.count, 2)
            verify(selector.visible)
            const names = []
            for (let i = 0; i < selector.count; ++i)
                names.push(selector.textAt(i))
            names.sort()
            compare(names, ["American English", "Deutsch"])
            compare(selector.currentValue, data.value)
            compare(selector.currentText, data.name)
        }

        function test_pickingALanguageStoresItsPath() {
            const selector = selectorChoosing(":/i18n/i18n_en.qm")
            const german = selector.find("Deutsch")
            selector.currentIndex = german
            selector.activated(german)
            compare(LanguageSettings.selectedValue, ":/i18n/i18n_de.qm")
            compare(Device.storedSetting("SelectedLanguage"), ":/i18n/i18n_de.qm")
        }
    }
}
