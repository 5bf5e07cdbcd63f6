// The baseline of the window benchmark: the smallest Qt Quick Controls (Material) window of the
// product's size, started the same way.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    title: "baseline"
    x: 40
    y: 30
    width: 1360
    height: 820
    visible: true
    Button {
        anchors.centerIn: parent
        text: "Button"
    }
}
)");
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    return QGuiApplication::exec();
}
