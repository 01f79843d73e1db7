// The core-library engine's own configuration file (vksdk_config) and its microphone-mix setting "mic_mix".
#include <jansson.h>

#include <cstdlib>
#include <exception>

#include "common/JsonUtil.h"
#include "libVkLiveSdk/SdkConfigFile.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

namespace {

#define TXT_FILE_NAME "vksdk_config"
#define TXT_MIC_MIX_KEY "mic_mix"
// Marks a missing setting, so a stored -1 can't be told apart from no setting at all.
constexpr int kNoMix = -1;

#define TXT_LOADED "sdk::loadConfig config(%s) success ent:%d len:%d/%d"
#define TXT_LOADED_TEXT "sdk::loadConfig:'%s'"
#define TXT_LOAD_FAILED "sdk::loadConfig ec:'%s'"
#define TXT_UPDATE_EMPTY "sdk::updateConfig config is null."
#define TXT_UPDATE_NO_PATH "sdk::updateConfig config path(is none) not exist."
#define TXT_UPDATED "sdk::updateConfig config(%s) success ent:%d L:%d"
#define TXT_UPDATE_FAILED "sdk::updateConfig ec:'%s'"
#define TXT_CONFIG_NONE "sdk::initMicMix config is none."
#define TXT_CONFIG_TEXT "sdk::Config:'%s'"
#define TXT_PARSE_ERROR "sdk::initMicMix config('%s') parse error"
#define TXT_MIX_CMD "sdk::initMicMix cmd:%d"
#define TXT_RECV_CMD "sdk recv cmd %d to mix mic. #user_data:%p"
#define TXT_SAME_CMD "sdk recv cmd %d/%d not update config"

// The strict parse: a repeated key fails the whole text.
VKLIVE_COMMON::JsonPtr ParseStrict(const std::string& text) { return VKLIVE_COMMON::JsonLoad(text); }

// "mic_mix" of an object; -1 when missing or not an integer.
int MicMixOf(const json_t* root) {
    // The reference is borrowed from the root and must not be released here. A missing key gives
    // null, which the integer check rejects.
    const json_t* value = json_object_get(root, TXT_MIC_MIX_KEY);
    if (!json_is_integer(value)) return kNoMix;
    return static_cast<int>(json_integer_value(value));
}

}  // namespace

// Reads the file before taking the lock, then remembers its path, form and text for updateConfig.
// Returns empty text on failure, including a std::exception.
std::string VelkanLiveSDKImpl::loadConfig(const std::string& path) {
    try {
        // The name is appended without a separator, so the log path has to end with one.
        const std::string file = path.empty() ? std::string(GetLogPath()) + TXT_FILE_NAME : path;
        const SdkConfigFile::Content content = SdkConfigFile::read(file);
        {
            std::lock_guard<std::mutex> lock(m_configLock);
            // Kept even when the read fails, so that a later updateConfig still has a target.
            m_configPath = file;
            // A file that couldn't be opened says nothing about its form, so the earlier flag
            // stays. An empty read likewise keeps the earlier text, although the caller gets an
            // empty string.
            if (content.opened) m_configScrambled = content.scrambled;
            if (!content.text.empty()) m_configText = content.text;
        }
        const int length = static_cast<int>(content.text.size());
        if (content.text.empty()) {
            ONAIR_LOGE(TXT_LOADED, file.c_str(), content.scrambled ? 1 : 0, length, content.lastRead);
            return std::string();
        }
        ONAIR_LOGI(TXT_LOADED, file.c_str(), content.scrambled ? 1 : 0, length, content.lastRead);
        ONAIR_LOGI(TXT_LOADED_TEXT, content.text.c_str());
        return content.text;
    } catch (const std::exception& e) {
        ONAIR_LOGE(TXT_LOAD_FAILED, e.what());
        return std::string();
    }
}

// Needs an earlier loadConfig, which sets the path, and writes the file in the form that load
// found.
void VelkanLiveSDKImpl::updateConfig(const std::string& text) {
    try {
        if (text.empty()) {
            ONAIR_LOGE(TXT_UPDATE_EMPTY);
            return;
        }
        // Held through the file write, so concurrent updates reach memory and file in the same
        // order.
        std::lock_guard<std::mutex> lock(m_configLock);
        if (m_configPath.empty()) {
            ONAIR_LOGE(TXT_UPDATE_NO_PATH);
            return;
        }
        // Replaced before the write, so after a failed write the memory holds the new text while
        // the call only logs the error.
        m_configText = text;
        const int written = SdkConfigFile::write(m_configPath, text, m_configScrambled);
        if (written <= 0) {
            ONAIR_LOGE(TXT_UPDATED, m_configPath.c_str(), m_configScrambled ? 1 : 0, 0);
            return;
        }
        ONAIR_LOGI(TXT_UPDATED, m_configPath.c_str(), m_configScrambled ? 1 : 0, written);
    } catch (const std::exception& e) {
        ONAIR_LOGE(TXT_UPDATE_FAILED, e.what());
    }
}

// Returns a copy, so callers can parse it without the lock and then call updateConfig, which takes
// the lock itself.
std::string VelkanLiveSDKImpl::configText() const {
    std::lock_guard<std::mutex> lock(m_configLock);
    return m_configText;
}

// Works on the text in memory, so loadConfig has to run first. Empty text, text that isn't a JSON
// object and a missing "mic_mix" each end here with an error log.
void VelkanLiveSDKImpl::initMicMix() {
    const std::string text = configText();
    if (text.empty()) {
        ONAIR_LOGE(TXT_CONFIG_NONE);
        return;
    }
    ONAIR_LOGI(TXT_CONFIG_TEXT, text.c_str());
    VKLIVE_COMMON::JsonPtr root = ParseStrict(text);
    if (!json_is_object(root.get())) {
        ONAIR_LOGE(TXT_PARSE_ERROR, text.c_str());
        return;
    }
    const int command = MicMixOf(root.get());
    if (command == kNoMix) {
        ONAIR_LOGE(TXT_MIX_CMD, command);
        return;
    }
    ONAIR_LOGI(TXT_MIX_CMD, command);
    MicMixCommand(command, this);
}

// Stores the command as "mic_mix" in the configuration of the global instance; userData is only
// logged. The other keys are kept, since the whole object is parsed, changed and written back.
void VelkanLiveSDKImpl::MicMixCommand(int command, void* userData) {
    ONAIR_LOGI(TXT_RECV_CMD, command, userData);
    // Null when there is no instance or it is of another class.
    auto* sdk = dynamic_cast<VelkanLiveSDKImpl*>(VelkanLiveSDK::getInstance());
    if (sdk == nullptr) return;
    const std::string text = sdk->configText();
    ONAIR_LOGI(TXT_CONFIG_TEXT, text.c_str());
    VKLIVE_COMMON::JsonPtr root = ParseStrict(text);
    // Unusable text is replaced by an empty object, so command 1 then yields {"mic_mix":1}.
    if (!json_is_object(root.get())) root.reset(json_object());
    const int stored = MicMixOf(root.get());
    // An unchanged value skips the file write. Command -1 with no stored key also ends here, as a
    // missing key reads as -1.
    if (stored == command) {
        ONAIR_LOGI(TXT_SAME_CMD, command, stored);
        return;
    }
    // Takes over the reference to the new integer, so it needs no release here.
    json_object_set_new(root.get(), TXT_MIC_MIX_KEY, json_integer(command));
    char* dumped = json_dumps(root.get(), JSON_COMPACT);
    // A failed dump becomes empty text, which the check below keeps from replacing the
    // configuration.
    const std::string updated = dumped != nullptr ? dumped : "";
    free(dumped);
    ONAIR_LOGI(TXT_CONFIG_TEXT, updated.c_str());
    if (!updated.empty()) sdk->updateConfig(updated);
}

}  // namespace NS_VelkanliveSdk
