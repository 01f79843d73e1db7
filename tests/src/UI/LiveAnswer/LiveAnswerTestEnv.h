// Shared set-up of the live-quiz window tests: the real window registry in the test's module scope, and quiz
// records read from JSON text by the records' own readers.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "Manager/WndManager.h"
#include "Module/ModuleManager.h"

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

}  // namespace liveanswertest
