import QtQuick
import Quillarno

// The window with the QML stand-ins of its C++ types, put into a state given on the command line,
// for looking at the views without the controller (see README.md). Arguments after "--":
// dark, ready, scanning, library, pairable, page=N, approval, notice, dialog=NAME
// (pairing, collection, add, edit).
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
            if (args.indexOf("library") >= 0) {
                state.launchItems = [
                    { id: "a1b2c3d4e5f6", name: "Steam", paths: ["C:\\Program Files\\Steam\\steam.exe"], minimized: true, source: "discovered" },
                    { id: "b1b2c3d4e5f6", name: "Visual Studio Code", paths: ["code.exe"], minimized: false, source: "discovered" },
                    { id: "c1b2c3d4e5f6", name: "Spotify", paths: ["spotify.exe", "helper.exe"], minimized: true, source: "manual" }
                ];
                state.collections = [
                    { id: "d1b2c3d4e5f6", name: "Gaming", description: "Evening set", iconKey: "gaming", favorite: true,
                      itemIds: ["a1b2c3d4e5f6", "c1b2c3d4e5f6"], summary: "Evening set\n2 apps  ·  Favorite  ·  Scheduled 18:30",
                      overviewSummary: "2 apps  ·  Favorite" },
                    { id: "e1b2c3d4e5f6", name: "Work", description: "", iconKey: "work", itemIds: ["b1b2c3d4e5f6"],
                      summary: "1 apps  ·  Starts at sign-in", overviewSummary: "1 apps" }
                ];
            }
            if (args.indexOf("pairable") >= 0) {
                state.pairable = true;
                state.pairingName = state.pcName;
                state.mac = "AA:BB:CC:DD:EE:FF";
                state.broadcast = "192.168.1.255";
                state.ipv4Summary = "192.168.1.42, 10.0.0.5";
                state.networkDetected = true;
            }
            for (const arg of args) {
                if (arg.startsWith("page="))
                    state.setPageIndex(parseInt(arg.substring(5)));
            }
            state.callsChanged.connect(() => console.log("calls: " + JSON.stringify(state.calls)));
            if (args.indexOf("approval") >= 0)
                state.requestApproval("0123456789abcdef0123456789abcdef", "Work phone · Model X wants to pair with this PC.");
            for (const arg of args) {
                if (arg === "dialog=pairing")
                    state.editPairingSettings();
                else if (arg === "dialog=collection")
                    state.editDesktopCollection(state.collections.length > 0 ? state.collections[0].id : "");
                else if (arg === "dialog=add")
                    state.addLaunchItem();
                else if (arg === "dialog=edit" && state.launchItems.length > 0)
                    state.editLaunchItem(state.launchItems[0].id);
            }
            if (args.indexOf("notice") >= 0)
                state.notice("Could not approve this phone: The code is not valid.");
        }
    }
}
