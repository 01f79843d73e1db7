// The one GUID maker of the tree: random (version 4, RFC 4122) GUIDs from the kernel's random source, and their
// texts in the shapes the deliverables use.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace base {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

// Fills `out` with a new GUID. False (out zeroed) when the random source refuses.
bool NewGuid(Guid& out);

// Upper-case hexadecimal digits of data1, data2, data3 and data4 in order, grouped as named.
enum class GuidForm {
    kDigits32,          // "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX": the client's and the whiteboard's request nonces
    kDashed8_4_4_4_12,  // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX": the client's message ids
    kDashed8_4_4_16,    // "XXXXXXXX-XXXX-XXXX-XXXXXXXXXXXXXXXX": the media library's ids
};
std::string GuidToText(const Guid& guid, GuidForm form);
// A new GUID as text; "" when none could be made.
std::string NewGuidText(GuidForm form);

// Test control: the next `count` GUIDs fail as if the random source refused.
void FailNextGuidsForTest(int count);

}  // namespace base
