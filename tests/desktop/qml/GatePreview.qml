import QtQuick
import Quillarno

// The window's gate screens on the QML stand-ins, for looking at them without the services (see
// README.md). Arguments after "--": dark, and one of signin, create, verify, setup, codes,
// challenge, recovery, failed, update, downloading, updatefailed.
Main {
    id: main

    function find(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        const parts = (item.children ? Array.from(item.children) : []).concat(item.resources ? Array.from(item.resources) : []);
        for (const part of parts) {
            const found = find(part, name);
            if (found)
                return found;
        }
        return null;
    }

    function has(name) {
        return Qt.application.arguments.indexOf(name) >= 0;
    }

    Timer {
        interval: 300
        running: true
        onTriggered: {
            if (main.has("dark"))
                PowerApp.themeMode = "dark";
            const account = main.find(main.contentItem, "accountGateState");
            if (main.has("signin") || main.has("create")) {
                account.step = "signedOut";
                const page = main.find(main.contentItem, "accountScreen").item;
                page.createMode = main.has("create");
                if (main.has("create")) {
                    main.find(page, "emailField").text = "ada@example.com";
                    main.find(page, "passwordField").text = "short";
                    page.validate();
                }
                return;
            }
            if (main.has("verify")) {
                account.step = "unverified";
                main.find(main.contentItem, "accountScreen").item.message = "Firebase still shows this email as unverified. Open the verification link, then return to the app.";
                return;
            }
            const mfa = main.find(main.contentItem, "mfaGateState");
            if (main.has("setup") || main.has("codes")) {
                mfa.step = "setup";
                mfa.setupLoaded("JBSWY3DPEHPK3PXP", "otpauth://totp/quillarno:ada%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=quillarno", "");
                if (main.has("codes"))
                    mfa.enableFinished(["3f9a-0c2e", "77b1-9d04", "c0de-51a8", "2b6e-f013", "9a47-e2c5", "05fd-7b39", "e81c-4a62", "6d20-b9f7"], "");
                return;
            }
            if (main.has("challenge") || main.has("recovery")) {
                mfa.step = "challenge";
                const page = main.find(main.contentItem, "mfaScreen").item;
                if (main.has("recovery"))
                    page.flipMode();
                page.errorText = "That code is not valid.";
                return;
            }
            if (main.has("failed")) {
                mfa.step = "failed";
                mfa.message = "Could not connect to the quillarno service (service.example). Connection refused. Then try again.";
                return;
            }
            const update = main.find(main.contentItem, "updateGateState");
            if (main.has("update") || main.has("downloading") || main.has("updatefailed")) {
                update.requiredVersion = "2.7.27";
                update.releaseNotes = "Faster pairing and a clearer overview page.";
                update.updateRequired = true;
                if (main.has("downloading")) {
                    update.busy = true;
                    update.hasProgress = true;
                    update.progress = 0.42;
                    update.statusText = "Downloading update…";
                    update.sizeText = "21.0 MB of 50.0 MB";
                }
                if (main.has("updatefailed"))
                    update.errorText = "Update could not be installed: The update download failed its integrity check.";
            }
        }
    }
}
