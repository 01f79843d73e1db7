// Texts of the live-quiz windows: participant counts, and record texts prepared for the toolkit's static texts.
//
// Threads: any.
#pragma once

#include <cstdint>
#include <string>

namespace liveanswer {

// Up to 10000 the count itself ("10000"); above, tens of thousands with one decimal cut, not rounded, and "万"
// (12999 gives "1.2万", 20000 "2.0万").
std::string FormatPeopleCount(int64_t count);
// A UTF-8 record text as wide text with every ampersand doubled, so that a static text shows it as it stands.
std::wstring ShownText(const std::string& utf8);

}  // namespace liveanswer
