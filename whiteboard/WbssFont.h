// The whiteboard font: the font file "uires/font/wbss_font.ttf" beside the program, through the private font
// collection; "Arial" (which maps to the same one font) when the file yields no family. Every whiteboard text uses it.
//
// Threads: any thread; made once, on first use, and kept for the process.
#pragma once

namespace Gdiplus {
class FontFamily;
}

namespace VKLiveWbss {

const Gdiplus::FontFamily& WhiteboardFontFamily();

}  // namespace VKLiveWbss
