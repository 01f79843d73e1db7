// Shared set-up of the live-quiz window tests: the real window registry in the test's module scope, quiz records
// read from JSON text by the records' own readers, and the check of a window's rendering.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "Manager/WndManager.h"
#include "Module/ModuleManager.h"
#include "toolkit/SHostWnd.h"

namespace liveanswertest {

// Registers the real window registry for the test's module scope and answers it.
inline IWndManager* UseWndManager() {
    ModuleManager::Register(typeid(IWndManager), &WndManager::InstanceRow, &WndManager::ModuleRow,
                            &WndManager::ExistsRow);
    return Get<IWndManager>();
}

inline Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &err)) << err;
    return v;
}

// Renders the window: a picture of the window's size, more than half of it drawn, written to `file` in the test's
// temporary folder.
inline void ExpectRendered(toolkit::SHostWnd* wnd, const std::string& file) {
    const std::shared_ptr<toolkit::IBitmap> picture = wnd->Render();
    ASSERT_NE(picture, nullptr);
    const toolkit::CRect rc = wnd->GetNativeWindowRect();
    EXPECT_EQ(picture->Width(), rc.Width()) << file;
    EXPECT_EQ(picture->Height(), rc.Height()) << file;
    int drawn = 0;
    const uint8_t* px = picture->GetPixelBits();
    for (int i = 0; i < picture->Width() * picture->Height(); ++i) drawn += px[i * 4 + 3] != 0 ? 1 : 0;
    EXPECT_GT(drawn, picture->Width() * picture->Height() / 2) << file;
    EXPECT_TRUE(wnd->RenderToPng(testing::TempDir() + file)) << file;
}

}  // namespace liveanswertest
