// The whiteboard's helpers over the shared utilities and std::filesystem.
#include "WbssUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "base/Guid.h"
#include "base/MD5.h"
#include "base/StrUtil.h"
#include "base/TextCodec.h"
#include "base/TextConv.h"
#include "gdi/Gdiplus.h"
#include "win/LibraryUnload.h"

namespace VKLiveWbss {

namespace fs = std::filesystem;

namespace {

// Wraps the base library's text conversions and adds path splitting, font loading, folder deletion
// and file hashing. Wide paths given to the deletion and hashing functions are first normalised to
// "/" and then converted to UTF-8 for the system calls. Failures come back as empty text, null or
// false. The private font collection is shared mutable state and is used under g_fontMutex.
const std::wstring kNotInitTexts[2] = {L"课件未初始化完成", L"白板未初始化完成"};

// The function static makes creation thread-safe, but not later use of the collection, so callers
// hold g_fontMutex first.
Gdiplus::PrivateFontCollection& FontCollection() {
    // Kept for the process; freed when the library unloads.
    static Gdiplus::PrivateFontCollection* fonts = [] {
        auto* made = new Gdiplus::PrivateFontCollection;
        win::FreeOnLibraryUnload([made] { delete made; });
        return made;
    }();
    return *fonts;
}
std::mutex g_fontMutex;

// Works depth first, because fs::remove deletes a directory only once it is empty. A failed
// removal does not stop the loop; the remaining entries are still tried.
void DeleteInside(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        // symlink_status reports a link as a link, so a linked folder takes the else branch and is
        // not recursed into.
        const fs::file_status st = it->symlink_status(ec2);
        if (fs::is_directory(st)) {
            DeleteInside(it->path());
            fs::remove(it->path(), ec2);
        } else {
            fs::remove(it->path(), ec2);  // files and links alike; a link's target is left alone
        }
    }
}

}  // namespace

// Invalid input gives empty text, as the Windows calls the whiteboard was built on do; a character the code page
// lacks becomes "?", as their default character does.
std::string WideToUtf8(const std::wstring& text) { return base::WideToUtf8(text, base::kWhiteboardText); }
std::wstring Utf8ToWide(const std::string& text) { return base::Utf8ToWide(text, base::kWhiteboardText); }
std::string WideToAnsi(const std::wstring& text) {
    return base::WideToCodePage(text, base::GetAnsiCodePage(), base::kWhiteboardText);
}
std::wstring AnsiToWide(const std::string& text) {
    return base::CodePageToWide(text, base::GetAnsiCodePage(), base::kWhiteboardText);
}
std::string AnsiToUtf8(const std::string& text) {
    return base::CodePageToUtf8(text, base::GetAnsiCodePage(), base::kWhiteboardText);
}
std::string Utf8ToAnsi(const std::string& text) {
    return base::Utf8ToCodePage(text, base::GetAnsiCodePage(), base::kWhiteboardText);
}

std::string NormalizePath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::wstring NormalizePath(const std::wstring& path) {
    std::wstring out = path;
    for (wchar_t& c : out)
        if (c == L'\\') c = L'/';
    return out;
}

// Works on a normalised copy, so an output may be the same string as path. "a\b.png" gives "a" and
// "b.png"; "a/" gives "a" and an empty name; "/a" gives an empty folder, just as "a" does.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::string p = NormalizePath(path);
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = p;
        return;
    }
    folder = p.substr(0, slash);
    name = p.substr(slash + 1);
}

// The dot is searched for in the name alone, so dots in folder names don't count. "x.y/a.tar.gz"
// gives "x.y", "a.tar" and "gz"; ".cfg" gives an empty base and "cfg".
void SplitPathExt(const std::string& path, std::string& folder, std::string& base, std::string& ext) {
    std::string name;
    SplitPath(path, folder, name);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        base = name;
        ext.clear();
        return;
    }
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
}

// Does not normalise: a path holding only backslashes comes back whole as the name. The folder
// must not be the same string as path, because it is written before path is read for the name.
void SplitWidePath(const std::wstring& path, std::wstring& folder, std::wstring& name) {
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) {
        folder.clear();
        name = path;
        return;
    }
    folder = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
}

std::wstring ModuleDirectory() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return L"";
    return Utf8ToWide(exe.parent_path().string());
}

std::unique_ptr<Gdiplus::FontFamily> LoadPrivateFont(const std::wstring& path, std::wstring& familyName) {
    familyName.clear();
    // Held from the add to the clone, so no other load can change the collection between counting
    // and listing.
    std::lock_guard<std::mutex> lock(g_fontMutex);
    Gdiplus::PrivateFontCollection& fonts = FontCollection();
    fonts.AddFontFile(path.c_str());
    const int count = fonts.GetFamilyCount();
    if (count < 1) return nullptr;
    std::vector<Gdiplus::FontFamily> families(static_cast<size_t>(count));
    int found = 0;
    if (fonts.GetFamilies(count, families.data(), &found) != Gdiplus::Ok || found < 1) return nullptr;
    Gdiplus::WCHAR name[Gdiplus::LF_FACESIZE] = {};
    families[0].GetFamilyName(name);
    familyName = name;
    // The vector's families are destroyed on return, so the caller gets a clone of its own.
    return std::unique_ptr<Gdiplus::FontFamily>(families[0].Clone());
}

// True means the folder could be listed, not that it is gone: errors from the removals that follow
// are not reported.
bool DeleteDirectory(const std::wstring& path) {
    if (path.empty()) return false;
    const fs::path dir(WideToUtf8(NormalizePath(path)));
    if (dir.empty()) return false;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (ec || !fs::is_directory(st)) return false;  // a link to a folder is not entered
    // Opened before anything is deleted, so an unreadable folder returns false untouched.
    fs::directory_iterator probe(dir, ec);
    if (ec) return false;
    DeleteInside(dir);
    fs::remove(dir, ec);
    return true;
}

// Hashes in 64 KiB blocks, so memory use does not grow with the file. An empty file still gives a
// digest, that of zero bytes, which tells it apart from a failure.
std::string FileMd5(const std::wstring& path) {
    const std::string p = WideToUtf8(NormalizePath(path));
    if (p.empty()) return "";
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    base::MD5 md5;
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        md5.Update(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // A read error partway drops the digest, which would cover only part of the file.
    if (!ok) return "";
    return md5.ToHexString();
}

// Converted to UTF-8 once, on the first call. An index other than 1 gives the courseware text, so
// the array is never read out of bounds.
const std::string& ErrorText(int index) {
    static const std::string texts[2] = {base::WideToUtf8(kNotInitTexts[0]), base::WideToUtf8(kNotInitTexts[1])};
    return texts[index == 1 ? 1 : 0];
}

std::string NewGuidString() { return base::NewGuidText(base::GuidForm::kDigits32); }

std::string Int64ToString(int64_t value) { return base::Int64ToText(value); }

int TextToInt(const std::string& text) { return base::TextToInt(text); }

}  // namespace VKLiveWbss
