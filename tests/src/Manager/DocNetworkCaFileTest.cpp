// The courseware service gets the client's extra CA file (the platform's HTTPS users all verify against it), and
// nothing when the client has none.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Manager/DocNetworkCaFile.h"
#include "Service/Config/ConfigStore.h"
#include "net/CaFileSettings.h"
#include "whiteboard/IDocNetwork.h"

namespace {

// Records the parameters the client sets.
class RecordingDocNetwork : public VKLiveWbss::IDocNetwork {
public:
    // Appends instead of overwriting by type, so the vector's size counts the calls and a
    // parameter set twice would show up as two entries.
    void SetParam(int type, const std::string& value) override { params.emplace_back(type, value); }
    void SetServerTime(int64_t) override {}
    void Init(const std::string&, WbssResultCallback) override {}
    void Uninit(WbssResultCallback) override {}
    bool IsInitialized() override { return false; }
    void RefreshDocList(WbssResultCallback) override {}
    void GetDocList(WbssDocListCallback) override {}
    void Upload(const std::string&, void*, WbssProgressCallback) override {}
    void DeleteFile(const std::string&, WbssResultCallback) override {}
    bool IsUploading() override { return false; }

    std::vector<std::pair<int, std::string>> params;
};

TEST(DocNetworkCaFileTest, TheClientsCaFileReachesTheCoursewareService) {
    RecordingDocNetwork network;
    ConfigStore global;
    // The fresh store has no value under the key yet, so false here means nothing was passed on,
    // which the empty list confirms.
    EXPECT_FALSE(ApplyDocNetworkCaFile(&network, &global)) << "no CA file set";
    EXPECT_TRUE(network.params.empty());

    global.SetString(net::kClientCaFileKey, "/run/ca.pem");
    EXPECT_TRUE(ApplyDocNetworkCaFile(&network, &global));
    // An assertion rather than an expectation, because reading the first entry of an empty vector
    // below would be undefined behaviour.
    ASSERT_EQ(network.params.size(), 1u);
    EXPECT_EQ(network.params[0], std::make_pair(net::kCoursewareCaFileParam, std::string("/run/ca.pem")));

    // A null on either side is answered with false and not dereferenced. The store still holds the
    // path here, so only the missing network can be the cause.
    EXPECT_FALSE(ApplyDocNetworkCaFile(nullptr, &global));
    EXPECT_FALSE(ApplyDocNetworkCaFile(&network, nullptr));
    // Still the single entry from the successful call: the attempt with a null store reached the
    // same network and added nothing.
    EXPECT_EQ(network.params.size(), 1u);
}

}  // namespace
