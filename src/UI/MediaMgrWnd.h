// The media library of a secret room ("课件库"): the room's media documents, a button that starts showing the chosen
// one and a button that asks for a local file instead. It only reports the choice to its opener's function:
// (1, "", "") for a local file, (0, "", address) for the document whose row was clicked last. A new list forgets
// that row. Closing it fires its destroyed event, by which the opener forgets it. One per program in the window
// registry.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Service/ChatRoom/EtsDocItem.h"
#include "UI/ItemDataProvider.h"
#include "UI/WndBase.h"

class IWndManager;

class MediaMgrWnd : public WndBase {
public:
    using Choice = std::function<void(int action, const std::string& name, const std::string& address)>;
    static constexpr int kLocalFile = 1;
    static constexpr int kShowDoc = 0;

    // The registry's creator: the object only; Open makes its window.
    static MediaMgrWnd* CreateWnd();
    // Gets or creates the window and, when it has no native window yet, makes it (hidden) with `owner` and
    // initialises it. Null when its window could not be made.
    static MediaMgrWnd* Open(IWndManager* registry, win::HWND owner);

    // The documents listed (the list takes a reference on each). No row is chosen afterwards: "btn_start_show" is
    // disabled until the next row click.
    void SetDocs(const std::vector<EtsDocItem*>& docs);
    // Keeps `choice` and shows the window.
    void Show(Choice choice);
    // Activates the owner and closes.
    void Close() override;
    // Activates the owner and closes once the current message has been handled (safe inside its own choice).
    void CloseLater();

    // The user's actions: a local file, or a click on the row at `index` followed by "btn_start_show".
    void ChooseLocalFile();
    void ChooseDoc(int index);
    EtsDocItem* GetSelectedDoc() const { return selected_; }

    int GetDocCount() const { return adapter_->getCount(); }
    EtsDocItem* GetDoc(int index) const { return adapter_->GetItem(index); }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    MediaMgrWnd();
    ~MediaMgrWnd() override = default;
    void Report(int action, const std::string& name, const std::string& address);
    void Select(EtsDocItem* doc);
    void EnableStartShow(bool enable);

    win::HWND owner_ = nullptr;
    std::shared_ptr<ItemDataProvider<EtsDocItem>> adapter_;
    EtsDocItem* selected_ = nullptr;  // a listed document, not owned
    Choice choice_;
};
