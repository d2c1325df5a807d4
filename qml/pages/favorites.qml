import QtQuick
import PageTag
import "."

// Stand-in until the page itself is built. The favourites and the conferences share this file.
StandInPage {
    name: pageTag === PageTag.Conferences ? "Conferences" : "Favorites"
}
