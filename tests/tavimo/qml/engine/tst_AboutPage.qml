import QtQuick
import QtTest
import "qrc:/qml/pages"

// The About window over the program's system service, created and shown as the side menu
// does: the notices of this build, 16 pixels inside the window, rewrapped to its width.
Item {
    id: host

    Component {
        id: aboutComponent
        AboutPage {
            Component.onCompleted: show()
        }
    }

    TestCase {
        name: "AboutPage"
        when: windowShown

        property var about

        function init() {
            about = createTemporaryObject(aboutComponent, host)
            verify(about)
            tryCompare(about, "visible", true)
            tryCompare(noticesText(), "width", 640 - 32)
        }

        function noticesText() {
            return findChild(about.contentItem, "notices")
        }

        function test_theNoticesOfThisBuildShow16PixelsInside() {
            compare(about.width, 640)
            compare(about.height, 480)
            const text = noticesText()
            const origin = text.mapToItem(about.contentItem, 0, 0)
            compare(origin.x, 16)
            compare(origin.y, 16)
            // The resource has CRLF line ends, which the text shows as plain line breaks.
            const notices = Manager.systemService.about()
            verify(notices.includes("\r\n"))
            compare(text.text, notices.replace(/\r\n/g, "\n"))
            verify(text.text.startsWith("The following software components are used in this application:"))
            for (const component of ["Twemoji", "Font Awesome Free 5.13.0", "Qt 6.4", "liblinphone", "SQLCipher",
                                     "Mbed TLS 2.28", "OpenSSL 3", "libcurl", "cmark-gfm"])
                verify(text.text.includes(component), component)
            verify(text.readOnly)
        }

        function test_aNarrowerWindowRewrapsWithoutScrollingSideways() {
            const text = noticesText()
            const tall = text.contentHeight
            about.width = 400
            tryCompare(text, "width", 400 - 32)
            tryVerify(() => text.contentHeight > tall)
            const scroll = findChild(about.contentItem, "noticesScroll")
            compare(scroll.contentWidth, text.width)
        }

        function test_looksAsItShould() {
            waitForRendering(about.contentItem)
            compare(Pictures.compare(about.contentItem, "about-page"), "")
        }
    }
}
