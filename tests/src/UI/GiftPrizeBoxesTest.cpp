// The treasure-box prize boxes and the address form: their sizes and renderings, what their show operations put in
// their controls, what each button reports, and the address checks in their order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "UI/EffectListWnd.h"
#include "UI/GiftPrizeBoxes.h"
#include "UI/LiveAnswer/LiveAnswerCompetition.h"
#include "UI/LiveAnswer/LiveAnswerCompetitionViewList.h"
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "UI/LiveAnswer/LiveAnswerTeamAward.h"
#include "UI/PopupTip.h"
#include "src/UI/LiveAnswer/LiveAnswerTestEnv.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/ISkinObj.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"

namespace {

using Reports = std::vector<std::pair<int, std::string>>;

// Each test opens a box through the registry, shows it with its values, clicks its buttons and
// then looks at the reports and at whether the registry still knows the box. The owner window
// stands at (100, 100) with the button at (300, 500) inside it, so the boxes centre on screen
// point (440, 615). Callbacks made by Record collect code and text in reports_, in the order they
// arrive. Boxes close themselves on a click, so their pointers are not used after one that closes
// them; IsOpen asks the registry instead.
class GiftPrizeBoxesTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        uitest::UiFixture::SetUp();
        owner_ = new WndBase();
        ASSERT_NE(owner_->Create(nullptr, 100, 100, 800, 600), nullptr);
        ASSERT_TRUE(owner_->CreateChildren(R"(<button name="btn_treasure_box" pos="300,500,@80,@30"/>)"));
        parent_ = toolkit::test::Find(owner_, "btn_treasure_box");
        registry_ = liveanswertest::UseWndManager();
        ASSERT_NE(registry_, nullptr);
        // The list of shown tips is static and outlives a test; without this the counts in the
        // address form test would include tips of earlier tests.
        PopupTip::ClearShown();
    }
    void TearDown() override {
        // This asks through the object, so a test must not destroy the owner itself: the object
        // deletes itself with its window.
        if (owner_->IsWindow()) owner_->DestroyWindow();
        // Lets work that the closing windows left in the queue run while the fixture's environment
        // is still there.
        toolkit::test::RunUntilIdle();
        uitest::UiFixture::TearDown();
    }
    template <class Box>
    Box* Open() {
        // A box that is still open is handed back instead of a second one, so a test that wants a
        // fresh box has to close the last one first.
        return GetOrCreateBox<Box>(registry_, parent_);
    }
    template <class Box>
    bool IsOpen() const {
        return registry_->FindWnd(IWndManager::KeyOf<Box>()) != nullptr;
    }
    GiftMessageBoxBase::ResultCallback Record() {
        // The callback holds this fixture, so a box that keeps it must be gone before the fixture
        // is.
        return [this](int code, const std::string& text) { reports_.emplace_back(code, text); };
    }
    static int Page(GiftMessageBoxBase* box, const char* tab) {
        auto* t = dynamic_cast<toolkit::STabCtrl*>(box->FindChildByName(tab));
        // -100 is no page that a test expects, so a missing or wrongly typed tab control fails the
        // comparison instead of passing as page 0.
        return t ? t->GetCurSel() : -100;
    }
    static std::string Text(GiftMessageBoxBase* box, const char* name) {
        return toolkit::test::TextUtf8(box->FindChildByName(name));
    }
    // Shown centred over the 80 × 30 button at (400, 600) on the screen, at the given size, drawn.
    static void ExpectShownAt(GiftMessageBoxBase* box, int cx, int cy, const std::string& png) {
        EXPECT_TRUE(box->IsWindowVisible()) << png;
        // Right and bottom are the rounded left and top plus the full size, so odd sizes lose no
        // pixel. For a height of 173 the top is 615 - 86 = 529 and the bottom 702.
        EXPECT_EQ(box->GetNativeWindowRect(),
                  toolkit::CRect(440 - cx / 2, 615 - cy / 2, 440 - cx / 2 + cx, 615 - cy / 2 + cy))
            << png;
        liveanswertest::ExpectRendered(box, png);
    }

    // The tests move time on by hand, so a tip's 1500 ms pass at once and only when a test says
    // so.
    win::ScopedManualClock clock_;
    WndBase* owner_ = nullptr;  // deletes itself at its final message
    toolkit::SWindow* parent_ = nullptr;
    IWndManager* registry_ = nullptr;
    Reports reports_;
};

// The boxes stay open side by side, as each type has its own key in the registry. Showing them
// must not report anything, which the last check confirms.
TEST_F(GiftPrizeBoxesTest, EveryBoxShowsCentredAtItsSizeAndRenders) {
    GiftReceiveScore* score = Open<GiftReceiveScore>();
    ASSERT_NE(score, nullptr);
    // Opening only creates the box; it becomes visible with its show operation.
    EXPECT_FALSE(score->IsWindowVisible());
    EXPECT_EQ(score->GetOwner(), owner_->GetHwnd());
    score->Show(120, 0);
    ExpectShownAt(score, 320, 400, "gift_receive_score.png");

    GiftReceiveGoods* goods = Open<GiftReceiveGoods>();
    ASSERT_NE(goods, nullptr);
    goods->Show("保温杯", "", Record());
    ExpectShownAt(goods, 280, 400, "gift_receive_goods.png");

    GiftMsgBoxReceiveNothing* nothing = Open<GiftMsgBoxReceiveNothing>();
    ASSERT_NE(nothing, nullptr);
    nothing->Show();
    ExpectShownAt(nothing, 330, 173, "gift_receive_nothing.png");

    GiftMsgBoxFinishAddress* finished = Open<GiftMsgBoxFinishAddress>();
    ASSERT_NE(finished, nullptr);
    finished->Show();
    ExpectShownAt(finished, 300, 180, "gift_msg_address.png");

    GiftMsgBoxTrialFinish* trial = Open<GiftMsgBoxTrialFinish>();
    ASSERT_NE(trial, nullptr);
    trial->Show(30, Record());
    // The price passed to Show is written into the button's own text.
    EXPECT_EQ(Text(trial, "btn_ok"), "支付30积分");
    ExpectShownAt(trial, 340, 172, "gift_msgbox_trialfinish.png");

    GiftMsgBoxAddAddressLater* later = Open<GiftMsgBoxAddAddressLater>();
    ASSERT_NE(later, nullptr);
    later->ShowWithCallback(Record());
    ExpectShownAt(later, 330, 173, "gift_msgbox_addaddresslater.png");

    GiftMsgBoxOpenGoldBox* wait = Open<GiftMsgBoxOpenGoldBox>();
    ASSERT_NE(wait, nullptr);
    wait->Show(Record());
    ExpectShownAt(wait, 300, 280, "gift_msg_open_goldbox.png");

    GiftBlessingCardWnd* card = Open<GiftBlessingCardWnd>();
    ASSERT_NE(card, nullptr);
    card->Show(3);
    ExpectShownAt(card, 320, 450, "gift_blessing_card.png");

    GiftReceiveAddress* form = Open<GiftReceiveAddress>();
    ASSERT_NE(form, nullptr);
    // The form has no separate show call here: Init fills it and makes it visible. A null callback
    // is accepted.
    form->Init("", "", "", "", false, nullptr);
    ExpectShownAt(form, 340, 440, "gift_receive_address.png");
    EXPECT_TRUE(reports_.empty());
}

TEST_F(GiftPrizeBoxesTest, ScoreBoxShowsThePointsAndThePictureOfItsType) {
    // Rows are (type, points, page, text), while Show takes the points first. Type 1 picks page 1
    // and type 4 page 2; 0, 2 and 3 all show page 0. Points are written as plain decimals, with
    // the sign kept for -7.
    const std::tuple<int, int, int, std::string> cases[] = {
        {0, 5, 0, "5"}, {1, 0, 1, "0"}, {4, 1200, 2, "1200"}, {3, -7, 0, "-7"}, {2, 9, 0, "9"}};
    for (const auto& [type, points, page, text] : cases) {
        GiftReceiveScore* box = Open<GiftReceiveScore>();
        ASSERT_NE(box, nullptr);
        box->Show(points, type);
        EXPECT_EQ(Page(box, "tab_img"), page) << type;
        EXPECT_EQ(Text(box, "text_score"), text) << type;
        // Closing in each round makes the next Open build a new box, so no page or text carries
        // over from the previous type. The registry must forget the box within the click, as no
        // queued work is run before the check.
        toolkit::test::Click(box->FindChildByName("btn_close"));
        EXPECT_FALSE(IsOpen<GiftReceiveScore>());
    }
}

// Page and text follow different limits. Types 1 to 5 go to page type - 1 and types 101 to 105 to
// page type - 96, so 5 gives 4 and 103 gives 7. The text depends only on whether the type has
// reached 100: 99 still gets the first text, while 100 gets the second although it picks no page.
TEST_F(GiftPrizeBoxesTest, BlessingCardPicksItsPageAndTheMarketText) {
    const std::string newYear = "看完直播就去QuibraAPP新春集市使用";
    const std::string festival = "看完直播就去QuibraAPP节日集市使用";
    // (card type, page before, page after, button text); types outside both ranges keep the page.
    const std::tuple<int, int, int, std::string> cases[] = {
        {1, 9, 0, newYear}, {5, 0, 4, newYear}, {101, 0, 5, festival}, {103, 0, 7, festival}, {105, 0, 9, festival},
        {6, 3, 3, newYear}, {0, 2, 2, newYear}, {100, 4, 4, festival}, {106, 1, 1, festival}, {99, 6, 6, newYear}};
    for (const auto& [type, before, after, text] : cases) {
        GiftBlessingCardWnd* card = Open<GiftBlessingCardWnd>();
        ASSERT_NE(card, nullptr);
        // Set by hand before Show, so that a page that was left alone can be told from one that
        // was chosen. Type 6 starting on page 3 must still be on 3.
        dynamic_cast<toolkit::STabCtrl*>(card->FindChildByName("tab"))->SetCurSel(before);
        card->Show(type);
        EXPECT_EQ(Page(card, "tab"), after) << type;
        EXPECT_EQ(Text(card, "btn_ok"), text) << type;
        toolkit::test::Click(card->FindChildByName("btn_ok"));  // closes without a report
        EXPECT_FALSE(IsOpen<GiftBlessingCardWnd>()) << type;
    }
}

TEST_F(GiftPrizeBoxesTest, EveryButtonReportsItsCodeAndClosesTheBox) {
    // Every box is its own type, so a row carries two functions: one opens and shows the box, the
    // other asks the registry for that type.
    struct Case {
        const char* button;
        std::function<GiftMessageBoxBase*()> open;
        std::function<bool()> isOpen;
        Reports expected;
    };
    auto goods = [this] {
        auto* box = Open<GiftReceiveGoods>();
        box->Show("保温杯", "", Record());
        return box;
    };
    auto trial = [this] {
        auto* box = Open<GiftMsgBoxTrialFinish>();
        box->Show(10, Record());
        return box;
    };
    auto later = [this] {
        auto* box = Open<GiftMsgBoxAddAddressLater>();
        box->ShowWithCallback(Record());
        return box;
    };
    auto wait = [this] {
        auto* box = Open<GiftMsgBoxOpenGoldBox>();
        box->Show(Record());
        return box;
    };
    // This box and the next take no callback, so their rows expect no report and check just that
    // the click closes the box.
    auto nothing = [this] {
        auto* box = Open<GiftMsgBoxReceiveNothing>();
        box->Show();
        return box;
    };
    auto finished = [this] {
        auto* box = Open<GiftMsgBoxFinishAddress>();
        box->Show();
        return box;
    };
    // Code 1 stands for the button that agrees, 0 for declining, putting off or closing; the text
    // is empty in each report. The same button name can occur in several boxes, so the opener in
    // the row decides which one is meant.
    const Case cases[] = {
        {"bnt_add_address", goods, [this] { return IsOpen<GiftReceiveGoods>(); }, {{1, ""}}},
        {"btn_add_address_later", goods, [this] { return IsOpen<GiftReceiveGoods>(); }, {{0, ""}}},
        {"btn_ok", trial, [this] { return IsOpen<GiftMsgBoxTrialFinish>(); }, {{1, ""}}},
        {"btn_cancel", trial, [this] { return IsOpen<GiftMsgBoxTrialFinish>(); }, {{0, ""}}},
        {"btn_close", trial, [this] { return IsOpen<GiftMsgBoxTrialFinish>(); }, {{0, ""}}},
        {"btn_ok", later, [this] { return IsOpen<GiftMsgBoxAddAddressLater>(); }, {{1, ""}}},
        {"btn_cancel", later, [this] { return IsOpen<GiftMsgBoxAddAddressLater>(); }, {{0, ""}}},
        {"btn_close", later, [this] { return IsOpen<GiftMsgBoxAddAddressLater>(); }, {{0, ""}}},
        {"btn_close", wait, [this] { return IsOpen<GiftMsgBoxOpenGoldBox>(); }, {{0, ""}}},
        {"btn_ok", nothing, [this] { return IsOpen<GiftMsgBoxReceiveNothing>(); }, {}},
        {"btn_close", finished, [this] { return IsOpen<GiftMsgBoxFinishAddress>(); }, {}},
    };
    for (const Case& c : cases) {
        // Reports are collected in the fixture, so those of the previous row have to go before the
        // next click.
        reports_.clear();
        GiftMessageBoxBase* box = c.open();
        ASSERT_NE(box, nullptr) << c.button;
        ASSERT_TRUE(toolkit::test::Click(box->FindChildByName(c.button))) << c.button;
        // Runs whatever the click has queued, so the report and the closing are both done before
        // they are checked.
        toolkit::test::RunUntilIdle();
        // Comparing the whole list also catches a button that reports twice, for instance once for
        // the click and again for the closing.
        EXPECT_EQ(reports_, c.expected) << c.button;
        EXPECT_FALSE(c.isOpen()) << c.button;
    }
}

TEST_F(GiftPrizeBoxesTest, GoodsBoxShowsThePictureOnlyWhenItLoads) {
    GiftReceiveGoods* box = Open<GiftReceiveGoods>();
    ASSERT_NE(box, nullptr);
    toolkit::SWindow* img = box->FindChildByName("img_goods");
    ASSERT_NE(img, nullptr);
    // Taken before the first Show, as the reference for both halves of the test.
    const auto layoutSkin = img->GetSkin();
    // A path that cannot be loaded leaves the layout's own skin in place, yet the name of the
    // goods is still set.
    box->Show("耳机", testing::TempDir() + "no_such_picture.png", Record());
    EXPECT_EQ(img->GetSkin(), layoutSkin);
    EXPECT_EQ(Text(box, "text_goods_name"), "耳机");

    // The second Show goes to the same open box, so it also proves that a later picture replaces
    // what is there. The width check makes sure that the new skin really holds an image.
    box->Show("耳机", uitest::ResourcesDir() + "/imgx/room_goldbox.png", Record());
    ASSERT_NE(img->GetSkin(), nullptr);
    EXPECT_NE(img->GetSkin(), layoutSkin);
    EXPECT_GT(img->GetSkin()->GetSkinSize().cx, 0);
}

// Two passes decide the message. The first looks for empty texts as typed, in the order name,
// phone, area, detail; the second checks the trimmed texts in the same order. Three spaces as a
// name therefore pass the first and fail the second with the "correct name" message. A phone needs
// exactly 11 digits: 10 and 12 are refused, and so is "138-0000000", which has 11 characters but a
// hyphen. An empty message means that the address is accepted.
TEST_F(GiftPrizeBoxesTest, AddressChecksRunInOrderOnTheTrimmedTexts) {
    const std::string ok = "";
    // (name, phone, area, detail, message)
    const std::tuple<std::string, std::string, std::string, std::string, std::string> cases[] = {
        {"", "", "", "", "请输入收件人姓名"},
        {"李雷", "", "北京", "", "请输入联系电话"},
        {"李雷", "13800000000", "", "x", "请输入地区"},
        {"李雷", "13800000000", "北京", "", "请输入地址"},
        {"李雷2", "12", " ", " ", "请填写正确的收件人姓名"},  // emptiness first, then validity in order
        {"   ", "13800000000", "北京", "长街1号", "请填写正确的收件人姓名"},
        {"李雷", "1380000000", "北京", "长街1号", "请填写正确的联系电话"},
        {"李雷", "138-0000000", "北京", "长街1号", "请填写正确的联系电话"},
        {"李雷", "138000000001", "北京", "长街1号", "请填写正确的联系电话"},
        {"李雷", "13800000000", " \t", "长街1号", "请填写正确的地区"},
        {"李雷", "13800000000", "北京", "  ", "请填写正确的地址"},
        {" 李雷 ", " 13800000000 ", " 北京 ", " 长街1号 ", ok},
    };
    for (const auto& [name, phone, area, detail, message] : cases) {
        // CheckAddress is static and needs no form, so the rules are tested here without a window.
        EXPECT_EQ(GiftReceiveAddress::CheckAddress(name, phone, area, detail), message) << name << "|" << phone;
    }
}

TEST_F(GiftPrizeBoxesTest, AddressFormWarnsKeepsTheTextsReportsUntrimmedAndCloseReportsEmpty) {
    std::vector<std::vector<std::string>> saved;
    // Turns each call into one row of strings, result code first, so that a whole report is
    // compared at once.
    auto onSave = [&](int result, const std::string& name, const std::string& phone, const std::string& area,
                      const std::string& detail) {
        saved.push_back({std::to_string(result), name, phone, area, detail});
    };
    GiftReceiveAddress* form = Open<GiftReceiveAddress>();
    ASSERT_NE(form, nullptr);
    // Name and area are given, phone and detail are not, and the flag picks page 1 of the
    // description tab.
    form->Init("李雷", "", "北京", "", true, onSave);
    EXPECT_EQ(Page(form, "tab_desc"), 1);
    EXPECT_EQ(Text(form, "edit_name"), "李雷");
    // Each text_ label is a prompt for its edit field: hidden where Init put in a text, visible
    // where the field is empty. text_address belongs to the area and text_addressNO to the detail.
    EXPECT_FALSE(form->FindChildByName("text_name")->IsVisible());
    EXPECT_TRUE(form->FindChildByName("text_phone")->IsVisible());
    EXPECT_FALSE(form->FindChildByName("text_address")->IsVisible());
    EXPECT_TRUE(form->FindChildByName("text_addressNO")->IsVisible());

    toolkit::SWindow* save = form->FindChildByName("btn_save");
    // The phone is the first empty text in the order of the checks, so it is named although the
    // detail is missing too. A refused save shows a tip and does not call back.
    toolkit::test::Click(save);
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(PopupTip::Shown()[0].text, L"请输入联系电话");
    EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kWarning);
    EXPECT_EQ(PopupTip::Shown()[0].durationMs, 1500);
    EXPECT_TRUE(saved.empty());

    // Ten digits, one short, so the next save gets past the emptiness checks and fails on
    // validity. The leading space in the detail is typed on purpose, for the report further down.
    toolkit::test::Type(form->FindChildByName("edit_phone"), L"1380000000");
    toolkit::test::Type(form->FindChildByName("edit_addressNO"), L" 长街1号");
    toolkit::test::Click(save);
    ASSERT_EQ(PopupTip::Shown().size(), 2u);
    EXPECT_EQ(PopupTip::Shown()[1].text, L"请填写正确的联系电话");
    EXPECT_EQ(Text(form, "edit_phone"), "1380000000");  // the typed texts stay

    // Typing adds to what is there: "1380000000" and "9" make the 11 digits 13800000009. This
    // works only because the refused save left the field alone.
    toolkit::test::Type(form->FindChildByName("edit_phone"), L"9");
    toolkit::test::Click(save);
    // The checks trim their own copies. The report carries the text as typed, so the detail still
    // has its leading space.
    EXPECT_EQ(saved, (std::vector<std::vector<std::string>>{{"1", "李雷", "13800000009", "北京", " 长街1号"}}));
    EXPECT_TRUE(IsOpen<GiftReceiveAddress>());  // the opener closes it once saved

    form->EnableSave(false);
    EXPECT_TRUE(save->IsDisabled());
    form->EnableSave(true);
    EXPECT_FALSE(save->IsDisabled());

    // Drops the successful save, so the list then holds just what closing reports.
    saved.clear();
    toolkit::test::Click(form->FindChildByName("btn_close"));
    toolkit::test::RunUntilIdle();
    // Closing reports result 0 with four empty texts, even though the fields are filled; a
    // receiver must look at the result before it uses the texts.
    EXPECT_EQ(saved, (std::vector<std::vector<std::string>>{{"0", "", "", "", ""}}));
    EXPECT_FALSE(IsOpen<GiftReceiveAddress>());
    // Both tips were shown for 1500 ms and the clock has not moved since, so one step ends them
    // both. The queue has to run afterwards for them to close.
    clock_->Advance(1500);  // the toasts close
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(PopupTip::LiveCount(), 0);
}

// Boxes of a program whose resources hold none of their layouts: no box is made, each object goes with its window
// (once), and the owner's registry stays empty.
class GiftBoxWithoutLayoutTest : public ::testing::Test {
protected:
    // Builds the application by hand instead of using the shared UI fixture, with no resources
    // loaded. The timer double is registered first, so it is in place when the application is
    // made.
    void SetUp() override {
        uitest::RegisterTimerDouble(&timer_);
        app_ =
            std::make_unique<toolkit::SApplication>(std::make_shared<toolkit::SRenderFactory>(), nullptr, "SOUIHOST");
        registry_ = liveanswertest::UseWndManager();
        ASSERT_NE(registry_, nullptr);
    }
    void TearDown() override {
        toolkit::test::RunUntilIdle();
        app_.reset();
        // timer_ is a member and dies with the fixture; without this the static pointer would
        // still refer to it in the next test.
        uitest::ThreadTimerDouble::Current() = nullptr;
    }
    // Tries both ways to make a box: directly, and through the registry. Both must give null, and
    // the registry must not keep an entry under the type's key, or a later lookup would find a box
    // that was never made.
    template <class Box>
    void ExpectNotMade() {
        // Names the box type in a failure message, since every type runs through the same lines.
        SCOPED_TRACE(typeid(Box).name());
        EXPECT_EQ(Box::CreateWnd(nullptr), nullptr);
        EXPECT_EQ(GetOrCreateBox<Box>(registry_, nullptr), nullptr);
        EXPECT_EQ(registry_->FindWnd(IWndManager::KeyOf<Box>()), nullptr);
    }

    // Declared first, so it is built before the other members and destroyed after them.
    ModuleManager::TestScope scope_;
    uitest::ThreadTimerDouble timer_;
    std::unique_ptr<toolkit::SApplication> app_;
    IWndManager* registry_ = nullptr;
};

// Covers the effect list and the live answer windows along with the prize boxes, as they are all
// made through the same CreateWnd and GetOrCreateBox pair. A new box type of this kind needs its
// own line here.
TEST_F(GiftBoxWithoutLayoutTest, ABoxWhoseLayoutDoesNotLoadIsNotMade) {
    ExpectNotMade<GiftMsgBoxOpenGoldBox>();
    ExpectNotMade<GiftReceiveScore>();
    ExpectNotMade<GiftReceiveGoods>();
    ExpectNotMade<GiftMsgBoxReceiveNothing>();
    ExpectNotMade<GiftMsgBoxFinishAddress>();
    ExpectNotMade<GiftMsgBoxTrialFinish>();
    ExpectNotMade<GiftMsgBoxAddAddressLater>();
    ExpectNotMade<GiftBlessingCardWnd>();
    ExpectNotMade<GiftReceiveAddress>();
    ExpectNotMade<EffectListWnd>();
    ExpectNotMade<LiveAnswerCompetition>();
    ExpectNotMade<LiveAnswerCompetitionViewList>();
    ExpectNotMade<LiveAnswerDoingAnswer>();
    ExpectNotMade<LiveAnswerRankinglist>();
    ExpectNotMade<LiveAnswerStartAnswer>();
    ExpectNotMade<LiveAnswerTeamAward>();
}

}  // namespace
