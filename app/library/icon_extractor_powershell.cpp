/*
 * Gets the icons of all items from a single PowerShell process. The items go to its standard input
 * as a JSON array of ids and paths, the script answers with one JSON object from id to Base64 PNG,
 * and that object becomes the result map. A target without an icon is settled inside the script,
 * whereas a failed run or an unusable answer throws and gives up the whole batch.
 */
#include "app/core/json.hpp"
#include "app/core/text.hpp"
#include "app/library/icon_extractor.hpp"
#include "app/platform/process_runner.hpp"

#include <stdexcept>

namespace tessaran::actions {
namespace {

using namespace std::chrono_literals;

// Covers the whole run: starting PowerShell, compiling the C# helper and reading the icons of all
// items together.
constexpr auto kBatchLimit = 30s;

class PowerShellIconExtractor final : public IconExtractor {
public:
    // The runner is held by reference and must outlive the extractor.
    explicit PowerShellIconExtractor(platform::ProcessRunner& runner) : runner_(runner) {}

    boost::asio::awaitable<std::map<std::string, std::string>> extractIcons(
        std::vector<LaunchItem> items) override {
        Json request = Json::array();
        for (const auto& item : items) {
            request.push_back({{"id", item.id}, {"paths", item.paths}});
        }
        platform::ProcessSpec spec;
        spec.program = "powershell.exe";
        // The command text is the fixed script; the targets travel on standard input, so no
        // quoting is needed and PowerShell does not parse them as code.
        spec.args = {"-NoProfile", "-NonInteractive", "-Command", iconScript()};
        spec.standardInput = request.dump();
        // Has to agree with the script, which sets its console output to UTF-8.
        spec.outputEncoding = platform::ChildOutputEncoding::Utf8;
        // The runner ends the process and throws when it runs longer.
        spec.timeLimit = kBatchLimit;
        const auto result = co_await runner_.run(std::move(spec));

        if (result.exitCode != 0) {
            throw std::runtime_error("The icon script failed.");
        }
        if (!text::isValidUtf8(result.output) || text::trim(result.output).empty()) {
            throw std::runtime_error("The icon script gave no usable output.");
        }
        // Text that is not JSON throws here, which fails the batch like the checks around it.
        const Json answer = Json::parse(result.output);
        if (!answer.is_object()) {
            throw std::runtime_error("The icon script did not answer with an object.");
        }
        std::map<std::string, std::string> icons;
        for (const auto& [id, icon] : answer.items()) {
            // A value that is not a string leaves its id out of the map, while an item without an
            // icon arrives as an empty string and stays in.
            if (icon.is_string()) {
                icons.emplace(id, icon.get<std::string>());
            }
        }
        co_return icons;
    }

private:
    platform::ProcessRunner& runner_;
};

}  // namespace

// For each item the script tries the targets in order and keeps the first icon. Environment
// variables are expanded before the test that skips "shell:" and "steam:" targets. An exception
// for one target is caught and leaves its icon empty, so the loop goes on; errors outside that
// catch stop the script, because of the 'Stop' preference. The C# helper must destroy the icon
// handle itself, as Icon.FromHandle does not take ownership and handles would pile up over a long
// list. The closing '@ has to stay at the start of its line, or PowerShell does not end the
// here-string.
const std::string& iconScript() {
    static const std::string script = R"PS($ErrorActionPreference = 'Stop'
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::InputEncoding = $utf8
[Console]::OutputEncoding = $utf8
Add-Type -AssemblyName System.Drawing
Add-Type -ReferencedAssemblies System.Drawing -TypeDefinition @'
using System;
using System.Drawing;
using System.Drawing.Imaging;
using System.IO;
using System.Runtime.InteropServices;

public static class QuillarnoIcon {
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Unicode)]
    private struct SHFILEINFO {
        public IntPtr hIcon;
        public int iIcon;
        public uint dwAttributes;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 260)]
        public string szDisplayName;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 80)]
        public string szTypeName;
    }

    [DllImport("shell32.dll", CharSet = CharSet.Unicode)]
    private static extern IntPtr SHGetFileInfo(string pszPath, uint dwFileAttributes,
        ref SHFILEINFO psfi, uint cbFileInfo, uint uFlags);

    [DllImport("user32.dll")]
    private static extern bool DestroyIcon(IntPtr hIcon);

    public static string Read(string path) {
        SHFILEINFO info = new SHFILEINFO();
        IntPtr result = SHGetFileInfo(path, 0, ref info, (uint)Marshal.SizeOf(info), 0x100);
        if (result == IntPtr.Zero || info.hIcon == IntPtr.Zero) {
            return "";
        }
        try {
            using (Icon icon = Icon.FromHandle(info.hIcon))
            using (Bitmap bitmap = icon.ToBitmap())
            using (MemoryStream png = new MemoryStream()) {
                bitmap.Save(png, ImageFormat.Png);
                return Convert.ToBase64String(png.ToArray());
            }
        } finally {
            DestroyIcon(info.hIcon);
        }
    }
}
'@
$items = ConvertFrom-Json -InputObject ([Console]::In.ReadToEnd())
$icons = [ordered]@{}
foreach ($item in $items) {
    $icon = ''
    foreach ($target in @($item.paths)) {
        $path = [Environment]::ExpandEnvironmentVariables([string]$target)
        if ($path -match '^(shell|steam):') { continue }
        try { $icon = [QuillarnoIcon]::Read($path) } catch { $icon = '' }
        if ($icon -ne '') { break }
    }
    $icons[[string]$item.id] = $icon
}
ConvertTo-Json -InputObject $icons -Compress
)PS";
    return script;
}

std::unique_ptr<IconExtractor> makePowerShellIconExtractor(platform::ProcessRunner& runner) {
    return std::make_unique<PowerShellIconExtractor>(runner);
}

}  // namespace tessaran::actions
