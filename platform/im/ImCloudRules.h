// What the IM cloud takes from a party, as the real cloud limits it: one JSON object per message with an element array,
// no element that only the cloud makes (group tips and group reports), a bounded size and element count, and a bounded
// rate of sends per party. The hub server applies these to every message a party of the "im" layer sends; the
// in-process hub's clients check the same message rules before they send.
//
// Threads: plain constants and functions; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace im {

// One message's JSON text: a custom element carries at most 8191 bytes of data and of description, which JSON
// escaping may double.
inline constexpr size_t kMaxMessageBytes = 64 * 1024;
// Elements of one message (the clients send one).
inline constexpr size_t kMaxMessageElements = 16;
// A member's sends: so many per second on average, and so many at once after a pause. A flood of one member then
// fills at most 15 of the 20 lines a chat view takes in half a second, so the others' lines still show. The
// platform's own party (kPlatformSender) is not limited: its notices follow the platform's requests.
inline constexpr double kSendsPerSecond = 10;
inline constexpr double kSendBurst = 10;
inline constexpr char kPlatformSender[] = "administrator";

// Why a message a party sends may not travel (one line for a log and the sender's completion); empty when it may.
std::string RefusalOf(const std::string& messageJson);

}  // namespace im
