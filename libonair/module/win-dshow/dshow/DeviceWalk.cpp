// Category walks of the DirectShow library.
#include "DeviceWalk.h"

#include <cwchar>
#include <mutex>
#include <string>

#include "DShowLog.h"
#include "GraphUtil.h"
#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "dshow/ICreateDevEnum.h"
#include "dshow/IEnumMoniker.h"
#include "dshow/IPropertyBag.h"

namespace DShow {

using namespace dshow;

namespace {

// Walks the system's device categories, binds each entry to a filter and offers it to a callback,
// or searches the entries for one filter. EnumDevicesOfCategory is the general walk and
// FindDeviceFilter a search built on it; GetFilterByMedium runs its own loop and matches by pin
// medium. g_walkLock is held through a whole walk, callbacks included, and also guards
// g_decklinkVideo. That flag is set by a video walk nested in each audio walk, which is why the
// lock is recursive.
constexpr wchar_t kFriendlyName[] = L"FriendlyName";
constexpr wchar_t kDevicePath[] = L"DevicePath";
constexpr wchar_t kDecklink[] = L"Decklink";
constexpr wchar_t kElgatoName[] = L"Elgato Game Capture HD";
constexpr wchar_t kElgatoPath[] = L"__elgato";
constexpr CLSID kElgatoClass = GuidOf("39F50F4C-99E1-464A-B6F9-D605B4FB5918");
constexpr wchar_t kNoDeviceEnum[] = L"EnumAudioDevices: Could not create ICreateDeviceEnum";
constexpr wchar_t kNoClassEnum[] = L"EnumAudioDevices: CreateClassEnumerator failed";
constexpr wchar_t kMediumNoDeviceEnum[] = L"GetFilterByMedium: Failed to create device enum";
constexpr wchar_t kMediumNoClassEnum[] = L"GetFilterByMedium: Failed to create enum moniker";
constexpr wchar_t kMediumBindFailed[] = L"GetFilterByMediumFromMoniker: BindToObject failed";

// The enumeration lock and what it guards.
std::recursive_mutex g_walkLock;
bool g_decklinkVideo = false;

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

// Answering false ends the nested video walk at the first match, since one is enough to set the
// flag.
bool NoteDecklinkVideo(IBaseFilter*, const wchar_t* name, const wchar_t*) {
    if (Contains(name, kDecklink)) {
        g_decklinkVideo = true;
        return false;
    }
    return true;
}

// One device: skipped (true) when its bag, name or filter cannot be had; else the callback's answer.
bool EnumMoniker(const GUID& category, IMoniker* moniker, const DeviceCallback& callback) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IPropertyBag::Iid(), bag.PutVoid()))) {
        return true;
    }
    VARIANT name;
    if (FAILED(bag->Read(kFriendlyName, &name, nullptr))) {
        return true;
    }
    // An audio device with kDecklink in its name is listed only if the nested video walk found
    // such a name too. The test comes before the bind, so no filter is created for a skipped
    // device.
    if (category == CLSID_AudioInputDeviceCategory && Contains(name.bstrVal, kDecklink) && !g_decklinkVideo) {
        return true;
    }
    VARIANT path;
    // A missing path is no reason to skip the device; the callback gets null instead.
    const bool hasPath = SUCCEEDED(bag->Read(kDevicePath, &path, nullptr));
    ComPtr<IBaseFilter> filter;
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IBaseFilter::Iid(), filter.PutVoid()))) {
        return true;
    }
    // The name and path point into local variants and the filter reference is local, so a callback
    // that keeps them must copy the strings and take its own reference.
    return callback(filter.Get(), name.bstrVal.c_str(), hasPath ? path.bstrVal.c_str() : nullptr);
}

void AddElgatoDevice(const DeviceCallback& callback) {
    ComPtr<IBaseFilter> filter;
    if (SUCCEEDED(
            CoCreateInstance(kElgatoClass, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid(), filter.PutVoid()))) {
        // The callback's answer is dropped because this device comes last and there is nothing
        // left to stop.
        callback(filter.Get(), kElgatoName, kElgatoPath);
    }
}

}  // namespace

bool EnumDevicesOfCategory(const GUID& category, const DeviceCallback& callback) {
    std::lock_guard lock(g_walkLock);
    if (category == CLSID_AudioInputDeviceCategory) {
        // Cleared on each audio walk, so a device seen in an earlier walk does not count. The
        // inner call has the video category and therefore does not nest further.
        g_decklinkVideo = false;
        EnumDevicesOfCategory(CLSID_VideoInputDeviceCategory, &NoteDecklinkVideo);
    }
    ComPtr<ICreateDevEnum> devices;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::Iid(),
                                  devices.PutVoid());
    if (FAILED(hr)) {
        logWarningHR(kNoDeviceEnum, hr);
        return false;
    }
    ComPtr<IEnumMoniker> monikers;
    hr = devices->CreateClassEnumerator(category, monikers.Put(), 0);
    if (FAILED(hr)) {
        logWarningHR(kNoClassEnum, hr);
        return false;
    }
    // For an empty category CreateClassEnumerator returns S_FALSE, which is not a failure, and
    // leaves the enumerator null. The walk then counts as done, with no devices.
    if (monikers) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            // Next hands over a counted reference; adopting it releases the moniker at the end of
            // each round.
            auto owned = ComPtr<IMoniker>::Adopt(moniker);
            if (!EnumMoniker(category, owned.Get(), callback)) {
                // A callback that stops the walk also skips the extra video device below, and the
                // result is still true.
                return true;
            }
        }
    }
    if (category == CLSID_VideoInputDeviceCategory) {
        AddElgatoDevice(callback);
    }
    return true;
}

// Looks for an exact path among the devices with the right name, and otherwise settles for the
// last device of that name. With A at p1 and A at p2, asking for p1 stops at the first, while
// asking for p9 walks on and yields the second. An empty or null name matches every device. The
// output filter is left untouched when nothing matches.
bool FindDeviceFilter(const GUID& category, const wchar_t* name, const wchar_t* path, ComPtr<IBaseFilter>& filter) {
    const bool anyName = name == nullptr || *name == L'\0';
    const bool askedPath = path != nullptr && *path != L'\0';
    ComPtr<IBaseFilter> candidate;
    EnumDevicesOfCategory(category, [&](IBaseFilter* device, const wchar_t* deviceName, const wchar_t* devicePath) {
        if (!anyName && std::wcscmp(name, deviceName) != 0) {
            return true;
        }
        // Takes its own reference, because the walk releases the device once this callback
        // returns.
        candidate = ComPtr<IBaseFilter>(device);
        const bool pathMatch = askedPath && devicePath != nullptr && std::wcscmp(path, devicePath) == 0;
        return !pathMatch;
    });
    if (!candidate) {
        return false;
    }
    filter = std::move(candidate);
    return true;
}

bool GetFilterByMediumFromMoniker(IMoniker* moniker, const REGPINMEDIUM& medium, ComPtr<IBaseFilter>& filter) {
    ComPtr<IBaseFilter> candidate;
    const HRESULT hr = moniker->BindToObject(nullptr, nullptr, IBaseFilter::Iid(), candidate.PutVoid());
    if (FAILED(hr)) {
        logWarningHR(kMediumBindFailed, hr);
        return false;
    }
    ComPtr<IPin> pin;
    // The bound filter is only a candidate until it shows a pin with the wanted medium; otherwise
    // it is released here and the caller's filter stays as it was.
    if (!FindPinByMedium(candidate.Get(), medium, pin)) {
        return false;
    }
    filter = std::move(candidate);
    return true;
}

bool GetFilterByMedium(const CLSID& category, const REGPINMEDIUM& medium, ComPtr<IBaseFilter>& filter) {
    std::lock_guard lock(g_walkLock);
    ComPtr<ICreateDevEnum> devices;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::Iid(),
                                  devices.PutVoid());
    if (FAILED(hr)) {
        logWarningHR(kMediumNoDeviceEnum, hr);
        return false;
    }
    ComPtr<IEnumMoniker> monikers;
    hr = devices->CreateClassEnumerator(category, monikers.Put(), 0);
    if (FAILED(hr)) {
        logWarningHR(kMediumNoClassEnum, hr);
        return false;
    }
    // Unlike in EnumDevicesOfCategory, an empty category is a failure here, since a filter was
    // asked for.
    if (!monikers) {
        return false;
    }
    monikers->Reset();
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        auto owned = ComPtr<IMoniker>::Adopt(moniker);
        // The first match wins. An entry that cannot be bound or lacks the medium does not end the
        // search.
        if (GetFilterByMediumFromMoniker(owned.Get(), medium, filter)) {
            return true;
        }
    }
    return false;
}

}  // namespace DShow
