// The interface's colours, text sizes and icon fonts, in the "quenlar" edition's colours.
// The file selector puts this file in place of qml/theme.qml, whole: it keeps every property
// of that file and differs only in values.
pragma Singleton
import QtQuick

QtObject {
    readonly property color defaultColor: "#00263E"
    readonly property color defaultColor80: "#63666A"
    readonly property color defaultColor60: "#63666A"
    readonly property color defaultColor60activeTint20: "#978C84"
    readonly property color defaultColor25: "#B1B1B3"
    readonly property color defaultColor25activeTint20: "#ADA39B"
    readonly property color defaultColor5: "#C9C9C8"
    readonly property color defaultColor5activeTint20: "#C0B7B0"
    readonly property color defaultColorTint5: "#D8D9DB"
    readonly property color grey: "#B1B1B3"
    readonly property color greyLight: "#C9C9C8"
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
    readonly property color hintTextColor: "#4a505c"
    readonly property color activeColor: "#003399"
    readonly property color activeColorOutline: "#001199"
    readonly property color activeColorLight: "#005599"
    // Missed calls and unread activity keep this red in every edition.
    readonly property color activeColorTransparent01: Qt.rgba(182 / 255, 25 / 255, 40 / 255, 0.1)
    readonly property color activeColorTransparent002: Qt.rgba(182 / 255, 25 / 255, 40 / 255, 0.02)
    readonly property color awayColor: "#f6c342"
    readonly property color favoriteColor: "#f6c342"
    readonly property color acceptCallColor: "#18B218"
    readonly property color onlineColor: "#7fcc82"
    readonly property color defaultColorActive: "#0094D5"
    readonly property color defaultColorActive10: "#ecf2f6"
    readonly property color attentionColor: white60
    readonly property color iconColor: defaultColor
    readonly property color selectColor: white

    readonly property bool invertIcons: true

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
