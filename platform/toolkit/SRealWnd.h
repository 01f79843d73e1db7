// "realwnd": a place in a layout for a native window that the program makes through the application's real-window
// handler ("wndclass" names what to make). The handler's data hangs on the element.
// UI thread only.
#pragma once

#include <string>

#include "toolkit/SWindow.h"

namespace toolkit {

class SRealWnd : public SWindow {
    TK_CLASS_NAME(SRealWnd, SWindow, "realwnd")
public:
    ~SRealWnd() override;
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    void OnDestroy() override;
    void OnSize(unsigned type, CSize size) override;

    const std::string& GetWndClass() const { return wndClass_; }
    const std::string& GetWndName() const { return wndName_; }
    win::HWND GetRealHwnd() const { return realHwnd_; }
    void* GetData() const { return data_; }
    void SetData(void* data) { data_ = data; }

private:
    std::string wndClass_;
    std::string wndName_;
    win::HWND realHwnd_ = nullptr;
    void* data_ = nullptr;
    bool created_ = false;
};

}  // namespace toolkit
