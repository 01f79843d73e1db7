// The endpoint enumerator and property store over the synthetic endpoints.
#include <gtest/gtest.h>

#include "audio/AudioEndpoints.h"
#include "audio/DeviceEnumerator.h"
#include "audio/WideText.h"

namespace {

// Checks the path from an endpoint id to its friendly name. FriendlyName makes the calls in order,
// enumerator, device, property store, value, and the tests vary what the endpoint set answers:
// present, unplugged, unknown or scripted to fail.
class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override {
        audio::test::Reset();
        audio::test::AddEndpoint(
            {"{0.0.1.00000000}.{mic}", "Microphone (USB Audio Device)", audio::DataFlow::Capture, "USB Audio Device"});
    }
    void TearDown() override { audio::test::Reset(); }

    // Returns the code of the first step that fails. The name is written only if the value step is
    // reached, so after an earlier failure it keeps its old content.
    static win::HRESULT FriendlyName(const std::string& id, std::string* name) {
        std::shared_ptr<audio::DeviceEnumerator> enumerator;
        win::HRESULT hr = audio::DeviceEnumerator::Create(&enumerator);
        if (win::FAILED(hr)) return hr;
        std::shared_ptr<audio::MMDevice> device;
        hr = enumerator->GetDevice(audio::WidenText(id), &device);
        if (win::FAILED(hr)) return hr;
        std::shared_ptr<audio::PropertyStore> store;
        hr = device->OpenPropertyStore(audio::STGM_READ, &store);
        if (win::FAILED(hr)) return hr;
        std::wstring wide;
        hr = store->GetValue(audio::PKEY_Device_FriendlyName, &wide);
        *name = audio::NarrowText(wide);
        return hr;
    }
};

TEST_F(EndpointTest, FriendlyNameOfAKnownEndpointEvenWhenUnplugged) {
    std::string name;
    EXPECT_EQ(FriendlyName("{0.0.1.00000000}.{mic}", &name), win::S_OK);
    EXPECT_EQ(name, "Microphone (USB Audio Device)");
    audio::test::Unplug("{0.0.1.00000000}.{mic}");
    // Cleared so that the second lookup cannot pass on the text left by the first.
    name.clear();
    EXPECT_EQ(FriendlyName("{0.0.1.00000000}.{mic}", &name), win::S_OK);
    EXPECT_EQ(name, "Microphone (USB Audio Device)");
}

TEST_F(EndpointTest, UnknownIdAndScriptedFailuresAnswerTheirCodes) {
    std::string name;
    EXPECT_EQ(FriendlyName("{0.0.1.00000000}.{other}", &name), audio::E_NOTFOUND);
    EXPECT_EQ(static_cast<uint32_t>(audio::E_NOTFOUND), 0x80070490u);
    // The names follow the steps of FriendlyName, so each round stops one call further on.
    for (const char* call : {"CoCreateInstance", "GetDevice", "OpenPropertyStore", "GetValue"}) {
        SCOPED_TRACE(call);
        audio::test::FailCall(call, 0x80004005u);
        EXPECT_EQ(FriendlyName("{0.0.1.00000000}.{mic}", &name), win::E_FAIL);
        // Without this the earlier call would still fail and the next round would never reach its
        // own.
        audio::test::ClearFailures();
    }
}

}  // namespace
