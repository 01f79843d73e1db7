// The module registry: lookup, creation, load order, shut-down passes and the table limit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Module/ModuleSingleton.h"
#include "base/TextConv.h"
#include "win/DebugOutput.h"

namespace {

// Global because the modules are built by static functions that have no access to the fixture.
std::vector<std::string> g_events;

// Each K yields a distinct interface type with its own typeid, so one template supplies as many
// different table rows as a test needs.
template <int K>
class ITestModule {
public:
    virtual ~ITestModule() = default;
    virtual int Row() = 0;
};

// Module K records its hooks; its Load may ask for another module first.
template <int K>
class TestModule : public ModuleSingleton<TestModule<K>, ITestModule<K>> {
public:
    // There is one hook per K, and it is static, so it outlives the test. A test that sets it must
    // set it back to null.
    static inline void (*onLoad)() = nullptr;
    TestModule() { g_events.push_back("new" + std::to_string(K)); }
    ~TestModule() override { g_events.push_back("delete" + std::to_string(K)); }
    int Row() override { return K; }
    void Load() override {
        g_events.push_back("load" + std::to_string(K));
        if (onLoad) onLoad();
    }
    void UnLoad() override { g_events.push_back("unload" + std::to_string(K)); }
    void P() override { g_events.push_back("P" + std::to_string(K)); }
    void N() override { g_events.push_back("N" + std::to_string(K)); }
};

// A second module class of interface 1, for duplicate rows.
class OtherModule1 : public ModuleSingleton<OtherModule1, ITestModule<1>> {
public:
    // The value differs from the 1 of TestModule<1>, so a lookup shows which of the two rows
    // answered.
    int Row() override { return 101; }
    // This is the only event the class records. Its creation leaves no entry, and P and N keep
    // their inherited behaviour, which the log test relies on.
    void Load() override { g_events.push_back("loadOther"); }
};

// A row consists of the interface's type and three static functions of the module class;
// registering passes the functions without calling them. The result tells whether the table took
// the row.
template <int K>
bool RegisterTest() {
    return ModuleManager::Register(typeid(ITestModule<K>), &TestModule<K>::InstanceRow, &TestModule<K>::ModuleRow,
                                   &TestModule<K>::ExistsRow);
}

// Returns how many rows were accepted, so a refusal shows up as a lower number. The leading 0
// gives an empty sequence a result of 0.
template <int... Ns>
int RegisterAll(std::integer_sequence<int, Ns...>) {
    return (0 + ... + (RegisterTest<Ns>() ? 1 : 0));
}

class ModuleManagerTest : public ::testing::Test {
protected:
    // Cleared at both ends because the Free in TearDown makes the modules record their unloading
    // and deletion after the test body is done.
    void SetUp() override { g_events.clear(); }
    void TearDown() override {
        ModuleManager::Free();  // releases whatever a test created
        g_events.clear();
    }
    // As a member it is destroyed after TearDown has run, so the modules are released while the
    // scope is still in place.
    ModuleManager::TestScope scope_;
};

TEST_F(ModuleManagerTest, TwentyNineRowsAreFoundByInterfaceAndCreatedOnFirstLookup) {
    EXPECT_EQ(RegisterAll(std::make_integer_sequence<int, 29>()), 29);
    EXPECT_EQ(ModuleManager::Count(), 29);
    // Registering a row must not build its module; the first lookup does that, and the single
    // "new28" below shows that the second lookup reuses it.
    EXPECT_FALSE(TestModule<28>::ExistsRow());
    ITestModule<28>* last = Get<ITestModule<28>>();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Row(), 28);
    EXPECT_EQ(Get<ITestModule<28>>(), last);
    EXPECT_EQ(g_events, std::vector<std::string>{"new28"});
    EXPECT_EQ(Get<ITestModule<40>>(), nullptr);
}

// The table takes 100 rows. The refused one must leave the count and the existing rows as they
// were, which the lookup of 99 checks.
TEST_F(ModuleManagerTest, HundredFirstRegistrationIsRefused) {
    EXPECT_EQ(RegisterAll(std::make_integer_sequence<int, 100>()), 100);
    EXPECT_FALSE(RegisterTest<100>());
    EXPECT_EQ(ModuleManager::Count(), 100);
    EXPECT_EQ(Get<ITestModule<100>>(), nullptr);
    EXPECT_NE(Get<ITestModule<99>>(), nullptr);
}

// Load of module 0 looks up module 2, so "new2" appears right after "load0". Creation does not
// load it: row 1 gets its full turn first, and row 2 then runs P and Load on the existing instance
// without a second "new2".
TEST_F(ModuleManagerTest, ModuleCreatedByAnEarlierLoadIsLoadedOnceAtItsOwnRow) {
    RegisterAll(std::make_integer_sequence<int, 3>());
    TestModule<0>::onLoad = [] { Get<ITestModule<2>>(); };
    ModuleManager::LoadAll();
    TestModule<0>::onLoad = nullptr;
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"new0", "P0", "load0", "new2", "new1", "P1", "load1", "P2", "load2"}));
}

// The modules are created in the order 0, 3, 2 but visited by row: 0, 2, 3. All unloads come
// before the first delete, so a module can still reach another one while it unloads. Row 1 must
// not be created merely to be released.
TEST_F(ModuleManagerTest, FreeUnloadsEveryModuleBeforeReleasingAnyAndSkipsNeverCreated) {
    RegisterAll(std::make_integer_sequence<int, 4>());
    Get<ITestModule<0>>();
    Get<ITestModule<3>>();
    Get<ITestModule<2>>();
    g_events.clear();
    ModuleManager::Free();
    EXPECT_EQ(g_events, (std::vector<std::string>{"N0", "unload0", "N2", "unload2", "N3", "unload3", "delete0",
                                                  "delete2", "delete3"}));
    EXPECT_FALSE(TestModule<0>::ExistsRow());
    EXPECT_FALSE(TestModule<1>::ExistsRow());
}

// Free destroys the instances but keeps the rows, so a later lookup builds a fresh module. Only
// "new0" is recorded: neither P nor Load runs outside LoadAll.
TEST_F(ModuleManagerTest, LookupAfterReleaseCreatesANewNeverLoadedInstance) {
    RegisterAll(std::make_integer_sequence<int, 1>());
    ModuleManager::LoadAll();
    ModuleManager::Free();
    g_events.clear();
    ASSERT_NE(Get<ITestModule<0>>(), nullptr);
    EXPECT_EQ(g_events, std::vector<std::string>{"new0"});
}

TEST_F(ModuleManagerTest, DuplicateInterfaceRowsFirstWinsLookupAndBothAreVisited) {
    RegisterTest<0>();
    RegisterTest<1>();
    ModuleManager::Register(typeid(ITestModule<1>), &OtherModule1::InstanceRow, &OtherModule1::ModuleRow,
                            &OtherModule1::ExistsRow);
    // This lookup creates module 1 before the events are cleared, which is why the expected list
    // has "new0" but no "new1".
    EXPECT_EQ(Get<ITestModule<1>>()->Row(), 1);
    g_events.clear();
    ModuleManager::LoadAll();
    EXPECT_EQ(g_events, (std::vector<std::string>{"new0", "P0", "load0", "P1", "load1", "loadOther"}));
    EXPECT_TRUE(OtherModule1::ExistsRow());
}

TEST_F(ModuleManagerTest, RegistrarAppendsARow) {
    // Constructing the registrar is what adds the row; the interface is taken from the module
    // class.
    ModuleRegistrar<TestModule<5>> registrar;
    EXPECT_EQ(ModuleManager::Count(), 1);
    EXPECT_EQ(Get<ITestModule<5>>()->Row(), 5);
}

TEST_F(ModuleManagerTest, LoadAndFreeWriteTheirLogLines) {
    // OtherModule1 is used because it does not override P and N, so the inherited versions write
    // the lines checked here; TestModule would only record events.
    ModuleManager::Register(typeid(ITestModule<1>), &OtherModule1::InstanceRow, &OtherModule1::ModuleRow,
                            &OtherModule1::ExistsRow);
    win::DebugOutputCapture capture;
    ModuleManager::LoadAll();
    // The address must be taken before Free deletes the module. The cast picks the IModule part,
    // whose address is the one in the log and may differ from that of the whole object.
    const void* address = static_cast<IModule*>(OtherModule1::Create());
    ModuleManager::Free();
    std::vector<std::string> lines;
    for (const auto& s : capture.Strings()) {
        // Line breaks arrive as separate strings and are dropped. The first 23 characters hold the
        // time, which changes from run to run.
        if (s != L"\n") lines.push_back(base::WideToUtf8(s).substr(23));  // without the time prefix
    }
    char pointer[32];
    snprintf(pointer, sizeof(pointer), "%p", address);
    const std::string type = "'(anonymous namespace)::OtherModule1'";
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[T_XX][DEBUG][IModule::P] P()" + std::string(pointer) + "/" + type);
    EXPECT_EQ(lines[1], "[T_XX][DEBUG][IModule::N] N()" + std::string(pointer) + "/" + type);
    EXPECT_EQ(lines[2], "[T_XX][INFO][ModuleManager::Free] <<<<<<<all modules unload>>>>>>>>");
    EXPECT_EQ(lines[3], "[T_XX][INFO][ModuleManager::Free] <<<<<<all modules free>>>>>>>>>");
}

}  // namespace
