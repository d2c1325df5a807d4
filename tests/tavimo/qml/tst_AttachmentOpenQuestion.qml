import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The question before a received file that could run as a program is opened: the stand-in's
// room service asks, and records the copies it was told to open.
Item {
    id: frame
    width: 600
    height: 400

    Component {
        id: questionOf
        AttachmentOpenQuestion {}
    }

    TestCase {
        name: "AttachmentOpenQuestion"
        when: windowShown

        function init() {
            Manager.reset()
        }

        function ask(path) {
            const question = createTemporaryObject(questionOf, frame)
            Manager.AttachmentOpenConfirmation(path)
            tryCompare(question, "opened", true)
            return question
        }

        function button(question, name) {
            for (let i = 0; i < question.footer.count; ++i) {
                if (question.footer.itemAt(i).objectName === name) {
                    return question.footer.itemAt(i)
                }
            }
            return null
        }

        function test_onlyAYesOpensTheFile_data() {
            return [
                {tag: "open", button: "attachmentOpenQuestionOpen", opened: ["/tmp/copies/run.desktop"]},
                {tag: "cancel", button: "attachmentOpenQuestionCancel", opened: []}
            ]
        }

        function test_onlyAYesOpensTheFile(data) {
            const question = ask("/tmp/copies/run.desktop")
            compare(findChild(question.contentItem, "attachmentOpenQuestionName").text, "run.desktop")
            mouseClick(button(question, data.button))
            tryCompare(question, "visible", false)
            compare(Manager.confirmedOpenings, data.opened)
        }

        function test_escapeOpensNothing() {
            const question = ask("/tmp/copies/run.sh")
            keyClick(Qt.Key_Escape)
            tryCompare(question, "visible", false)
            compare(Manager.confirmedOpenings, [])
        }

        // The sender chose the name: it stays text and loads nothing.
        function test_theNameIsPlainText() {
            const question = ask("/tmp/copies/<img src=x.png>&amp;<i>.desktop")
            const name = findChild(question.contentItem, "attachmentOpenQuestionName")
            compare(name.textFormat, Text.PlainText)
            compare(name.text, "<img src=x.png>&amp;<i>.desktop")
        }
    }
}
