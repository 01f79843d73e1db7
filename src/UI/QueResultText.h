// Text sizes of the questionnaire statistics windows: the display width of option texts, their cut to a width, and
// the height a wrapped text takes in a list row.
//
// Threads: UI thread (the measuring needs the toolkit's render factory).
#pragma once

#include <string>

#include "toolkit/IRenderTarget.h"

// The display width of `text`: 2 for every character above U+00FF (a character above U+FFFF too), 1 for any other.
int TextWidth(const std::string& text);

// `text` cut before the first character that takes its running width above `limit`, followed by "..."; whole
// characters only.
std::string TruncateText(const std::string& text, int limit);

// The height of `text` wrapped to `width` pixels in the described font: (character height + `lineGap`) per line.
// Lines are found by measuring runs of characters, the guess starting from the width of "你". A failed measurement
// gives one line of `size` + `lineGap`. `factory` null: the application's render factory.
int MeasureTextHeight(const std::string& text, int width, int lineGap, bool bold, bool italic, int size,
                      const std::string& face, toolkit::IRenderFactory* factory = nullptr);
