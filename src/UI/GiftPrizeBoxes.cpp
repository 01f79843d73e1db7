/*
 * Drives a family of small result boxes from a table of button names and codes, plus one form with
 * its own save and close logic. A factory makes each box hidden at a fixed size; a later show call
 * stores the callback, fills the named controls and centres the window. In the table-driven boxes
 * a listed button reports its code, if it has one, and closes the box. The address form instead
 * validates its fields and stays open after a save, so its opener decides when it goes away.
 */
#include "UI/GiftPrizeBoxes.h"

#include <utility>

#include "UI/PopupTip.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SApplication.h"
#include "toolkit/SSkinImgList.h"
#include "toolkit/SStockControls.h"

namespace {

constexpr int kToastMs = 1500;
const char kDigits[] = "0123456789";
const char kNewYearText[] = "看完直播就去QuibraAPP新春集市使用";
const char kFestivalText[] = "看完直播就去QuibraAPP节日集市使用";
const char kPayPoints[] = "支付%d积分";

// Makes the box's hidden window at its fixed size; null when it cannot be made (its final message deleted the object).
template <class Box>
Box* MakeBox(Box* box, int cx, int cy) {
    return box->CreateBox(cx, cy) ? box : nullptr;
}

}  // namespace

bool giftbox::SetPictureFile(toolkit::SWindow* control, const std::string& path) {
    toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr();
    if (!control || !app || path.empty()) return false;
    std::shared_ptr<toolkit::IBitmap> picture = app->LoadImage2("file:" + path);
    if (!picture) return false;
    // A new skin is made on each call, so the picture is not written into a skin that another
    // control might be using. The control is touched only after the picture has loaded.
    auto skin = std::make_shared<toolkit::SSkinImgList>();
    skin->SetImage(std::move(picture));
    control->SetSkin(std::move(skin));
    control->Invalidate();
    return true;
}

void giftbox::SetText(toolkit::SWindow* control, const std::string& utf8) {
    if (control) control->SetWindowText(base::Utf8ToWide(utf8));
}

void giftbox::Show(toolkit::SWindow* control, bool visible) {
    if (control) control->SetVisible(visible, true);
}

// ---- GiftPrizeBox ----

bool GiftPrizeBox::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        // Buttons are matched by control name, so a name in a constructor's table must equal the
        // one in the layout; a click on an unlisted control goes on to the base class.
        auto it = buttons_.find(evt->nameFrom);
        if (it != buttons_.end()) {
            // The report comes before Close so that the callback runs while the box still exists.
            // The box closes even when there is nothing to report.
            if (it->second != kNoReport) Report(it->second);
            Close();
            return true;
        }
    }
    return GiftMessageBoxBase::_HandleEvent(evt);
}

bool GiftPrizeBox::SetText(const char* name, const std::string& utf8) {
    toolkit::SWindow* control = FindChildByName(name);
    if (!control) return false;
    control->SetWindowText(base::Utf8ToWide(utf8));
    return true;
}

void GiftPrizeBox::SetPage(const char* name, int page) {
    // The cast yields null both for a missing control and for one that is not a tab, and the call
    // then does nothing.
    if (auto* tab = dynamic_cast<toolkit::STabCtrl*>(FindChildByName(name))) tab->SetCurSel(page);
}

// ---- The prize boxes ----

GiftReceiveScore::GiftReceiveScore(toolkit::SWindow* parent)
    : GiftPrizeBox("layout:gift_receive_score", parent, {{"btn_close", kNoReport}, {"btn_close2", kNoReport}}) {}

GiftReceiveScore* GiftReceiveScore::CreateWnd(toolkit::SWindow* parent) {
    return MakeBox(new GiftReceiveScore(parent), 320, 400);
}

void GiftReceiveScore::Show(int points, int type) {
    SetText("text_score", std::to_string(points));
    ShowCenter();
    // Type 1 selects page 1, type 4 selects page 2 and every other type selects page 0.
    SetPage("tab_img", type == 1 ? 1 : type == 4 ? 2 : 0);
}

GiftReceiveGoods::GiftReceiveGoods(toolkit::SWindow* parent)
    : GiftPrizeBox("layout:gift_receive_goods", parent, {{"bnt_add_address", 1}, {"btn_add_address_later", 0}}) {}

GiftReceiveGoods* GiftReceiveGoods::CreateWnd(toolkit::SWindow* parent) {
    return MakeBox(new GiftReceiveGoods(parent), 280, 400);
}

void GiftReceiveGoods::Show(const std::string& goodsName, const std::string& picturePath, ResultCallback callback) {
    // GetOrCreateBox can return a box that is already registered, so each show replaces the
    // callback; otherwise the answer would go to an earlier opener.
    resultCallback_ = std::move(callback);
    SetText("text_goods_name", goodsName);
    giftbox::SetPictureFile(FindChildByName("img_goods"), picturePath);
    ShowCenter();
}

GiftMsgBoxReceiveNothing::GiftMsgBoxReceiveNothing(toolkit::SWindow* parent)
    : GiftPrizeBox("layout:gift_receive_nothing", parent, {{"btn_close", kNoReport}, {"btn_ok", kNoReport}}) {}

GiftMsgBoxReceiveNothing* GiftMsgBoxReceiveNothing::CreateWnd(toolkit::SWindow* parent) {
    return MakeBox(new GiftMsgBoxReceiveNothing(parent), 330, 173);
}

GiftMsgBoxFinishAddress::GiftMsgBoxFinishAddress(toolkit::SWindow* parent)
    : GiftPrizeBox("layout:gift_msg_address", parent, {{"btn_close", kNoReport}, {"btn_ok", kNoReport}}) {}

GiftMsgBoxFinishAddress* GiftMsgBoxFinishAddress::CreateWnd(toolkit::SWindow* parent) {
    return MakeBox(new GiftMsgBoxFinishAddress(parent), 300, 180);
}

GiftMsgBoxTrialFinish::GiftMsgBoxTrialFinish(toolkit::SWindow* parent)
    : GiftPrizeBox("layout:gift_msgbox_trialfinish", parent, {{"btn_ok", 1}, {"btn_cancel", 0}, {"btn_close", 0}}) {}

GiftMsgBoxTrialFinish* GiftMsgBoxTrialFinish::CreateWnd(toolkit::SWindow* parent) {
    return MakeBox(new GiftMsgBoxTrialFinish(parent), 340, 172);
}

void GiftMsgBoxTrialFinish::Show(int points, ResultCallback callback) {
    resultCallback_ = std::move(callback);
    // Only the caption changes, for example to "支付50积分" for 50 points; the click is still found
    // under the control name "btn_ok" and reports 1.
    SetText("btn_ok", base::StrFormat(kPayPoints, points));
    ShowCenter();
}

GiftMsgBoxAddAddressLater::GiftMsgBoxAddAddressLater(toolkit::SWindow* parent)
    : GiftPrizeBox("layout:gift_msgbox_addaddresslater", parent, {{"btn_ok", 1}, {"btn_cancel", 0}, {"btn_close", 0}}) {
}

GiftMsgBoxAddAddressLater* GiftMsgBoxAddAddressLater::CreateWnd(toolkit::SWindow* parent) {
    return MakeBox(new GiftMsgBoxAddAddressLater(parent), 330, 173);
}

void GiftMsgBoxAddAddressLater::ShowWithCallback(ResultCallback callback) {
    resultCallback_ = std::move(callback);
    ShowCenter();
}

GiftMsgBoxOpenGoldBox::GiftMsgBoxOpenGoldBox(toolkit::SWindow* parent)
    : GiftPrizeBox("layout:gift_msg_open_goldbox", parent, {{"btn_close", 0}, {"btn_close2", 0}}) {}

GiftMsgBoxOpenGoldBox* GiftMsgBoxOpenGoldBox::CreateWnd(toolkit::SWindow* parent) {
    return MakeBox(new GiftMsgBoxOpenGoldBox(parent), 300, 280);
}

void GiftMsgBoxOpenGoldBox::Show(ResultCallback callback) {
    resultCallback_ = std::move(callback);
    ShowCenter();
}

GiftBlessingCardWnd::GiftBlessingCardWnd(toolkit::SWindow* parent)
    : GiftPrizeBox("layout:gift_blessing_card", parent, {{"btn_ok", kNoReport}, {"btn_close", kNoReport}}) {}

GiftBlessingCardWnd* GiftBlessingCardWnd::CreateWnd(toolkit::SWindow* parent) {
    return MakeBox(new GiftBlessingCardWnd(parent), 320, 450);
}

void GiftBlessingCardWnd::Show(int cardType) {
    ShowCenter();
    // Pages 0 to 4 hold types 1 to 5 and pages 5 to 9 hold types 101 to 105: type 3 selects page
    // 2, and type 103 selects 103 - 101 + 5 = 7. A type outside both ranges leaves the page as it
    // is.
    if (cardType >= 1 && cardType <= 5) SetPage("tab", cardType - 1);
    if (cardType >= 101 && cardType <= 105) SetPage("tab", cardType - 101 + 5);
    SetText("btn_ok", cardType > 99 ? kFestivalText : kNewYearText);
}

// ---- The address form ----

GiftReceiveAddress::GiftReceiveAddress(toolkit::SWindow* parent)
    : GiftMessageBoxBase("layout:gift_receive_address", parent) {}

GiftReceiveAddress* GiftReceiveAddress::CreateWnd(toolkit::SWindow* parent) {
    return MakeBox(new GiftReceiveAddress(parent), 340, 440);
}

void GiftReceiveAddress::Init(const std::string& name, const std::string& phone, const std::string& area,
                              const std::string& detail, bool changing, SaveCallback callback) {
    save_ = std::move(callback);
    // Each entry pairs an edit with the hint for the same field. The order must match `texts`
    // below, since both are read with the same index.
    const std::pair<const char*, const char*> fields[] = {{"edit_name", "text_name"},
                                                          {"edit_phone", "text_phone"},
                                                          {"edit_address", "text_address"},
                                                          {"edit_addressNO", "text_addressNO"}};
    const std::string* texts[] = {&name, &phone, &area, &detail};
    for (size_t i = 0; i < 4; ++i) {
        if (toolkit::SWindow* edit = FindChildByName(fields[i].first)) {
            edit->SetWindowText(base::Utf8ToWide(*texts[i]));
        }
        // The hint is visible only while its field starts out empty; otherwise it would be shown
        // together with the filled text.
        if (toolkit::SWindow* hint = FindChildByName(fields[i].second)) hint->SetVisible(texts[i]->empty(), true);
    }
    if (auto* tab = dynamic_cast<toolkit::STabCtrl*>(FindChildByName("tab_desc"))) tab->SetCurSel(changing ? 1 : 0);
    ShowCenter();
}

void GiftReceiveAddress::EnableSave(bool enable) {
    if (toolkit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(enable, true);
}

std::string GiftReceiveAddress::CheckAddress(const std::string& name, const std::string& phone, const std::string& area,
                                             const std::string& detail) {
    // Two rounds of checks separate a field left empty from one filled wrongly: an empty name asks
    // for input, while a name of blanks passes this round and fails the trimmed check below.
    // Within a round the first failing field decides the message, so the user sees one at a time.
    if (name.empty()) return "请输入收件人姓名";
    if (phone.empty()) return "请输入联系电话";
    if (area.empty()) return "请输入地区";
    if (detail.empty()) return "请输入地址";
    const std::string n = base::TrimText(name);
    // A single ASCII digit anywhere in the name is enough to refuse it.
    if (n.empty() || n.find_first_of(kDigits) != std::string::npos) return "请填写正确的收件人姓名";
    const std::string p = base::TrimText(phone);
    // After trimming, exactly 11 bytes must remain and all must be ASCII digits, so a number with
    // a hyphen or a leading plus sign is refused.
    if (p.size() != 11 || p.find_first_not_of(kDigits) != std::string::npos) return "请填写正确的联系电话";
    if (base::TrimText(area).empty()) return "请填写正确的地区";
    if (base::TrimText(detail).empty()) return "请填写正确的地址";
    return {};
}

std::string GiftReceiveAddress::FieldText(const char* name) {
    toolkit::SWindow* edit = FindChildByName(name);
    // A missing edit reads as empty text, which CheckAddress then refuses, so a save cannot go
    // through without that field.
    return edit ? base::WideToUtf8(edit->GetWindowText()) : std::string();
}

void GiftReceiveAddress::OnSave() {
    const std::string name = FieldText("edit_name");
    const std::string phone = FieldText("edit_phone");
    const std::string area = FieldText("edit_address");
    const std::string detail = FieldText("edit_addressNO");
    const std::string problem = CheckAddress(name, phone, area, detail);
    if (!problem.empty()) {
        // The warning leaves the form open with its contents, and the save callback is not called.
        PopupTip::Show(problem, PopupTip::kWarning, kToastMs, GetHwnd());
        return;
    }
    // The texts go out untrimmed although the checks looked at trimmed copies. The button is not
    // disabled here; EnableSave lets the opener block further clicks while it saves.
    if (save_) save_(1, name, phone, area, detail);
}

bool GiftReceiveAddress::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD && evt->nameFrom == "btn_save") {
        OnSave();
        return true;
    }
    if (evt->GetID() == toolkit::EVT_CMD && evt->nameFrom == "btn_close") {
        // The form answers through `save_`, not `resultCallback_`, and does so before Close, while
        // the object still exists.
        if (save_) save_(0, {}, {}, {}, {});
        Close();
        return true;
    }
    return GiftMessageBoxBase::_HandleEvent(evt);
}
