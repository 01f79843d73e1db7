// Graph utilities and category walks of the DirectShow library.
#include <gtest/gtest.h>

#include <atomic>

#include "DShowFixture.h"
#include "dshow/Guids.h"
#include "dshow/IAMCrossbar.h"
#include "dshow/IPin.h"
#include "module/win-dshow/dshow/DeviceWalk.h"
#include "module/win-dshow/dshow/GraphUtil.h"

namespace dshow_test {
namespace {

using namespace dshow;

constexpr CLSID kElgatoClass = GuidOf("39F50F4C-99E1-464A-B6F9-D605B4FB5918");
const REGPINMEDIUM kMedium{GuidOf("A1B2C3D4-0000-4000-8000-000000000002"), 3, 0};

// A missing path and an empty one are both stored as an empty string, so hasPath keeps the
// difference.
struct Walked {
    std::wstring name;
    std::wstring path;
    bool hasPath;
};

// Collects what a category walk reports. The walk's own result is dropped, so a walk that fails
// looks like an empty category.
std::vector<Walked> Walk(const GUID& category, size_t stopAfter = SIZE_MAX) {
    std::vector<Walked> walked;
    DShow::EnumDevicesOfCategory(category, [&](IBaseFilter*, const wchar_t* name, const wchar_t* path) {
        walked.push_back(Walked{name, path != nullptr ? path : L"", path != nullptr});
        // Returning false ends the walk. With stopAfter 1 the first device makes the size 1, and 1
        // < 1 is false; the default limit lets the walk run to its end.
        return walked.size() < stopAfter;
    });
    return walked;
}

std::vector<std::wstring> Names(const std::vector<Walked>& walked) {
    std::vector<std::wstring> names;
    for (const Walked& device : walked) {
        names.push_back(device.name);
    }
    return names;
}

class GraphUtilTest : public DShowFixture {
protected:
    // Puts the Elgato class in the table, counting the filters it makes.
    void AddElgatoClass() {
        auto factory = dshow::test::CameraFactory(Camera(L"Elgato", L"", {VideoType(PixelFormat::NV12, 1920, 1080)}));
        // The camera factory is made once and copied into the lambda, which counts every filter
        // created through the class before handing it on.
        dshow::test::SetClass(kElgatoClass, [this, factory] {
            ++elgatoMade;
            return factory();
        });
    }
    // The result of the search is dropped and the pointer speaks for it: callers test whether the
    // returned filter is null.
    ComPtr<IBaseFilter> Filter(const GUID& category, const wchar_t* name, const wchar_t* path = nullptr) {
        ComPtr<IBaseFilter> filter;
        DShow::FindDeviceFilter(category, name, path, filter);
        return filter;
    }
    // The filter must not be null. If no pin answers to the name, the returned pointer stays
    // empty.
    static ComPtr<IPin> Pin(IBaseFilter* filter, const wchar_t* name) {
        ComPtr<IPin> pin;
        filter->FindPin(name, pin.Put());
        return pin;
    }

    // Tells how far a walk went: the Elgato device comes last, so its filter is made only when
    // nothing stopped the walk earlier.
    std::atomic<int> elgatoMade{0};
};

TEST_F(GraphUtilTest, DecklinkAudioIsListedOnlyWithADecklinkCamera) {
    dshow::test::AddMicrophone(Microphone(L"Decklink Audio Capture", L"decklink-audio"));
    dshow::test::AddMicrophone(Microphone(L"USB Microphone", L"usb-mic"));
    // The Decklink microphone is registered but hidden, both from the walk and from the search by
    // name on the next line.
    EXPECT_EQ(Names(Walk(CLSID_AudioInputDeviceCategory)), std::vector<std::wstring>{L"USB Microphone"});
    EXPECT_FALSE(Filter(CLSID_AudioInputDeviceCategory, L"Decklink Audio Capture"));

    dshow::test::AddCamera(
        Camera(L"Decklink Video Capture", L"decklink-video", {VideoType(PixelFormat::UYVY, 1920, 1080)}));
    // Nothing is reset in between, so the condition is judged anew on each walk. Once the camera
    // exists, the microphone appears at its own place, ahead of the USB one.
    EXPECT_EQ(Names(Walk(CLSID_AudioInputDeviceCategory)),
              (std::vector<std::wstring>{L"Decklink Audio Capture", L"USB Microphone"}));
    EXPECT_TRUE(Filter(CLSID_AudioInputDeviceCategory, L"Decklink Audio Capture"));
}

TEST_F(GraphUtilTest, ElgatoDeviceEndsEveryCompleteVideoWalkOnly) {
    dshow::test::AddCamera(Camera(L"Camera", L"camera-path", {VideoType(PixelFormat::YUY2, 640, 480)}));
    // With its class not registered the Elgato device is not reported, so only the plain camera is
    // counted.
    EXPECT_EQ(Walk(CLSID_VideoInputDeviceCategory).size(), 1u);
    AddElgatoClass();
    const auto walked = Walk(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(walked.size(), 2u);
    EXPECT_EQ(walked[1].name, L"Elgato Game Capture HD");
    EXPECT_EQ(walked[1].path, L"__elgato");
    // The extra device belongs to the video category; an audio walk stays empty although the class
    // is registered.
    EXPECT_EQ(Walk(CLSID_AudioInputDeviceCategory).size(), 0u);

    // The complete walk above has already made a filter, so the count starts again before the
    // stopped walk.
    elgatoMade = 0;
    EXPECT_EQ(Walk(CLSID_VideoInputDeviceCategory, 1).size(), 1u);  // stopped by the callback
    EXPECT_EQ(elgatoMade, 0);
    // The made-up path works as an ordinary one in a search, so a stored "__elgato" finds the
    // device again.
    EXPECT_TRUE(Filter(CLSID_VideoInputDeviceCategory, L"Elgato Game Capture HD", L"__elgato"));
}

TEST_F(GraphUtilTest, UnreadableOrUnbindableDevicesAreSkipped) {
    // Three separate obstacles, one per camera: the property bag cannot be read, the name cannot
    // be read, or the filter cannot be bound. Each must cost only that device and not the rest of
    // the walk.
    auto noBag = Camera(L"No Bag", L"", {VideoType(PixelFormat::YUY2, 640, 480)});
    noBag.readableBag = false;
    auto noName = Camera(L"No Name", L"", {VideoType(PixelFormat::YUY2, 640, 480)});
    noName.readableName = false;
    auto noFilter = Camera(L"No Filter", L"", {VideoType(PixelFormat::YUY2, 640, 480)});
    noFilter.bindable = false;
    dshow::test::AddCamera(noBag);
    dshow::test::AddCamera(noName);
    dshow::test::AddCamera(noFilter);
    dshow::test::AddCamera(Camera(L"Fine", L"", {VideoType(PixelFormat::YUY2, 640, 480)}));
    const auto walked = Walk(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_EQ(walked[0].name, L"Fine");
    // The spec's empty path reaches the callback as a null pointer, not as an empty string.
    EXPECT_FALSE(walked[0].hasPath);
    // Skipping is silent: a device that cannot be used leaves no problem in the log.
    EXPECT_FALSE(LoggedProblems());
}

TEST_F(GraphUtilTest, NameAloneFindsTheLastDeviceAndAPathMatchStopsTheWalk) {
    dshow::test::AddCamera(Camera(L"Same", L"path-1", {VideoType(PixelFormat::YUY2, 640, 480)}));
    dshow::test::AddCamera(Camera(L"Same", L"path-2", {VideoType(PixelFormat::NV12, 640, 480)}));
    AddElgatoClass();
    // The cameras share name and size, so the subtype of the first media type tells which one was
    // found: YUY2 for path-1, NV12 for path-2. It is copied out before the media type is freed.
    const auto firstTypeOf = [](IBaseFilter* filter) {
        AM_MEDIA_TYPE type;
        ComPtr<IPin> pin = Pin(filter, L"Capture");
        EXPECT_TRUE(DShow::FirstPinMediaType(pin.Get(), type));
        const GUID subtype = type.subtype;
        DShow::FreeMediaType(type);
        return subtype;
    };
    // A name match alone does not end the walk, so a later device of the same name replaces the
    // earlier one and path-2 is returned.
    ComPtr<IBaseFilter> byName = Filter(CLSID_VideoInputDeviceCategory, L"Same");
    ASSERT_TRUE(byName);
    EXPECT_EQ(firstTypeOf(byName.Get()), MEDIASUBTYPE_NV12);
    EXPECT_EQ(elgatoMade, 1);  // a complete walk

    ComPtr<IBaseFilter> byPath = Filter(CLSID_VideoInputDeviceCategory, L"Same", L"path-1");
    ASSERT_TRUE(byPath);
    EXPECT_EQ(firstTypeOf(byPath.Get()), MEDIASUBTYPE_YUY2);
    // Still 1 from the search before: the path matched on the first camera and the walk never
    // reached the Elgato device.
    EXPECT_EQ(elgatoMade, 1);  // stopped at the match

    // An empty name puts no condition on the search; the path alone decides.
    ComPtr<IBaseFilter> pathOnly = Filter(CLSID_VideoInputDeviceCategory, L"", L"path-2");
    ASSERT_TRUE(pathOnly);
    EXPECT_EQ(firstTypeOf(pathOnly.Get()), MEDIASUBTYPE_NV12);
    EXPECT_FALSE(Filter(CLSID_VideoInputDeviceCategory, L"Missing"));
}

TEST_F(GraphUtilTest, PinCategoriesMediumsAndNames) {
    auto noProperties = Camera(L"Plain", L"", {VideoType(PixelFormat::YUY2, 640, 480)});
    // Without the property set the pin cannot state its category. PinCategoryIs then agrees to
    // both categories asked for below, while ReadPinCategory reports E_NOINTERFACE; a null pin
    // matches nothing.
    noProperties.pinPropertySet = false;
    noProperties.inputMedium = kMedium;
    dshow::test::AddCamera(noProperties);
    ComPtr<IBaseFilter> camera = Filter(CLSID_VideoInputDeviceCategory, L"Plain");
    ComPtr<IPin> capture = Pin(camera.Get(), L"Capture");
    EXPECT_TRUE(DShow::PinCategoryIs(capture.Get(), PIN_CATEGORY_CAPTURE));
    EXPECT_TRUE(DShow::PinCategoryIs(capture.Get(), PIN_CATEGORY_PREVIEW));
    EXPECT_FALSE(DShow::PinCategoryIs(nullptr, PIN_CATEGORY_CAPTURE));
    GUID category{};
    EXPECT_EQ(DShow::ReadPinCategory(capture.Get(), category), E_NOINTERFACE);

    REGPINMEDIUM medium;
    // The standard medium counts as none: the call returns false and leaves the class at
    // GUID_NULL.
    EXPECT_FALSE(DShow::ReadPinMedium(capture.Get(), medium));  // the standard medium only
    EXPECT_EQ(medium.clsMedium, GUID_NULL);
    ComPtr<IPin> analog = Pin(camera.Get(), L"Analog Video In");
    ASSERT_TRUE(DShow::ReadPinMedium(analog.Get(), medium));
    EXPECT_TRUE(DShow::MediumsEqual(medium, kMedium));
    ComPtr<IPin> found;
    ASSERT_TRUE(DShow::FindPinByMedium(camera.Get(), kMedium, found));
    // Comparing the pointers shows that the search returned the very pin read above, not just one
    // with an equal medium.
    EXPECT_EQ(found.Get(), analog.Get());

    // A null name accepts any pin; a given name must match in case as well.
    EXPECT_TRUE(DShow::PinNameIs(capture.Get(), nullptr));
    EXPECT_TRUE(DShow::PinNameIs(capture.Get(), L"Capture"));
    EXPECT_FALSE(DShow::PinNameIs(capture.Get(), L"capture"));
    // With no name the direction alone selects, and the analog input is what the search returns.
    ASSERT_TRUE(DShow::FindPinByName(camera.Get(), PINDIR_INPUT, nullptr, found));
    EXPECT_EQ(found.Get(), analog.Get());
    EXPECT_TRUE(DShow::FindFilterPin(camera.Get(), MEDIATYPE_Video, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT, found));
    EXPECT_FALSE(DShow::FindFilterPin(camera.Get(), MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT, found));
}

TEST_F(GraphUtilTest, MajorTypeComesFromRecordsElseTheFirstEnumeratedType) {
    auto spec = Camera(L"Listed", L"", {VideoType(PixelFormat::YUY2, 640, 480)});
    // With the capability records switched off, the major type has to come from the media types
    // the pin enumerates. The audio pin added next shows that the answer follows the pin and not
    // the filter.
    spec.capsImplemented = false;
    spec.audio = dshow::test::AudioPinSpec{};
    dshow::test::AddCamera(spec);
    ComPtr<IBaseFilter> camera = Filter(CLSID_VideoInputDeviceCategory, L"Listed");
    EXPECT_TRUE(DShow::PinOffersMajorType(Pin(camera.Get(), L"Capture").Get(), MEDIATYPE_Video));
    EXPECT_FALSE(DShow::PinOffersMajorType(Pin(camera.Get(), L"Capture").Get(), MEDIATYPE_Audio));
    EXPECT_TRUE(DShow::PinOffersMajorType(Pin(camera.Get(), L"Audio").Get(), MEDIATYPE_Audio));
}

TEST_F(GraphUtilTest, FiltersConnectDirectlyOnceAndTheGraphIsLogged) {
    auto card = Camera(L"Card", L"", {VideoType(PixelFormat::YUY2, 720, 480)});
    card.inputMedium = kMedium;
    dshow::test::AddCamera(card);
    // The crossbar's medium equals that of the card's input pin, which is what lets the two
    // filters be joined further down.
    dshow::test::AddCrossbar(dshow::test::CrossbarSpec{L"Crossbar", std::nullopt, kMedium});
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IMediaControl> control;
    ASSERT_TRUE(DShow::CreateGraphObjects(graph, builder, control));
    ComPtr<IBaseFilter> device = Filter(CLSID_VideoInputDeviceCategory, L"Card");
    ComPtr<IBaseFilter> crossbar;
    ASSERT_TRUE(DShow::GetFilterByMedium(AM_KSCATEGORY_CROSSBAR, kMedium, crossbar));
    // Both filters must be in the same graph before their pins can be connected.
    graph->AddFilter(device.Get(), L"Card");
    graph->AddFilter(crossbar.Get(), L"Crossbar Filter");
    EXPECT_TRUE(DShow::ConnectFiltersDirect(graph.Get(), crossbar.Get(), device.Get()));
    // The first call used up the matching pair of pins. A second one finds no free pair and fails
    // instead of breaking the existing connection.
    EXPECT_FALSE(DShow::ConnectFiltersDirect(graph.Get(), crossbar.Get(), device.Get()));  // nothing left free

    // Drops lines written while the graph was built, so that the three lines counted below are the
    // heading and one for each filter.
    ClearLog();
    DShow::LogGraphFilters(graph.Get());
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, L"Loaded filters:");
    EXPECT_EQ(lines[1].text, L"\tCard");
    EXPECT_EQ(lines[2].text, L"\tCrossbar Filter");
    EXPECT_EQ(lines[2].level, DShow::LogLevel::Debug);

    graph->RemoveFilter(device.Get());
    graph->RemoveFilter(crossbar.Get());
    // No registered filter has this medium, so the search fails even though a crossbar exists in
    // the category.
    REGPINMEDIUM unknown{GuidOf("A1B2C3D4-0000-4000-8000-0000000000FF"), 0, 0};
    EXPECT_FALSE(DShow::GetFilterByMedium(AM_KSCATEGORY_CROSSBAR, unknown, crossbar));
}

TEST_F(GraphUtilTest, GraphObjectsFailWithTheirClassesMissing) {
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IMediaControl> control;
    // Only the capture builder is missing, yet the call must not hand out a lone graph: it fails
    // and graph stays null.
    dshow::test::RemoveClass(CLSID_CaptureGraphBuilder2);
    EXPECT_FALSE(DShow::CreateGraphObjects(graph, builder, control));
    EXPECT_FALSE(graph);
    EXPECT_TRUE(
        Logged(DShow::LogLevel::Error, L"Failed to create ICaptureGraphBuilder2 (0x80040154): Class not registered"));
    // Without the system device enumerator no category can be walked. The walk reports failure
    // itself, which sets it apart from a category that is merely empty.
    dshow::test::RemoveClass(CLSID_SystemDeviceEnum);
    EXPECT_FALSE(DShow::EnumDevicesOfCategory(CLSID_VideoInputDeviceCategory,
                                              [](IBaseFilter*, const wchar_t*, const wchar_t*) { return true; }));
    EXPECT_TRUE(Logged(DShow::LogLevel::Warning, L"EnumAudioDevices: Could not create ICreateDeviceEnum"));
}

TEST_F(GraphUtilTest, MediaTypesCopyDeeplyAndSurviveAShortAllocator) {
    const MediaType source = MakeVideoType(PixelFormat::NV12, 640, 480, 333333);
    AM_MEDIA_TYPE copy;
    ASSERT_EQ(DShow::CopyMediaType(&copy, &source.Get()), S_OK);
    // Different pointers with equal sizes show that the format block was duplicated, so the copy
    // and its source are freed separately.
    EXPECT_NE(copy.pbFormat, source.Get().pbFormat);
    EXPECT_EQ(copy.cbFormat, source.Get().cbFormat);
    DShow::FreeMediaType(copy);
    // Freeing also clears the size and the pointer, so the structure can serve as the target of
    // the next copy.
    EXPECT_EQ(copy.cbFormat, 0u);
    EXPECT_EQ(copy.pbFormat, nullptr);

    // Only the next allocation fails, which is the one for the format block. The plain fields,
    // such as the subtype, are copied all the same, but pbFormat must be null and not the source's
    // pointer, or freeing the copy would release memory it does not own.
    win::test::FailNextCoTaskMemAllocs(1);
    EXPECT_EQ(DShow::CopyMediaType(&copy, &source.Get()), E_OUTOFMEMORY);
    EXPECT_EQ(copy.pbFormat, nullptr);
    EXPECT_EQ(copy.subtype, MEDIASUBTYPE_NV12);
    EXPECT_EQ(DShow::CopyMediaType(nullptr, &source.Get()), E_POINTER);
}

}  // namespace
}  // namespace dshow_test
