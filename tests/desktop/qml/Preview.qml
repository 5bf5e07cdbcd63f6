import QtQuick
import Quillarno

// The window with the QML stand-ins of its C++ types, put into a state given on the command line,
// for looking at the views without the controller (see README.md). Arguments after "--":
// dark, ready, scanning, page=N, approval, notice.
Main {
    id: main

    function find(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    Timer {
        interval: 300
        running: true
        onTriggered: {
            const args = Qt.application.arguments;
            const state = main.find(main.contentItem, "desktopFrame").page;
            if (args.indexOf("dark") >= 0)
                PowerApp.themeMode = "dark";
            if (args.indexOf("ready") >= 0) {
                state.ready = true;
                state.agentIp = "192.168.1.42";
                state.pcName = "STUDIO-PC";
                state.status = "The background agent is running on your home network.";
                PowerApp.displayName = "Ada Lovelace";
                PowerApp.avatarColor = 1;
            }
            state.scanning = args.indexOf("scanning") >= 0;
            for (const arg of args) {
                if (arg.startsWith("page="))
                    state.setPageIndex(parseInt(arg.substring(5)));
            }
            state.callsChanged.connect(() => console.log("calls: " + JSON.stringify(state.calls)));
            if (args.indexOf("approval") >= 0)
                state.requestApproval("0123456789abcdef0123456789abcdef", "Work phone · Model X wants to pair with this PC.");
            if (args.indexOf("notice") >= 0)
                state.notice("Could not approve this phone: The code is not valid.");
        }
    }
}
