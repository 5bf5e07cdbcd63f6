import QtQuick
import Quillarno

// The window with the QML stand-ins of its C++ types, put into a state given on the command line,
// for looking at the views without the controller (see README.md). Arguments after "--":
// dark, ready, scanning, library, pairable, page=N, approval, notice, devices, dialog=NAME
// (pairing, collection, add, edit; with devices: details, reset).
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
            if (args.indexOf("devices") >= 0)
                main.showDevices(args);
        }
    }

    // The security page (page=5) with two PCs and three phones; dialog=details or dialog=reset.
    function showDevices(args) {
        const page = main.find(main.contentItem, "pageLoader").item;
        const security = page.controller;
        const rows = (name, status, system, extra, network) => [{ label: "Name", value: name }, { label: "Status", value: status }, { label: "System", value: system }]
            .concat(extra)
            .concat([{ label: "First seen", value: "2026-11-02 09:12:44" }, { label: "Last seen", value: "2026-12-16 21:40:03" }])
            .concat(network ? [{ label: "Last network", value: network }] : [])
            .concat([{ label: "Device ID", value: "7f3a91c0" }]);
        security.adminView = true;
        security.pcsLoaded = true;
        security.pcs = [
            { id: "pc-1", name: "STUDIO-PC", online: true, status: "App open - remote control ready", linked: "Linked 2026-10-30 18:04:09" },
            { id: "pc-2", name: "Old laptop", online: false, status: "App closed - remote control unavailable", linked: "Linked 2025-03-14 07:55:10" }
        ];
        security.phonesLoaded = true;
        security.activePhones = [
            { id: "7f3a91c0aa", name: "Pixel 8", removed: false, online: true, icon: "phone", tone: "online", subtitle: "Connected now",
              rows: rows("Pixel 8", "Connected now - can control from outside", "android - 15",
                         [{ label: "Model", value: "Pixel 8" }, { label: "App version", value: "2.7.26" }], "203.0.113.9") },
            { id: "c0ffee1234", name: "Work tablet", removed: false, online: false, icon: "phone", tone: "plain", subtitle: "Last seen 2026-12-12 08:01:55",
              rows: rows("Work tablet", "Allowed - can control from outside when online", "android - 14", []) }
        ];
        security.removedPhones = [
            { id: "b16b00b5aa", name: "Surface", removed: true, online: false, icon: "laptop", tone: "removed", subtitle: "Removed - remote control blocked",
              rows: rows("Surface", "Removed - remote control blocked", "windows - 11", []) }
        ];
        if (args.indexOf("dialog=details") >= 0)
            page.detailsSheet.show(security.activePhones[0]);
        if (args.indexOf("dialog=reset") >= 0)
            page.resetDialog.ask();
    }
}
