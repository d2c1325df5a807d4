// The interface's colours, text sizes and icon fonts, in the "pelvo-2" edition's colours.
// The file selector puts this file in place of qml/theme.qml, whole: it keeps every property
// of that file and differs only in values.
pragma Singleton
import QtQuick

QtObject {
    readonly property color defaultColor: "#303a50"
    readonly property color defaultColor80: "#576071"
    readonly property color defaultColor60: "#838996"
    readonly property color defaultColor60activeTint20: "#647393"
    readonly property color defaultColor25: "#C6CCD3"
    readonly property color defaultColor25activeTint20: "#9AABD1"
    readonly property color defaultColor5: "#ecf2f6"
    readonly property color defaultColor5activeTint20: "#BACCF4"
    readonly property color defaultColorTint5: "#f7f7f8"
    readonly property color grey: "#c1c9c9"
    readonly property color greyLight: "#ececec"
    readonly property color white: "#ffffff"
    readonly property color whiteTransparent: Qt.rgba(1, 1, 1, 0.9)
    readonly property color black: "black"
    readonly property color white80: "#eaebed"
    readonly property color white60: "#acb0b9"
    readonly property color selected: "#87ceeb"
    readonly property color errorColor: "#ff0000"
    // Texts that carry information, readable (4.5:1) where they stand: an error on the
    // page's colour, a hint or a secondary text on white or light grey.
    readonly property color errorTextColor: "#ff9a9a"
    readonly property color hintTextColor: "#5f6673"
    readonly property color activeColor: "#b61928"
    readonly property color activeColorOutline: "#cf828a"
    readonly property color activeColorLight: "#f7e8e9"
    // Missed calls and unread activity keep this red in every edition.
    readonly property color activeColorTransparent01: Qt.rgba(182 / 255, 25 / 255, 40 / 255, 0.1)
    readonly property color activeColorTransparent002: Qt.rgba(182 / 255, 25 / 255, 40 / 255, 0.02)
    readonly property color awayColor: "#f6c342"
    readonly property color favoriteColor: "#f6c342"
    readonly property color acceptCallColor: "#18B218"
    readonly property color onlineColor: "#7fcc82"
    readonly property color defaultColorActive: "#4484ae"
    readonly property color defaultColorActive10: "#ecf2f6"
    readonly property color attentionColor: white60
    readonly property color iconColor: activeColor
    readonly property color selectColor: white80

    readonly property bool invertIcons: false

    // The only place that loads the icon fonts: the loaders register them with the
    // application when the theme is first used.
    readonly property FontLoader fontAwesomeRegular: FontLoader {
        source: "qrc:/fonts/Font Awesome 5 Free-Regular-400.otf"
    }
    readonly property FontLoader fontAwesomeSolid: FontLoader {
        source: "qrc:/fonts/Font Awesome 5 Free-Solid-900.otf"
    }
    readonly property FontLoader fontAwesomeBrands: FontLoader {
        source: "qrc:/fonts/Font Awesome 5 Brands-Regular-400.otf"
    }
    // Both Free fonts are the family "Font Awesome 5 Free": a solid glyph also needs the
    // style name "Solid".
    readonly property string faRegular: fontAwesomeRegular.name
    readonly property string faSolid: fontAwesomeSolid.name
    readonly property string faBrands: fontAwesomeBrands.name

    readonly property int smallHeader: 8
    readonly property int smallTextSize: 9
    readonly property int textSize: 11
    readonly property int textSize12: 12
    readonly property int textSize14: 14
    readonly property int largeTextSize: 16
    readonly property int textSize16: 16
    readonly property int textSize20: 20
    readonly property int textSize24: 24
    readonly property int textSizeSingleEmoji: 36
}
