/*
 * Brings the group discussion module up and down by caching the services it drives and tying their
 * events to its member functions. The services are fetched before the wiring, which skips any that
 * is null, and one list of handlers serves both adding and removing. The windows are kept as plain
 * pointers that their destroyed events clear, so unloading unhooks those events as well. A lost
 * connection arrives as one of the wired events and answers an open question of the module with
 * "no".
 */
#include "Manager/GroupManager.h"

#include "Manager/ILiveRoomManager.h"
#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/Im/IImService.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/Thread/ITrd.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/Ytx/IYuntx.h"
#include "UI/GDChatRoomWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/View/IRoomView.h"

// Constructor and destructor are defined here because the unique_ptr members need the complete
// MyMsgBox to delete it, and the header only declares its name.
GroupManager::GroupManager() = default;

GroupManager::~GroupManager() = default;

// ---- Loading ----------------------------------------------------------------------------------------------------

void GroupManager::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    chat_ = Get<IChatRoom>();
    im_ = Get<Im::IImService>();
    discuss_ = Get<IGroupDiscuss>();
    registry_ = Get<IWndManager>();
    yuntx_ = Get<IYuntx>();
    av_ = Get<IAVService>();
    session_ = Get<IUserSession>();
    IFileCache* files = Get<IFileCache>();
    userFiles_ = files ? files->GetUserCache() : nullptr;
    live_ = Get<ILiveRoomManager>();
    app_ = Get<IApp>();
    trd_ = Get<ITrd>();
    // The flag keeps a second Load from adding each handler twice.
    if (!subscribed_) Subscribe(true);
}

void GroupManager::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (subscribed_) Subscribe(false);
    // The windows are not closed here, so the handlers, which hold a bare `this`, come off before
    // the pointers are dropped.
    if (anchorPanel_) anchorPanel_->destroyHandlers -= Bound<&GroupManager::OnAnchorPanelDestroyed>{this};
    anchorPanel_ = nullptr;
    if (chatWnd_) chatWnd_->destroyHandlers -= Bound<&GroupManager::OnChatWndDestroyed>{this};
    chatWnd_ = nullptr;
    if (mainWnd_) mainWnd_->DestroyHandlers() -= Bound<&GroupManager::OnMainWndDestroyed>{this};
    mainWnd_ = nullptr;
    // A question still open gets its "no" first; its box goes once the question has returned.
    if (msgBox_ && msgBox_->IsShown()) {
        // A box on show means that its DoModal is still running inside Confirm, and deleting it
        // now would destroy an object in use. It moves to `retiredBox_`, which Confirm empties
        // after DoModal has returned.
        msgBox_->Cancel();
        retiredBox_ = std::move(msgBox_);
    }
    msgBox_.reset();
}

// Removal goes through the same cached pointers as adding, so they must not change between Load
// and UnLoad.
void GroupManager::Subscribe(bool subscribe) {
    subscribed_ = subscribe;
    // One line per handler: `+=` on loading, `-=` (which finds the handler by its bound function) on unloading.
    auto wire = [subscribe](auto& event, auto handler) {
        if (subscribe)
            event += handler;
        else
            event -= handler;
    };
    if (yuntx_) {
        wire(yuntx_->OnChatRoomMessage, Bound<&GroupManager::OnChatRoomMessage>{this});
        wire(yuntx_->OnMeetingMemberChanged, Bound<&GroupManager::OnUpdateMemberList>{this});
    }
    if (discuss_) {
        wire(discuss_->OnOwnTeam, Bound<&GroupManager::OnOwnTeam>{this});
        wire(discuss_->OnAssignedToGroup, Bound<&GroupManager::OnAssignedToGroup>{this});
    }
    if (chat_) {
        wire(chat_->OnDiscussStatusChanged, Bound<&GroupManager::OnDiscussStatus>{this});
        wire(chat_->OnPlayStateChanged, Bound<&GroupManager::OnPlayChanged>{this});
        wire(chat_->OnRoomDetailRefreshed, Bound<&GroupManager::OnRoomDetailRefreshed>{this});
    }
    if (discuss_) {
        wire(discuss_->OnSpeechRequest, Bound<&GroupManager::OnSpeechRequest>{this});
        wire(discuss_->OnSpeechAllowed, Bound<&GroupManager::OnSpeechAllowed>{this});
        wire(discuss_->OnSpeechFinished, Bound<&GroupManager::OnSpeechFinished>{this});
        wire(discuss_->OnDiscussEnded, Bound<&GroupManager::OnDiscussEnded>{this});
        wire(discuss_->OnSpeechListChanged, Bound<&GroupManager::OnSpeechListChanged>{this});
        wire(discuss_->OnCountdown, Bound<&GroupManager::OnCountdown>{this});
        wire(discuss_->OnSpeechStage, Bound<&GroupManager::OnSpeechStage>{this});
    }
    if (session_) wire(session_->ImDisconnectedEvent, Bound<&GroupManager::CancelMessageBox>{this});
    if (av_) wire(av_->OnRoomDisconnectEvent, Bound<&GroupManager::OnAvDisconnected>{this});
}

// ---- Event handlers ---------------------------------------------------------------------------------------------

void GroupManager::OnAvDisconnected(int, std::string) { CancelMessageBox(); }

// Confirm then returns false and its caller takes the "no" path. Boxes opened through
// MyMsgBox::Show, as in ResolveCreateConflict, are not `msgBox_` and are not reached from here.
void GroupManager::CancelMessageBox() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (msgBox_) msgBox_->Cancel();
}
