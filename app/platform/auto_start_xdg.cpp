/*
 * Registers the agent to start at sign-in by writing a desktop entry into the autostart folder of
 * the user's configuration. enable() builds the whole text, compares it with the file on disk and
 * replaces the file only when they differ. Nothing here suspends: the coroutines do their file
 * work directly, and failures leave them as exceptions.
 */
#include "app/platform/auto_start.hpp"

#include "app/platform/durable_file.hpp"
#include "app/platform/paths.hpp"
#include "app/platform/replace_file.hpp"

#include <fstream>
#include <iterator>

namespace tessaran::platform {
namespace {

std::filesystem::path autostartFolder() {
    return userConfigBase() / "autostart";
}

// One argument of an Exec line: quoted, with the characters the desktop entry format reserves
// inside quotes escaped, then escaped once more as a string value.
std::string execArgument(const std::string& argument) {
    // Two passes, because the entry format unescapes the string value first and splits the Exec
    // line into arguments afterwards. A dollar sign in a path becomes \$ in the first pass and \\$
    // in the second, and one backslash ends up as four. A percent sign is doubled in the second
    // pass, since a single one would start a field code such as %f.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string value;
    for (char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else if (c == '\n') {
            // A raw line break would end the Exec line and start a new key.
            value += "\\n";
        } else if (c == '\r') {
            value += "\\r";
        } else {
            value.push_back(c);
        }
    }
    return value;
}

class XdgAutoStart final : public AutoStart {
public:
    explicit XdgAutoStart(std::filesystem::path executable) : executable_(std::move(executable)) {}

    boost::asio::awaitable<bool> isEnabled() override {
        // Looks at the presence of the file alone; its Exec line may name another executable.
        co_return std::filesystem::exists(entryFile());
    }

    boost::asio::awaitable<void> enable() override {
        const std::string content =
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=quillarno agent\n"
            "Comment=Lets your paired phone control this PC\n"
            "Exec=" +
            execArgument(executable_.string()) +
            " --agent\n"
            "NoDisplay=true\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n";
        const auto file = entryFile();
        if (std::ifstream in(file); in) {
            std::string existing((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
            // An unchanged entry is left alone, so calling enable() at each start causes no
            // needless write.
            if (existing == content) {
                co_return;
            }
        }
        createPrivateFolder(file.parent_path());
        auto temporary = file;
        // The temporary file lies in the same folder as the entry, so both are on one file system.
        temporary += ".tmp";
        replaceFile(file, content, temporary);
        co_return;
    }

private:
    static std::filesystem::path entryFile() {
        return autostartFolder() / "tessaran-agent.desktop";
    }

    std::filesystem::path executable_;
};

}  // namespace

// The runner goes unused because no other program is needed here.
std::unique_ptr<AutoStart> makeSystemAutoStart(ProcessRunner&, std::filesystem::path executable) {
    return std::make_unique<XdgAutoStart>(std::move(executable));
}

}  // namespace tessaran::platform
