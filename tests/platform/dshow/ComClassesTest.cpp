// CoCreateInstance and its class table.
#include <gtest/gtest.h>

#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "dshow/IBaseFilter.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IMediaControl.h"
#include "dshow/IMemAllocator.h"
#include "dshow/TestDevices.h"

namespace dshow {
namespace {

// Checks that CoCreateInstance finds classes in a table that tests can change. The standard
// classes are there at the start, a test may add a class under an id of its own or remove a
// standard one, and ResetAll brings the standard set back. The fixture resets after each test
// because changes to the table outlast the test that made them.
constexpr CLSID kExtraClass = GuidOf("39F50F4C-99E1-464A-B6F9-D605B4FB5918");

class ComClassesTest : public ::testing::Test {
protected:
    void TearDown() override { test::ResetAll(); }
};

TEST_F(ComClassesTest, MakesTheStandardClassesWithTheirInterfaces) {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::Iid(), graph.PutVoid()),
              S_OK);
    ComPtr<IMediaControl> control;
    EXPECT_EQ(graph.As(&control), S_OK);
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IMemAllocator::Iid(),
                               allocator.PutVoid()),
              S_OK);
    ComPtr<IBaseFilter> renderer;
    EXPECT_EQ(
        CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid(), renderer.PutVoid()),
        S_OK);
    // One instance has been made in this test, so the count is 1.
    EXPECT_EQ(test::Renderer(CLSID_DSoundRender).created, 1u);
    ComPtr<IBaseFilter> notAFilter;
    // The class is known but its object lacks the interface, which is a different answer from the
    // one for an unknown class.
    EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid(),
                               notAFilter.PutVoid()),
              E_NOINTERFACE);
}

TEST_F(ComClassesTest, TestsAddAndRemoveClasses) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(kExtraClass, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid(), filter.PutVoid()),
              win::REGDB_E_CLASSNOTREG);
    test::CameraSpec spec;
    spec.name = L"Extra";
    // The table holds a factory for the id, here one that makes camera filters from the spec.
    test::SetClass(kExtraClass, test::CameraFactory(spec));
    EXPECT_EQ(CoCreateInstance(kExtraClass, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid(), filter.PutVoid()), S_OK);
    test::RemoveClass(CLSID_FilterGraph);
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::Iid(), graph.PutVoid()),
              win::REGDB_E_CLASSNOTREG);
    // The reset works both ways: the removed standard class is back and the added one is gone.
    test::ResetAll();
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::Iid(), graph.PutVoid()),
              S_OK);
    EXPECT_EQ(CoCreateInstance(kExtraClass, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid(), filter.PutVoid()),
              win::REGDB_E_CLASSNOTREG);
}

}  // namespace
}  // namespace dshow
