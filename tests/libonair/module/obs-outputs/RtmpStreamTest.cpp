// The RTMP output's defaults, properties and names, and the module's entry points (no libobs core needed).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <obs-module.h>

#include "module/ModuleText.h"
#include "module/obs-outputs/NetIf.h"
#include "module/obs-outputs/ObsOutputsModule.h"
#include "module/obs-outputs/RtmpStream.h"

namespace {

// Calls the RTMP output's settings functions and the module's entry points directly, without
// starting libobs. Four builds an IPv4 interface entry that is marked up, and the property test
// installs it as the source of local addresses, so the bind list doesn't depend on the machine's
// network. That source is shared state: it has to be set before the properties are built and
// replaced afterwards.
netif::InterfaceAddress Four(const char* name, const char* text) {
    netif::InterfaceAddress item;
    item.interfaceName = name;
    item.up = true;
    auto* four = reinterpret_cast<sockaddr_in*>(&item.address);
    four->sin_family = AF_INET;
    inet_pton(AF_INET, text, &four->sin_addr);
    return item;
}

}  // namespace

TEST(RtmpStreamTest, DefaultsAreTheDocumentedValues) {
    obs_data_t* settings = obs_data_create();
    rtmp_stream_defaults(settings);
    EXPECT_EQ(obs_data_get_int(settings, "drop_threshold_ms"), 700);
    EXPECT_EQ(obs_data_get_int(settings, "pframe_drop_threshold_ms"), 900);
    EXPECT_EQ(obs_data_get_int(settings, "max_shutdown_time_sec"), 30);
    EXPECT_STREQ(obs_data_get_string(settings, "bind_ip"), "default");
    obs_data_release(settings);
}

TEST(RtmpStreamTest, BindListStartsWithDefaultThenOneItemPerLocalAddress) {
    netif::test::SetInterfaceSource([] { return std::vector<netif::InterfaceAddress>{Four("eth0", "192.0.2.7")}; });
    obs_properties_t* props = rtmp_stream_properties(nullptr);
    // The source is replaced as soon as the list is built and before the ASSERT below can leave
    // the test, so the fake address can't reach later tests.
    netif::test::SetInterfaceSource({});
    obs_property_t* list = obs_properties_get(props, "bind_ip");
    // One fixed item plus one fake address gives 2. This is an ASSERT because the lines below read
    // items 0 and 1.
    ASSERT_EQ(obs_property_list_item_count(list), 2u);
    EXPECT_STREQ(obs_property_list_item_name(list, 0), "Default");
    EXPECT_STREQ(obs_property_list_item_string(list, 0), "default");
    EXPECT_STREQ(obs_property_list_item_name(list, 1), "[eth0] 192.0.2.7");
    EXPECT_STREQ(obs_property_list_item_string(list, 1), "192.0.2.7");
    obs_property_t* threshold = obs_properties_get(props, "drop_threshold_ms");
    EXPECT_EQ(obs_property_int_min(threshold), 200);
    EXPECT_EQ(obs_property_int_max(threshold), 10000);
    EXPECT_EQ(obs_property_int_step(threshold), 100);
    EXPECT_STREQ(obs_property_description(threshold), "RTMPStream.DropThreshold");
    obs_properties_destroy(props);
}

TEST(RtmpStreamTest, ModuleLoadsWithoutModuleDataSoTextsAreTheirKeys) {
    EXPECT_TRUE(obs_module_load());
    EXPECT_EQ(obs_module_ver(), 0x11000002u);
    obs_module_set_locale("zh-CN");
    EXPECT_FALSE(module_text::Loaded());
    EXPECT_STREQ(rtmp_stream_getname(nullptr), "RTMPStream");
    const char* out = nullptr;
    // The lookup itself reports failure for a missing text; rtmp_stream_getname still answers with
    // the key.
    EXPECT_FALSE(obs_module_get_string("RTMPStream", &out));
    obs_module_free_locale();
    obs_module_unload();
}
