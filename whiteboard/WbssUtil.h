// Text, path, folder, MD5, GUID and number helpers shared by the whiteboard document, its file service and its HTTP
// client. Conversions, numbers, MD5 and GUIDs come from the base library; this file gives them the names the
// whiteboard uses. Paths use "/".
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Gdiplus {
class FontFamily;
}

namespace VKLiveWbss {

// Conversions follow base::kWhiteboardText (base/TextCodec.h): they end at the first NUL; invalid input gives empty
// text; a character the ANSI code page lacks becomes "?".
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

// A copy with every "\" turned into "/".
std::string NormalizePath(const std::string& path);
std::wstring NormalizePath(const std::wstring& path);
// At the last "/": folder (without it) and name; no "/": empty folder and the whole path.
void SplitPath(const std::string& path, std::string& folder, std::string& name);
// As SplitPath; then the name's last "." splits base name and extension (without the dot).
void SplitPathExt(const std::string& path, std::string& folder, std::string& base, std::string& ext);
// At the last "/": folder (with it) and name.
void SplitWidePath(const std::wstring& path, std::wstring& folder, std::wstring& name);
// The folder of the running program, without a final "/", from /proc/self/exe.
std::wstring ModuleDirectory();
// Adds a font file to the process-wide private collection; the first family's copy and its name, or null.
std::unique_ptr<Gdiplus::FontFamily> LoadPrivateFont(const std::wstring& path, std::wstring& familyName);
// Deletes the folder and everything in it. Links are removed, never followed. An empty path deletes nothing.
// Answers whether the folder could be listed.
bool DeleteDirectory(const std::wstring& path);
// The file's MD5 as 32 lower-case hex digits; empty when it cannot be read.
std::string FileMd5(const std::wstring& path);
// The not-initialised texts: 0 courseware, 1 whiteboard.
const std::string& ErrorText(int index);
std::string NewGuidString();
std::string Int64ToString(int64_t value);
int TextToInt(const std::string& text);

}  // namespace VKLiveWbss
