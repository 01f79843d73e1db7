// The core-library engine's speaker check before a publish: the default microphone's boost parts go to their minimum
// and, when several speakers are configured, the "speakers" render endpoint gets a plain 48 kHz stereo format in the
// registry (Windows 7 and 10 only). On this platform the registry is the win layer's store: no system audio setting
// changes.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/AudioVolumeLevel.h"
#include "audio/DeviceTopology.h"
#include "audio/DirectSound.h"
#include "audio/TopologyPart.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "util/OnairLog.h"
#include "win/Com.h"
#include "win/Process.h"
#include "win/Registry.h"
#include "win/Version.h"
#include "win/Wow64.h"

// Two steps run from speakerCheck(). The first follows the default capture endpoint's topology
// from connector to connector and sets parts with a known boost name to their lowest level. The
// second reads the DirectSound speaker configuration and, when it is below a limit, goes through
// the render endpoints in the registry and writes a fixed set of format values to the first one
// that carries the speakers name. The steps share no state, so a failure in the first does not
// keep the second from running. Failures go to the log, not to the caller of speakerCheck().
#define LOG_COM_INIT "Failed CoInitializeEx: hr = 0x%08x\n"
#define LOG_NO_ENUMERATOR "Couldn't get device enumerator: hr = 0x%08x\n"
#define LOG_NO_ENDPOINT "Couldn't get default audioendpoint: hr = 0x%08x\n"
#define LOG_NO_TOPOLOGY "Couldn't activite devicetopology: hr = 0x%08x\n"
#define LOG_NO_CONNECTOR "Couldn't get connector: hr = 0x%08x\n"
#define LOG_CONNECTED_TO "get connectored to err = 0x%08x\n"
#define LOG_QUERY_PART "query part interface err = 0x%08x\n"
#define LOG_ENUM_OUTGOING "enum parts outgoing err = 0x%08x\n"
#define LOG_GET_PART "get part err = 0x%08x\n"
#define LOG_QUERY_CONNECTOR "query connector interface err = 0x%08x\n"
#define LOG_BOOST_SET "find mic enhancement to set."
#define LOG_NO_SOUND "#speaker check- create sound fail\n"
#define LOG_NO_SPEAKER_CONFIG "can't get speaker config."
#define LOG_MULTI_SPEAKERS "find mutil speakers, channel:%ld"
#define LOG_SPEAKERS "#speakers> channel:%ld"
#define LOG_WIN7 "#detecting win7 for speackers detecting."
#define LOG_WIN10 "#detecting win10 for speackers detecting."
#define LOG_OTHER_OS "#not support for mutil speackers detecting."
#define LOG_NOT_64BIT "#Is not 64bit system, do not speaker set."
#define LOG_RENDER_OPEN "#Reg> open audio render fail."
#define LOG_RENDER_NONE "#Reg> there are not render key."
#define LOG_RENDER_INFO "#Reg> query render key info fail"
#define LOG_RENDER_EMPTY "#Reg> render sub key == 0"
#define LOG_RENDER_COUNT "#Reg> render sub key :%ld"
#define LOG_SUBKEY_ENUM "#Reg> enum sub key fail"
#define LOG_PROPS_OPEN "#Reg> open render properties fial"
#define LOG_PROPS_NONE "#Reg> no render properties sub key."
#define LOG_PROPS_INFO "#Reg> query render sub key info fail"
#define LOG_NO_TARGET "#Reg> there are not render target key."
#define REG_RENDER_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render"
#define REG_PROPERTIES "\\Properties"

namespace NS_VelkanliveSdk {

namespace {

// The boost parts' names.
const wchar_t* const kBoostNames[] = {L"麦克风增强", L"麦克风加强"};
// "扬声器" in code page 936.
constexpr char kSpeakersGbk[] = "\xD1\xEF\xC9\xF9\xC6\xF7";
// Configuration values from this one on carry a speaker geometry or name a single plain layout.
constexpr win::DWORD kMultiSpeakerLimit = 10;
// Size in bytes of the name and data buffers. A registry key name has at most 255 characters, so
// it fits with its terminator.
constexpr win::DWORD kRegNameBytes = 260;

// One value the fix writes: name, type, content (twelve little-endian words for a blob, one word for a DWORD) and
// the line of its failure.
struct FixValue {
    const char* name;
    win::DWORD type;
    std::vector<uint32_t> words;
    const char* failLine;
};

// The table is built on the first call and lives until the process ends, so the reference stays
// valid. The order of the entries is the order in which FixIfSpeakers() writes them.
const std::vector<FixValue>& FixValues() {
    static const std::vector<FixValue> values = {
        {"{f19f064d-082c-4e27-bc73-6882a1bb8e4c},0",
         win::REG_BINARY,
         {0x4D590041, 1, 0x0002FFFE, 0x0000BB80, 0x0005DC00, 0x00200008, 0x00180016, 3, 1, 0x00100000, 0xAA000080,
          0x719B3800},
         "#Reg> set value1(0) fail."},
        {"{e4870e26-3cc5-4cd2-ba46-ca0a9a70ed04},0",
         win::REG_BINARY,
         {0x00040041, 1, 0x0002FFFE, 0x0000BB80, 0x0005DC00, 0x00200008, 0x00200016, 3, 3, 0x00100000, 0xAA000080,
          0x719B3800},
         "#Reg> set value2(0) fail."},
        {"{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},3", win::REG_DWORD, {3}, "#Reg> set value(3) fail."},
        {"{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},6", win::REG_DWORD, {3}, "#Reg> set value(6) fail."},
        {"{3d6e1656-2e50-4c4c-8d85-d0acae3c6c68},2",
         win::REG_BINARY,
         {0x00020041, 1, 0x0002FFFE, 0x0000BB80, 0x0005DC00, 0x00200008, 0x00200016, 3, 3, 0x00100000, 0xAA000080,
          0x719B3800},
         "#Reg> set valu2(2) fail."},
    };
    return values;
}

// Lays each word out lowest byte first, whatever the byte order of the machine: 0x0002FFFE becomes
// FE FF 02 00. Twelve words give 48 bytes, and the single word of a DWORD value gives 03 00 00 00.
std::vector<win::BYTE> LittleEndian(const std::vector<uint32_t>& words) {
    std::vector<win::BYTE> bytes;
    bytes.reserve(words.size() * 4);
    for (uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<win::BYTE>(word >> shift));
    }
    return bytes;
}

// HRESULT is signed, while the log formats print it with %08x, which takes an unsigned argument.
unsigned Hex(win::HRESULT hr) { return static_cast<unsigned>(hr); }

// Closes a registry key when it goes out of scope.
class KeyCloser {
public:
    // Takes over the key: nothing else may close it afterwards. A null key is accepted and left
    // alone.
    explicit KeyCloser(win::HKEY key) : key_(key) {}
    ~KeyCloser() {
        if (key_ != nullptr) win::RegCloseKey(key_);
    }
    // A copy would close the same key a second time.
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    win::HKEY key_;
};

// Undoes the check's own COM initialisation when it goes out of scope.
class ComScope {
public:
    // The constructor initialises nothing. Create the object only after CoInitialize() has
    // succeeded, or the destructor would undo an initialisation that was not made here.
    ComScope() = default;
    ~ComScope() { win::CoUninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

// Compares the whole name, so a part whose name has extra text or is in another language does not
// count as a boost part.
bool IsBoostName(const std::wstring& name) {
    for (const wchar_t* boost : kBoostNames) {
        if (name == boost) return true;
    }
    return false;
}

// Sets the part to its channel-0 minimum when it offers a volume level and is a boost part.
void LowerIfBoost(const audio::TopologyPart& part, const std::wstring& name) {
    // A part without a volume level is left quietly; so is one that has a level but another name,
    // since both conditions must hold before anything is set.
    std::shared_ptr<audio::AudioVolumeLevel> level;
    if (win::FAILED(part.ActivateVolumeLevel(&level)) || !IsBoostName(name)) return;
    float minDb = 0.0f, maxDb = 0.0f, stepDb = 0.0f;
    level->GetLevelRange(0, &minDb, &maxDb, &stepDb);
    // The minimum read from channel 0 is applied to every channel of the part.
    level->SetLevelUniform(minDb, nullptr);
    ONAIR_LOGI(LOG_BOOST_SET);
}

// Walks the parts after `part` within its topology; answers the connector the walk met, null when none.
std::shared_ptr<audio::TopologyPart> WalkParts(std::shared_ptr<audio::TopologyPart> part) {
    // Only the first outgoing part is followed at each step, so parallel branches are not visited.
    // The part passed in is the starting point: its own name and type are not looked at.
    std::shared_ptr<audio::TopologyPart> nextConnector;
    while (part) {
        std::vector<std::shared_ptr<audio::TopologyPart>> outgoing;
        // The loop has no exit but a failed call, so the end of a path shows up here or in
        // GetPart() below, and the log line does not by itself mean trouble.
        win::HRESULT hr = part->EnumPartsOutgoing(&outgoing);
        if (win::FAILED(hr)) {
            ONAIR_LOGI(LOG_ENUM_OUTGOING, Hex(hr));
            break;
        }
        std::shared_ptr<audio::TopologyPart> next;
        hr = audio::TopologyPart::GetPart(outgoing, 0, &next);
        if (win::FAILED(hr)) {
            ONAIR_LOGI(LOG_GET_PART, Hex(hr));
            break;
        }
        std::wstring name;
        next->GetName(&name);
        audio::PartType type = audio::PartType::Subunit;
        next->GetPartType(&type);
        // Meeting a connector does not stop the walk. If a later part is a connector too, it
        // replaces this one, so the caller gets the last connector reached.
        if (type == audio::PartType::Connector) {
            hr = next->QueryConnector(&nextConnector);
            if (win::FAILED(hr)) {
                ONAIR_LOGI(LOG_QUERY_CONNECTOR, Hex(hr));
                break;
            }
        }
        LowerIfBoost(*next, name);
        part = next;
    }
    return nextConnector;
}

// The key path of a render endpoint's properties.
std::string PropertiesPath(const char* endpointKey) {
    // For an endpoint key named {id} the result is the render key's path followed by
    // \{id}\Properties. It is relative to HKEY_LOCAL_MACHINE, not to the opened render key.
    return std::string(REG_RENDER_KEY) + "\\" + endpointKey + REG_PROPERTIES;
}

// Only NotTarget lets the caller go on to the next endpoint; the other two end the search.
enum class EndpointResult { Fixed, WriteFailed, NotTarget };

// Writes the five values when one of the key's string values is "扬声器".
EndpointResult FixIfSpeakers(win::HKEY properties, win::DWORD valueCount) {
    for (win::DWORD index = 0; index < valueCount; ++index) {
        char name[kRegNameBytes] = {};
        // The extra byte is never offered to the registry call, so the text stays terminated for
        // strcmp() even when the stored string has no terminator and fills the buffer.
        win::BYTE data[kRegNameBytes + 1] = {};
        // Both lengths are in-out arguments: the call replaces them with the sizes it found, so
        // they are set to the full buffer again on each pass.
        win::DWORD nameLength = kRegNameBytes;
        win::DWORD dataLength = kRegNameBytes;
        win::DWORD type = 0;
        // A value that cannot be read, for example because its data is longer than 260 bytes, is
        // skipped like one of another type; it does not end the search.
        if (win::RegEnumValueA(properties, index, name, &nameLength, nullptr, &type, data, &dataLength) !=
                win::ERROR_SUCCESS ||
            type != win::REG_SZ) {
            continue;
        }
        // A comparison of raw bytes: the same text held in another encoding, such as UTF-8, does
        // not match.
        if (std::strcmp(reinterpret_cast<const char*>(data), kSpeakersGbk) != 0) continue;
        // There is no rollback: if the third write fails, the first two values stay. Both outcomes
        // return at once, so the index is not used again after the writes may have added values to
        // the key.
        for (const FixValue& value : FixValues()) {
            const std::vector<win::BYTE> bytes = LittleEndian(value.words);
            if (win::RegSetValueExA(properties, value.name, 0, value.type, bytes.data(),
                                    static_cast<win::DWORD>(bytes.size())) != win::ERROR_SUCCESS) {
                ONAIR_LOGW("%s", value.failLine);
                return EndpointResult::WriteFailed;
            }
        }
        return EndpointResult::Fixed;
    }
    return EndpointResult::NotTarget;
}

}  // namespace

void VelkanLiveSDKImpl::speakerCheck() {
    // Runs on every check, whatever the speaker configuration is.
    setMicBoostToMinimum();
    if (hasMultiSpeakerConfig()) fixSpeakerFormat();
}

void VelkanLiveSDKImpl::setMicBoostToMinimum() {
    win::HRESULT hr = win::CoInitialize(nullptr);
    if (win::FAILED(hr)) {
        ONAIR_LOGE(LOG_COM_INIT, Hex(hr));
        return;
    }
    // Declared before the topology and connector pointers on purpose: locals are destroyed in
    // reverse order, so those objects are released before COM is uninitialised. The early returns
    // below are covered too.
    ComScope com;
    hr = audio::DeviceTopology::CreateEnumerator();
    if (win::FAILED(hr)) {
        ONAIR_LOGE(LOG_NO_ENUMERATOR, Hex(hr));
        return;
    }
    std::string endpointId;
    // Asks for the console role only. Windows can hold a different default microphone for
    // communications, and that one is not looked up here.
    hr = audio::DeviceTopology::GetDefaultAudioEndpoint(audio::eCapture, audio::eConsole, &endpointId);
    if (win::FAILED(hr)) {
        ONAIR_LOGE(LOG_NO_ENDPOINT, Hex(hr));
        return;
    }
    std::shared_ptr<audio::DeviceTopology> topology;
    hr = audio::DeviceTopology::Activate(endpointId, &topology);
    if (win::FAILED(hr)) {
        ONAIR_LOGE(LOG_NO_TOPOLOGY, Hex(hr));
        return;
    }
    std::shared_ptr<audio::TopologyPart> connector;
    hr = topology->GetConnector(0, &connector);
    if (win::FAILED(hr)) {
        ONAIR_LOGE(LOG_NO_CONNECTOR, Hex(hr));
        return;
    }
    // Each turn crosses one connection: from the connector to its counterpart, from there to the
    // part interface, then through the parts behind it. WalkParts() hands back the connector for
    // the next turn, or null when it met none, which ends the loop.
    while (connector) {
        std::shared_ptr<audio::TopologyPart> connectedTo;
        hr = connector->GetConnectedTo(&connectedTo);
        if (win::FAILED(hr)) {
            ONAIR_LOGI(LOG_CONNECTED_TO, Hex(hr));
            break;
        }
        std::shared_ptr<audio::TopologyPart> part;
        hr = connectedTo->QueryPart(&part);
        if (win::FAILED(hr)) {
            ONAIR_LOGI(LOG_QUERY_PART, Hex(hr));
            break;
        }
        connector = WalkParts(part);
    }
}

bool VelkanLiveSDKImpl::hasMultiSpeakerConfig() {
    std::shared_ptr<audio::DirectSound> sound;
    // When the configuration cannot be read, the answer is false, so the registry stays untouched.
    if (win::FAILED(audio::DirectSound::Create(nullptr, &sound))) {
        ONAIR_LOGE(LOG_NO_SOUND);
        return false;
    }
    win::DWORD config = 0;
    if (win::FAILED(sound->GetSpeakerConfig(&config))) {
        ONAIR_LOGW(LOG_NO_SPEAKER_CONFIG);
        return false;
    }
    // DirectSound packs a geometry into the high word, so such a value is far above the limit:
    // layout 4 with geometry 20 is 0x00140004, or 1310724, and answers false. A bare 6 answers
    // true.
    if (config < kMultiSpeakerLimit) {
        ONAIR_LOGI(LOG_MULTI_SPEAKERS, static_cast<long>(config));
        return true;
    }
    ONAIR_LOGI(LOG_SPEAKERS, static_cast<long>(config));
    return false;
}

// Answers true only when all five values were written to one endpoint. A false can mean an
// unsupported system, a registry failure or no matching endpoint; the log line tells which.
bool VelkanLiveSDKImpl::fixSpeakerFormat() {
    win::OsVersionInfo version;
    win::GetVersionEx(&version);
    // Version 6.1 is Windows 7. Windows 8 and 8.1, which are 6.2 and 6.3, fall to the last branch
    // and are not changed.
    if (version.majorVersion == 6 && version.minorVersion == 1) {
        ONAIR_LOGI(LOG_WIN7);
    } else if (version.majorVersion == 10 && version.minorVersion == 0) {
        ONAIR_LOGI(LOG_WIN10);
    } else {
        ONAIR_LOGI(LOG_OTHER_OS);
        return false;
    }
    const win::IsWow64ProcessFn isWow64 = win::FindIsWow64Process();
    win::BOOL wow64 = 0;
    if (isWow64 == nullptr || isWow64(win::GetCurrentProcessId(), &wow64) == 0) {
        ONAIR_LOGI(LOG_NOT_64BIT);
        return false;
    }
    // A 32-bit process on 64-bit Windows is redirected to a separate view of HKLM\SOFTWARE. This
    // flag selects the 64-bit view, and each open below must carry it.
    const win::REGSAM view = wow64 != 0 ? win::KEY_WOW64_64KEY : 0;

    win::HKEY render = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, REG_RENDER_KEY, 0, win::KEY_READ | view, &render) !=
        win::ERROR_SUCCESS) {
        ONAIR_LOGW(LOG_RENDER_OPEN);
        return false;
    }
    if (render == nullptr) {
        ONAIR_LOGW(LOG_RENDER_NONE);
        return false;
    }
    KeyCloser renderCloser(render);
    win::DWORD subKeys = 0;
    if (win::RegQueryInfoKeyA(render, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr) != win::ERROR_SUCCESS) {
        ONAIR_LOGW(LOG_RENDER_INFO);
        return false;
    }
    if (subKeys == 0) {
        ONAIR_LOGW(LOG_RENDER_EMPTY);
        return false;
    }
    ONAIR_LOGI(LOG_RENDER_COUNT, static_cast<long>(subKeys));
    for (win::DWORD index = 0; index < subKeys; ++index) {
        char name[kRegNameBytes] = {};
        // In-out argument, set to the full buffer again for each key.
        win::DWORD nameLength = kRegNameBytes;
        if (win::RegEnumKeyExA(render, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            win::ERROR_SUCCESS) {
            ONAIR_LOGW(LOG_SUBKEY_ENUM);
            return false;
        }
        win::HKEY properties = nullptr;
        // Write access is asked for here only; the render key itself is opened for reading. One
        // endpoint whose properties do not open ends the whole search, so later endpoints are not
        // tried.
        if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, PropertiesPath(name).c_str(), 0,
                               win::KEY_READ | win::KEY_SET_VALUE | view, &properties) != win::ERROR_SUCCESS) {
            ONAIR_LOGW(LOG_PROPS_OPEN);
            return false;
        }
        if (properties == nullptr) {
            ONAIR_LOGW(LOG_PROPS_NONE);
            return false;
        }
        // Scoped to the loop body, so each endpoint's key is closed before the next one is opened,
        // and on the returns below as well.
        KeyCloser propertiesCloser(properties);
        win::DWORD values = 0;
        if (win::RegQueryInfoKeyA(properties, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                  nullptr, nullptr, nullptr) != win::ERROR_SUCCESS) {
            ONAIR_LOGW(LOG_PROPS_INFO);
            return false;
        }
        const EndpointResult result = FixIfSpeakers(properties, values);
        // The first match ends the search; a second endpoint with the same name keeps its format.
        if (result == EndpointResult::Fixed) return true;
        if (result == EndpointResult::WriteFailed) return false;
    }
    ONAIR_LOGW(LOG_NO_TARGET);
    return false;
}

}  // namespace NS_VelkanliveSdk
