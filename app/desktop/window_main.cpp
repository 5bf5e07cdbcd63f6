#include "app/desktop/window_main.hpp"

#include "app/desktop/agent_pages/agent_page_core.hpp"
#include "app/desktop/desktop_core.hpp"
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/core_thread.hpp"
#include "app/desktop/shell/desktop_context.hpp"
#include "app/desktop/shell/native_frame.hpp"
#include "app/desktop/shell/platform_wording.hpp"
#include "app/desktop/shell/power_app.hpp"
#include "app/desktop/shell/preferences.hpp"
#include "app/desktop/shell/system_theme.hpp"
#include "app/platform/data_module.hpp"
#include "app/platform/display.hpp"
#include "app/platform/loaded_modules.hpp"
#include "app/platform/paths.hpp"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Made by the QML module; referenced so that its registration is linked in.
void qml_register_types_Quillarno();

namespace tessaran::desktop {
namespace {

// Fonts that ship beside the module (Windows); elsewhere the system provides Roboto.
void addBundledFonts() {
    const QDir folder(QString::fromStdWString(
        (platform::currentExecutable().parent_path() / "data" / "fonts").wstring()));
    for (const QString& file : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        QFontDatabase::addApplicationFont(folder.filePath(file));
    }
}

int runWindow(int argc, const char* const* argv,
              std::chrono::steady_clock::time_point agentHeadStartEnd) {
    if (const auto reason = platform::missingDisplay()) {
        std::fprintf(stderr, "%s\n", reason->c_str());
        return 1;
    }
    // Qt keeps the argument vector for the life of the application.
    std::vector<std::string> arguments{platform::currentExecutable().string()};
    arguments.insert(arguments.end(), argv, argv + argc);
    std::vector<char*> pointers;
    for (auto& argument : arguments) {
        pointers.push_back(argument.data());
    }
    int count = static_cast<int>(pointers.size());

    QGuiApplication::setApplicationName(QStringLiteral("quillarno"));
    QGuiApplication::setOrganizationName(QStringLiteral("quillarno"));
    QGuiApplication app(count, pointers.data());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    addBundledFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Roboto")));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    Preferences preferences;
    const auto systemTheme = makeSystemTheme();
    PowerApp powerApp(preferences, *systemTheme);
    powerApp.loadThemePreference();

    CoreThread core;
    DesktopCore desktopCore(core.executor(), agentHeadStartEnd);
    CoreBridge bridge(core.executor());
    bridge.post([&desktopCore] { desktopCore.start(); });
    core.start();

    // After an installer has started, the window ends at once so that it can replace the files.
    GateServices gates = desktopCore.gateServices([](int code) { QCoreApplication::exit(code); });
    DesktopContext::setCurrent(DesktopContext{
        .bridge = &bridge,
        .makePageCore =
            [&desktopCore] { return std::make_shared<AgentPageCore>(desktopCore.pageServices()); },
        .app = &powerApp,
        .wording = &platformWording(),
        .gates = &gates,
    });

    [[maybe_unused]] volatile auto registration = &qml_register_types_Quillarno;
    int exitCode = 1;
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Quillarno/shell/Main.qml")));
        auto* window = engine.rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (window == nullptr) {
            std::fprintf(stderr, "Could not create the quillarno window.\n");
        } else {
            const NativeFrame frame(*window, powerApp);
            exitCode = QGuiApplication::exec();
            // Before the window's teardown unloads its OpenGL driver.
            platform::keepLoadedModulesUntilExit();
        }
    }
    // The pages are gone; no result can reach them any more. The core stops before the objects
    // that live on it.
    DesktopContext::clearCurrent();
    core.stop();
    return exitCode;
}

}  // namespace
}  // namespace tessaran::desktop

int tessaran_window_main(int argc, const char* const* argv, std::int64_t agentHeadStartEnd) {
    return tessaran::desktop::runWindow(argc, argv,
                                        tessaran::platform::steadyTime(agentHeadStartEnd));
}
