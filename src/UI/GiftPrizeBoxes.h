// The viewer's prize boxes of a treasure-box draw, shown centred over a control of the main window: the points,
// goods, blessing-card and nothing prizes, the boxes that ask for a postal address now or later, that confirm a saved
// address, that tell the user to wait for the box and that ask to pay points for a trial, and the address form.
//
// Each box is made hidden by its CreateWnd (the window registry's factory, see GetOrCreateBox) at its fixed size and
// shown by its show operation. A button reports through the result callback, then closes the box.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "UI/GiftMessageBoxBase.h"

namespace giftbox {
// Shows the picture file (a local path) as the control's skin through the toolkit's picture loader; false, the control
// unchanged, when it does not load.
bool SetPictureFile(toolkit::SWindow* control, const std::string& path);
// The control's text from UTF-8, and its visibility; nothing for a null control (a row's control its template lacks).
void SetText(toolkit::SWindow* control, const std::string& utf8);
void Show(toolkit::SWindow* control, bool visible);
}  // namespace giftbox

// A prize box whose buttons each report a fixed code (or nothing) and close the box.
class GiftPrizeBox : public GiftMessageBoxBase {
protected:
    static constexpr int kNoReport = -1;

    GiftPrizeBox(const std::string& layoutResId, toolkit::SWindow* parent, std::map<std::string, int> buttons)
        : GiftMessageBoxBase(layoutResId, parent), buttons_(std::move(buttons)) {}
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    // Sets the text of the named control; false when the box has no such control.
    bool SetText(const char* name, const std::string& utf8);
    // Selects a page of the named tab control.
    void SetPage(const char* name, int page);

private:
    std::map<std::string, int> buttons_;  // button name -> code reported, or kNoReport
};

// Points won; the picture page follows the prize type.
class GiftReceiveScore : public GiftPrizeBox {
public:
    static GiftReceiveScore* CreateWnd(toolkit::SWindow* parent);
    void Show(int points, int type);

protected:
    explicit GiftReceiveScore(toolkit::SWindow* parent);
};

// Goods won: "add the address now" reports 1, "later" 0.
class GiftReceiveGoods : public GiftPrizeBox {
public:
    static GiftReceiveGoods* CreateWnd(toolkit::SWindow* parent);
    // `picturePath` is a local file; a picture that does not load leaves the layout's.
    void Show(const std::string& goodsName, const std::string& picturePath, ResultCallback callback);

protected:
    explicit GiftReceiveGoods(toolkit::SWindow* parent);
};

class GiftMsgBoxReceiveNothing : public GiftPrizeBox {
public:
    static GiftMsgBoxReceiveNothing* CreateWnd(toolkit::SWindow* parent);
    void Show() { ShowCenter(); }

protected:
    explicit GiftMsgBoxReceiveNothing(toolkit::SWindow* parent);
};

// The address was saved.
class GiftMsgBoxFinishAddress : public GiftPrizeBox {
public:
    static GiftMsgBoxFinishAddress* CreateWnd(toolkit::SWindow* parent);
    void Show() { ShowCenter(); }

protected:
    explicit GiftMsgBoxFinishAddress(toolkit::SWindow* parent);
};

// A paid trial: "支付N积分" reports 1, cancel and close 0.
class GiftMsgBoxTrialFinish : public GiftPrizeBox {
public:
    static GiftMsgBoxTrialFinish* CreateWnd(toolkit::SWindow* parent);
    void Show(int points, ResultCallback callback);

protected:
    explicit GiftMsgBoxTrialFinish(toolkit::SWindow* parent);
};

// Add the address later? OK reports 1, cancel and close 0.
class GiftMsgBoxAddAddressLater : public GiftPrizeBox {
public:
    static GiftMsgBoxAddAddressLater* CreateWnd(toolkit::SWindow* parent);
    void ShowWithCallback(ResultCallback callback);

protected:
    explicit GiftMsgBoxAddAddressLater(toolkit::SWindow* parent);
};

// The box cannot be opened yet; close reports 0.
class GiftMsgBoxOpenGoldBox : public GiftPrizeBox {
public:
    static GiftMsgBoxOpenGoldBox* CreateWnd(toolkit::SWindow* parent);
    void Show(ResultCallback callback);

protected:
    explicit GiftMsgBoxOpenGoldBox(toolkit::SWindow* parent);
};

// A blessing card: types 1-5 (new-year cards) and 101-105 (festival cards) pick their page.
class GiftBlessingCardWnd : public GiftPrizeBox {
public:
    static GiftBlessingCardWnd* CreateWnd(toolkit::SWindow* parent);
    void Show(int cardType);

protected:
    explicit GiftBlessingCardWnd(toolkit::SWindow* parent);
};

// The postal address form. Save checks the four fields and reports (1, name, phone, area, detail) as typed, leaving
// the form open for the opener to close once the address is saved; close reports 0 and four empty texts.
class GiftReceiveAddress : public GiftMessageBoxBase {
public:
    using SaveCallback = std::function<void(int result, const std::string& name, const std::string& phone,
                                            const std::string& area, const std::string& detail)>;

    static GiftReceiveAddress* CreateWnd(toolkit::SWindow* parent);
    // Fills the fields and shows the form; `changing` selects the description of an address being changed.
    void Init(const std::string& name, const std::string& phone, const std::string& area, const std::string& detail,
              bool changing, SaveCallback callback);
    void EnableSave(bool enable);

    // The first failed check's message, or empty when the four texts are a valid address.
    static std::string CheckAddress(const std::string& name, const std::string& phone, const std::string& area,
                                    const std::string& detail);

protected:
    explicit GiftReceiveAddress(toolkit::SWindow* parent);
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    std::string FieldText(const char* name);
    void OnSave();

    SaveCallback save_;
};
