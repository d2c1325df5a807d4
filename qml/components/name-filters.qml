pragma Singleton
import QtQuick

// The expressions that narrow a phone-book list by its names. A letter or a typed text is
// taken literally: an initial such as "(" or "\" lists its names instead of breaking the
// expression, and a typed "c++" finds "C++ team".
QtObject {
    function literal(text) {
        return text.replace(/[.*+?^${}()|[\]\\\/-]/g, "\\$&")
    }

    // The names that begin with the letter, in any case; every name for the empty letter.
    function initial(letter) {
        return new RegExp("^" + literal(letter), "i")
    }

    // The names that contain the text anywhere, in any case.
    function containing(text) {
        return new RegExp(literal(text), "i")
    }
}
