import QtQuick

// A floating container that keeps beside an item of a scrolling view, inside its own parent.
// The anchor is where the container's top lies in the followed item's coordinates; it is kept
// between placements so that the container stays put relative to the item while the view
// scrolls, and moved, within its range, only where the parent's edges demand it.
Item {
    id: menu

    property real anchorPosition: -18
    property var followItem: null
    property real scrollMarginTop: 0
    property real scrollMarginBottom: 0

    signal closed

    function clampYAnchor(y) {
        return Math.min(scrollMarginTop, Math.max(scrollMarginBottom - height, y))
    }

    function getXPosition(item) {
        const x = item.mapToItem(parent, scrollMarginTop, 0).x
        if (x < 0)
            return 0
        const excess = x + width - parent.width
        return excess > 0 ? x - excess : x
    }

    function getYFromAnchor(item, anchor) {
        anchorPosition = clampYAnchor(anchor)
        return item.mapToItem(parent, 0, anchorPosition).y
    }

    function getYPosition(item) {
        const y = getYFromAnchor(item, anchorPosition)
        if (y < 0)
            return getYFromAnchor(item, anchorPosition - y)
        const excess = y + height - parent.height
        return excess > 0 ? getYFromAnchor(item, anchorPosition - excess) : y
    }

    function open(item) {
        followItem = item
        anchorPosition = 0
        x = getXPosition(item)
        const candidate = getYPosition(item)
        // Moved up to fit: it opens upwards instead, its bottom just below the item's top.
        y = anchorPosition < scrollMarginTop ? getYFromAnchor(item, -Infinity) : candidate
    }

    function close() {
        followItem = null
        closed()
    }

    function recomputeY() {
        if (followItem)
            y = getYPosition(followItem)
    }

    objectName: "popupFollowMenu"
    width: childrenRect.width
    height: childrenRect.height
    visible: followItem !== null
}
