// The whiteboard's text, path, folder, MD5 and GUID helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "WbssTestSupport.h"
#include "WbssUtil.h"
#include "gdi/Gdiplus.h"

using namespace VKLiveWbss;
namespace fs = std::filesystem;

namespace {

// Each narrow row goes through both splitters, which must agree on the folder. Backslashes come
// back as forward slashes, and the last dot separates the extension: "b.c.pptx" gives "b.c" and
// "pptx", while ".hidden" gives an empty base and "hidden".
TEST(WbssUtil, SplitPathTable) {
    struct Case {
        std::string path, folder, name, base, ext;
    } cases[] = {
        {"C:/a/b.c.pptx", "C:/a", "b.c.pptx", "b.c", "pptx"},
        {"C:\\a\\b.txt", "C:/a", "b.txt", "b", "txt"},
        {"file", "", "file", "file", ""},
        {"/dir/", "/dir", "", "", ""},
        {"a/b/.hidden", "a/b", ".hidden", "", "hidden"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        std::string folder, name, base, ext;
        SplitPath(c.path, folder, name);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        SplitPathExt(c.path, folder, base, ext);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(base, c.base) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
    // The wide variant keeps the trailing slash on the folder, so folder and name join back into
    // the path: L"/a/b/" plus L"c.png". The narrow one drops it.
    struct WideCase {
        std::wstring path, folder, name;
    } wide[] = {{L"/a/b/c.png", L"/a/b/", L"c.png"}, {L"c.png", L"", L"c.png"}, {L"/x", L"/", L"x"}};
    for (const auto& c : wide) {
        std::wstring folder, name;
        SplitWidePath(c.path, folder, name);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
    }
    EXPECT_EQ(NormalizePath(std::string("a\\b/c")), "a/b/c");
    EXPECT_EQ(NormalizePath(std::wstring(L"a\\b")), L"a/b");
}

TEST(WbssUtil, DeleteDirectoryRemovesNestedFoldersButNotWhatLinksReach) {
    wbss_test::TempDir tmp;
    const fs::path root = tmp.Path() / "cache";
    const fs::path outside = tmp.Path() / "outside";
    fs::create_directories(root / "a" / "b");
    fs::create_directories(outside);
    std::ofstream(root / "a" / "b" / "f.txt") << "x";
    std::ofstream(root / "top.txt") << "y";
    std::ofstream(outside / "keep.txt") << "z";
    // The link sits inside the tree to be deleted. Following it instead of removing the link
    // itself would take keep.txt along.
    fs::create_directory_symlink(outside, root / "link");
    EXPECT_TRUE(DeleteDirectory(Utf8ToWide(root.string())));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // A missing folder and an empty path both answer false, so true means that a folder was really
    // there.
    EXPECT_FALSE(DeleteDirectory(Utf8ToWide((tmp.Path() / "missing").string())));
    EXPECT_FALSE(DeleteDirectory(L""));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    // A link to a folder is not a folder to delete.
    fs::create_directory_symlink(outside, tmp.Path() / "link2");
    EXPECT_FALSE(DeleteDirectory(Utf8ToWide((tmp.Path() / "link2").string())));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST(WbssUtil, FileMd5OfEmptyMissingAndKnownFiles) {
    wbss_test::TempDir tmp;
    // The unnamed stream closes at the end of its statement, which leaves an empty file on disk;
    // the next line relies on the same to flush "abc" before it is hashed.
    std::ofstream(tmp.File("empty"));
    std::ofstream(tmp.File("abc")) << "abc";
    // An empty file has a real digest, that of zero bytes. Empty text is thus left to mean that
    // nothing could be hashed, as for the missing file and the folder below.
    EXPECT_EQ(FileMd5(Utf8ToWide(tmp.File("empty"))), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(FileMd5(Utf8ToWide(tmp.File("abc"))), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(FileMd5(Utf8ToWide(tmp.File("missing"))), "");
    EXPECT_EQ(FileMd5(Utf8ToWide(tmp.Path().string())), "");
}

TEST(WbssUtil, ConversionsRoundTripAndStopAtNul) {
    const std::string chinese = "课件加载中";
    EXPECT_EQ(WideToUtf8(Utf8ToWide(chinese)), chinese);
    const std::string gbk = Utf8ToAnsi(chinese);
    // Five Chinese characters take two bytes each in GBK, hence 10; in UTF-8 they take 15.
    EXPECT_EQ(gbk.size(), 10u);
    EXPECT_EQ(AnsiToUtf8(gbk), chinese);
    EXPECT_EQ(AnsiToWide(WideToAnsi(L"白板")), L"白板");
    // The explicit length 5 puts the NUL and "cd" into the input; without it the string would
    // already end at "ab" and the check would prove nothing.
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(WideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(WideToUtf8(L"\uFFFD"), "\xEF\xBF\xBD");  // a real replacement character is valid
}

TEST(WbssUtil, InvalidInputGivesEmptyText) {
    // One bad byte voids the whole text: the valid "ab" before it is not returned either.
    EXPECT_EQ(Utf8ToWide("ab\xFF"), L"");
    EXPECT_EQ(Utf8ToWide("\xC0\x80"), L"");  // overlong
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8"), "");   // cut sequence
    // 0xD800 is half of a surrogate pair and no character by itself; 0x110000 on the next line is
    // one past the last Unicode code point, 0x10FFFF.
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "");
    EXPECT_EQ(WideToAnsi(std::wstring(1, static_cast<wchar_t>(0x110000))), "");
    EXPECT_EQ(AnsiToWide("\x81"), L"");  // a GBK lead byte without its trail byte
    EXPECT_EQ(AnsiToUtf8("ok\x81"), "");
}

TEST(WbssUtil, GuidTextIs32UpperHexAndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string g = NewGuidString();
        ASSERT_EQ(g.size(), 32u);
        for (char c : g) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << g;
        // The set drops duplicates, so a final size of 100 shows that no two texts were equal.
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(WbssUtil, TextsAndNumbers) {
    EXPECT_EQ(ErrorText(0), "课件未初始化完成");
    EXPECT_EQ(ErrorText(1), "白板未初始化完成");
    // The value does not fit in 32 bits, so a conversion that passes through int would fail here.
    EXPECT_EQ(Int64ToString(-9000000000LL), "-9000000000");
    EXPECT_EQ(TextToInt("42"), 42);
    // Empty and non-numeric text both give 0, which a caller cannot tell from a real "0".
    EXPECT_EQ(TextToInt(""), 0);
    EXPECT_EQ(TextToInt("x"), 0);
}

TEST(WbssUtil, ModuleDirectoryAndPrivateFont) {
    const std::wstring dir = ModuleDirectory();
    ASSERT_FALSE(dir.empty());
    // The folder has no trailing slash, so callers add their own, as the font path below does.
    EXPECT_NE(dir.back(), L'/');
    std::wstring name;
    auto family = LoadPrivateFont(dir + L"/uires/font/wbss_font.ttf", name);
    ASSERT_TRUE(family);
    EXPECT_EQ(name, L"WenQuanYi Micro Hei");
    // This second load depends on the first one having succeeded: the name it expects comes from
    // the font loaded above.
    std::wstring none;
    wbss_test::TempDir tmp;
    std::ofstream(tmp.File("bad.ttf")) << "no font";
    // The collection keeps the family it already has; a bad file adds nothing.
    auto again = LoadPrivateFont(Utf8ToWide(tmp.File("bad.ttf")), none);
    ASSERT_TRUE(again);
    EXPECT_EQ(none, L"WenQuanYi Micro Hei");
}

}  // namespace
