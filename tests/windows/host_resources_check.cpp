// Reads back the resources compiled into tessaran_control.exe (icon group, version block,
// manifest), checks that it is a GUI-subsystem program, and starts it once under Wine, which
// also proves its manifest is accepted by the loader.
#include "check_report.hpp"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Examines the built executable from several sides: through the version functions by path, through
// resources of the module main loads, through its raw bytes, and by running it. The icon and
// manifest checks share findResource, whose pointers lead into the loaded module, so both must
// finish before main frees it. The checks record into this one report, and most groups stop early
// when the data they would read next is absent.
CheckReport report("host resources");

std::filesystem::path beside(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::wstring(self, length)).parent_path() / name;
}

std::string narrow(std::wstring_view text) {
    std::string out;
    for (const wchar_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

// The pointers VerQueryValueW returns lead into block, so block must stay alive and unresized
// until the last string is compared.
void versionBlock(const std::filesystem::path& exe) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    std::vector<BYTE> block(size);
    // A size of 0 means no version information could be found; the read is then skipped and the
    // check fails.
    const bool read = size > 0 && ::GetFileVersionInfoW(exe.c_str(), 0, size, block.data());
    report.check("the executable has a version block", read);
    if (!read) {
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The order matters: the signature is read after the query has succeeded and the length covers
    // the whole structure.
    const bool hasFixed =
        ::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
        length >= sizeof *fixed && fixed->dwSignature == 0xFEEF04BD;
    report.check("the version block has fixed file information", hasFixed);
    if (hasFixed) {
        const auto text = [](DWORD ms, DWORD ls) {
            return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." +
                   std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls));
        };
        const std::string file = text(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        const std::string product = text(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        report.check("the file version is 2.7.26.92", file == "2.7.26.92", file);
        report.check("the product version is 2.7.26.92", product == "2.7.26.92", product);
        report.check("the file type is an application", fixed->dwFileType == VFT_APP);
    }

    // Matches the two adjacent WORDs of a translation entry. The query may return several entries;
    // the first is the one used.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    const bool hasTranslation = ::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                                 reinterpret_cast<void**>(&translation), &length) &&
                                length >= sizeof *translation;
    report.check("the strings are US English in UTF-16", hasTranslation &&
                                                             translation->language == 0x0409 &&
                                                             translation->codePage == 1200);
    if (!hasTranslation) {
        return;
    }
    wchar_t prefix[64];
    // The string table is named by language and code page as four hexadecimal digits each: 0x0409
    // and 1200 give \StringFileInfo\040904b0\. Using the values found, not the expected ones, lets
    // the strings be checked even when the translation check failed.
    std::swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
                  translation->codePage);
    // The text versions carry the last number after a plus sign, while the fixed information above
    // holds it as a fourth part. A version change has to touch both sets of expectations.
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"CompanyName", L"quillarno"},
        {L"ProductName", L"quillarno"},
        {L"FileDescription", L"quillarno"},
        {L"InternalName", L"tessaran_control"},
        {L"OriginalFilename", L"tessaran_control.exe"},
        {L"FileVersion", L"2.7.26+92"},
        {L"ProductVersion", L"2.7.26+92"},
    };
    for (const auto& [name, value] : expected) {
        wchar_t* found = nullptr;
        const std::wstring path = std::wstring(prefix) + name;
        const bool present = ::VerQueryValueW(block.data(), path.c_str(),
                                              reinterpret_cast<void**>(&found), &length) &&
                             found != nullptr;
        // A missing string becomes visible text that matches no expected value, so the check fails
        // and its message says why.
        const std::wstring actual = present ? std::wstring(found) : L"(missing)";
        report.check(narrow(name) + " is " + narrow(value), actual == value, narrow(actual));
    }
}

// A view into the module's memory: it owns nothing, needs no release and is valid while the module
// stays loaded. Null data means the resource was not found.
struct Resource {
    const BYTE* data = nullptr;
    DWORD size = 0;
};

// Name and type may be strings or integer ids made with MAKEINTRESOURCEW. A failed lookup or load
// gives an empty Resource instead of an error.
Resource findResource(HMODULE module, const wchar_t* name, const wchar_t* type) {
    HRSRC found = ::FindResourceW(module, name, type);
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    if (!loaded) {
        return {};
    }
    return {static_cast<const BYTE*>(::LockResource(loaded)), ::SizeofResource(module, found)};
}

#pragma pack(push, 2)
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// With 2-byte packing this is 14 bytes, as stored in the resource; default alignment would pad it
// to 16 and every entry after the first would be read from the wrong place.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    // Names the separate RT_ICON resource that holds this image's data.
    WORD id;
};
#pragma pack(pop)

void iconGroup(HMODULE module) {
    const Resource group = findResource(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    report.check("icon group 101 exists", group.data != nullptr);
    if (!group.data || group.size < sizeof(IconGroupHeader)) {
        return;
    }
    IconGroupHeader header;
    // Copied out rather than cast, so the code does not depend on the alignment of the resource
    // data.
    std::memcpy(&header, group.data, sizeof header);
    report.check("icon group 101 has seven images", header.count == 7,
                 std::to_string(header.count));
    // A set drops duplicates and order, so seven entries with a repeated size pass the count check
    // but fail the size check.
    std::set<int> sizes;
    bool everyImagePresent = true;
    for (WORD i = 0; i < header.count; ++i) {
        // Entries follow the 6-byte header directly: the seventh (i = 6) starts at 6 + 6 * 14 = 90
        // and ends at 104.
        const std::size_t offset = sizeof header + i * sizeof(IconGroupEntry);
        // Guards against a count larger than the data, which would otherwise read past the
        // resource.
        if (offset + sizeof(IconGroupEntry) > group.size) {
            everyImagePresent = false;
            break;
        }
        IconGroupEntry entry;
        std::memcpy(&entry, group.data + offset, sizeof entry);
        // The width is a single byte, which cannot hold 256; the format stores 0 for it.
        sizes.insert(entry.width == 0 ? 256 : entry.width);
        const Resource image = findResource(module, MAKEINTRESOURCEW(entry.id), RT_ICON);
        // Once false this stays false, so one missing, wrongly sized or non-square image fails the
        // check after the loop.
        everyImagePresent = everyImagePresent && image.data && image.size == entry.bytes &&
                            entry.width == entry.height && entry.bitCount == 32;
    }
    report.check("the images are 16, 20, 24, 32, 48, 64 and 256 pixels",
                 sizes == std::set<int>{16, 20, 24, 32, 48, 64, 256});
    report.check("every image is a square 32-bit icon resource", everyImagePresent);
    for (const int size : {16, 32, 256}) {
        HANDLE icon = ::LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0);
        // Zeroed so that the handles stay null when no icon loads, which the cleanup below relies
        // on.
        ICONINFO info{};
        BITMAP bitmap{};
        const bool loaded = icon && ::GetIconInfo(static_cast<HICON>(icon), &info) &&
                            ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) &&
                            bitmap.bmWidth == size;
        report.check("the " + std::to_string(size) + "-pixel icon loads at its size", loaded,
                     std::to_string(bitmap.bmWidth));
        // GetIconInfo creates new bitmaps that belong to the caller, so both are deleted
        // separately from the icon.
        if (info.hbmColor) {
            ::DeleteObject(info.hbmColor);
        }
        if (info.hbmMask) {
            ::DeleteObject(info.hbmMask);
        }
        if (icon) {
            ::DestroyIcon(static_cast<HICON>(icon));
        }
    }
}

void manifest(HMODULE module) {
    const Resource found = findResource(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    report.check("manifest resource 1 exists", found.data != nullptr);
    // Resource data carries no terminator, so the length comes from the resource size.
    const std::string text(reinterpret_cast<const char*>(found.data), found.size);
    // These are plain text searches, not XML parsing: a manifest with the same meaning but other
    // spacing, quotes or prefixes would fail.
    for (const char* needle :
         {"level=\"asInvoker\"", ">PerMonitorV2</dpiAwareness>", ">true/pm</dpiAware>",
          "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
        report.check(std::string("the manifest holds ") + needle,
                     text.find(needle) != std::string::npos);
    }
}

void guiSubsystem(const std::filesystem::path& exe) {
    std::ifstream in(exe, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::uint32_t peOffset = 0;
    std::uint16_t subsystem = 0;
    // The offset of the PE signature occupies bytes 0x3c to 0x3f, so the file must reach past
    // them.
    if (bytes.size() > 0x40) {
        std::memcpy(&peOffset, bytes.data() + 0x3c, sizeof peOffset);
    }
    // Signature (4 bytes), file header (20), then the optional header's Subsystem at 68.
    const std::size_t at = std::size_t{peOffset} + 4 + 20 + 68;
    // With a PE offset of 128 the field is at 128 + 92 = 220. If the file ends before it,
    // subsystem stays 0 and the check fails.
    if (at + sizeof subsystem <= bytes.size()) {
        std::memcpy(&subsystem, bytes.data() + at, sizeof subsystem);
    }
    report.check("the executable is a GUI-subsystem program",
                 subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI, std::to_string(subsystem));
}

// Without data\app.dll beside it the host reports that and exits with 1; getting that far means
// the loader took the manifest and the GUI entry ran.
void startsAndReportsTheMissingModule(const std::filesystem::path& exe) {
    const std::filesystem::path output = std::filesystem::temp_directory_path() / L"host-out.txt";
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE file = ::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring commandLine = L"\"" + exe.wstring() + L"\" --agent";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process{};
    // Kept when the process cannot be started, so that the comparison with 1 fails. A process
    // still running after the wait reports STILL_ACTIVE (259), which fails too.
    DWORD exitCode = static_cast<DWORD>(-1);
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, 20000);
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(file);
    // Read after the wait and after the parent's handle is closed, so the output of a finished
    // host is complete.
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    report.check("the host starts and exits with 1 without its application module", exitCode == 1,
                 std::to_string(exitCode));
    report.check("the host's error reaches its redirected error output",
                 text.find("Could not load the application module") != std::string::npos, text);
}

}  // namespace

int main() {
    const std::filesystem::path exe = beside(L"tessaran_control.exe");
    versionBlock(exe);
    // These flags map the file for its resources without running its code or loading its imports.
    HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    report.check("the executable loads as a resource module", module != nullptr);
    // A failed load skips just the two resource groups; the remaining checks work from the path.
    if (module) {
        iconGroup(module);
        manifest(module);
        ::FreeLibrary(module);
    }
    guiSubsystem(exe);
    startsAndReportsTheMissingModule(exe);
    return report.finish();
}
