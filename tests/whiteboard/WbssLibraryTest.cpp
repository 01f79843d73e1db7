// The shared library as the client binds it: one exported lookup function, one document for the process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "IDoc.h"
#include "WbssUtil.h"

namespace {

TEST(WbssLibrary, ExportsOnlyTheDocumentLookupWhichAnswersOneDocument) {
    const std::string lib = VKLiveWbss::WideToUtf8(VKLiveWbss::ModuleDirectory()) + "/../bin/libVKLiveWbss.so";
    if (!std::filesystem::exists(lib)) GTEST_SKIP() << "library not built: " << lib;
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using GetInstanceFn = VKLiveWbss::IDoc* (*)();
    auto getInstance = reinterpret_cast<GetInstanceFn>(dlsym(handle, "_ZN10VKLiveWbss4IDoc11GetInstanceEv"));
    ASSERT_NE(getInstance, nullptr);
    EXPECT_EQ(dlsym(handle, "Utf8ToWide"), nullptr);
    EXPECT_EQ(dlsym(handle, "_Z10Utf8ToWideRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"), nullptr);
    VKLiveWbss::IDoc* doc = getInstance();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(getInstance(), doc);
    EXPECT_FALSE(doc->IsOpen());
    EXPECT_FLOAT_EQ(doc->Scale(), 1.0f);
    int code = -1;
    std::string message;
    doc->OpenBoard([&](int c, std::string m) {
        code = c;
        message = std::move(m);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message, "白板未初始化完成");
    // The document lives until the process ends: the library stays loaded.
}

}  // namespace
