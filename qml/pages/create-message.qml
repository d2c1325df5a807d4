import QtQuick
import PageTag
import "."

// Stand-in until the page itself is built. A new message and a new call share this file.
StandInPage {
    name: pageTag === PageTag.NewCall ? "Create new call" : "Create new message"
}
