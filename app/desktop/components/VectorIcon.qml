import QtQuick
import Quillarno
import "Icons.js" as Icons

// One icon of Icons.js, drawn at any size in the given colour.
Canvas {
    id: icon

    property string name
    property color color: Theme.text
    property real strokeWidth: 1.8

    implicitWidth: 20
    implicitHeight: 20
    antialiasing: true
    renderStrategy: Canvas.Immediate

    Accessible.ignored: true

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onStrokeWidthChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        const d = Icons.path(name);
        if (d === "" || width <= 0 || height <= 0)
            return;
        ctx.scale(width / 24, height / 24);
        ctx.path = d;
        if (Icons.filled(name)) {
            ctx.fillStyle = color;
            ctx.fill();
        } else {
            ctx.lineWidth = strokeWidth;
            ctx.lineCap = "round";
            ctx.lineJoin = "round";
            ctx.strokeStyle = color;
            ctx.stroke();
        }
    }
}
