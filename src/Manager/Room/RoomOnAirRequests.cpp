// The room's lists that the platform keeps changing, mirrored in badges and windows: the on-stage request badge and
// the rows of the two request windows, the hand-up window or badge, the exam and questionnaire pushes; and the two
// small operations behind the main window's controls that open the request window and the recommended products.
#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/IRoomPicture.h"
#include "Manager/Room/RoomOnAir.h"
#include "Manager/Room/RoomServices.h"
#include "Manager/WndGroup.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/ChatRoom/RaiseHandleUserInfo.h"
#include "Service/ChatRoom/RecommendProductsItem.h"
#include "Service/Exam/BaseExam.h"
#include "Service/Que/AnchorQue.h"
#include "Service/Que/ViewerQue.h"
#include "Service/ServerFile/IServerFile.h"
#include "Service/ServerFile/SvrFile.h"
#include "UI/AnchorAskWnd.h"
#include "UI/AssistantWnd.h"
#include "UI/ExamAnchorWnd.h"
#include "UI/ExamPublishedDialog.h"
#include "UI/ExamViewerWnd.h"
#include "UI/GuestHandupWnd.h"
#include "UI/LiveRecommendProductsViewList.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/QueAnchorWnd.h"
#include "UI/QueViewerWnd.h"
#include "UI/View/IRoomView.h"
#include "UI/View/RecommendProductsContext.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/Url.h"
#include "base/WhenAllTask.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr int kToastMs = 1500;
constexpr int kAvatarSmall = 1;
// More products than this are not shown: the copy stops with the one that passes it.
constexpr size_t kMaxProductsBeforeStop = 20;
constexpr int kEmptyPage = 1;

constexpr const char* kLogUndoCount = "count = %d";
constexpr const char* kLogOlderRows = "RefreshAskLists: the rows of an older refresh are dropped";
constexpr const wchar_t* kTextQuePushed = L"老师推送了一份问卷，立即去做问卷？";
constexpr const wchar_t* kTitleQuePushed = L"问卷推送";
constexpr const char* kProductPictures = "RecommendProducts";

// The price as shown, by the platform's unit: yuan, a yield in percent, or rice grains.
std::string PriceText(const std::string& price, int unit) {
    // An empty price gives an empty text whatever the unit is, so a product without a price does
    // not show a lone currency sign or unit.
    if (price.empty()) return "";
    switch (unit) {
        case 0:
            return base::StrFormat("￥%s", price.c_str());
        case 1:
            // The doubled percent sign prints a single one: the price "4.5" with unit 1 becomes
            // "收益率4.5%".
            return base::StrFormat("收益率%s%%", price.c_str());
        case 2:
            return base::StrFormat("%s米粒", price.c_str());
        // A unit outside 0 to 2 drops the price altogether instead of showing a number whose unit
        // is not known.
        default:
            return "";
    }
}

void Complete(const IRoomOnAir::ValueCallback& done, int code, const std::string& text) {
    // The callback is optional, and calling an empty std::function would throw.
    if (done) done(code, text);
}

}  // namespace

// ---- The request windows' rows ----

AnchorAskWnd* RoomOnAir::OpenAnchorAsk() const { return m_pAnchorAskWnd; }

// Null while no assistant window is open. The window's destroy handler clears the pointer, so code
// that waits for an answer must ask again afterwards instead of keeping the pointer across the
// wait.
AssistantWnd* RoomOnAir::OpenAssistant() const { return m_pAssistantWnd; }

// Sets the request badge first and then brings the open request windows in line with it. The count
// is used only for the badge and for telling zero from non-zero; the rows themselves come from the
// room's own list in RefreshAskLists.
void RoomOnAir::UpdateApplyCount(int count) {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    // The empty-id test matters when nobody presents and the user id is not known either: two
    // empty ids would compare equal and make this client the live anchor.
    const bool liveSelf =
        room->identity == Member_Anchor && !host_.SelfId().empty() && host_.SelfId() == host_.LiveAnchorId(*room);
    // Everyone but the presenting anchor and the assistant has the badge forced to 0, whatever
    // count arrived. An anchor who is waiting for a turn falls under this too.
    if (!liveSelf && room->identity != Member_RoomAdmin) {
        if (host_.View()) host_.View()->Header().SetAnchorApplyCount(0);
        return;
    }
    if (host_.View()) host_.View()->Header().SetAnchorApplyCount(count);
    if (!OpenAnchorAsk() && !OpenAssistant()) return;
    if (count != 0) return RefreshAskLists();
    // Rows of a refresh still loading would bring the old requests back.
    ++m_askListGeneration;
    // With a count of 0 the windows are emptied directly, without consulting the room's list.
    if (AssistantWnd* assistant = OpenAssistant()) assistant->SetAskList({});
    if (AnchorAskWnd* anchor = OpenAnchorAsk()) anchor->SetAskList({});
}

// Copies the room's requests into rows, loads their avatars and hands the finished rows to both
// windows. The copy lets the rows outlive changes to the room's list while the avatars are
// loading.
void RoomOnAir::RefreshAskLists() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    // The number is taken before the test for an empty list, so that an emptied list also outdates
    // a load in progress. If refresh 5 is still loading when refresh 6 starts, the rows of 5 are
    // dropped whenever they arrive.
    const uint64_t generation = ++m_askListGeneration;
    if (room->anchorApplies.empty()) {
        if (AssistantWnd* assistant = OpenAssistant()) assistant->SetAskList({});
        if (AnchorAskWnd* anchor = OpenAnchorAsk()) anchor->SetAskList({});
        return;
    }
    std::vector<MemAskData*> rows;
    for (const PreparePlayUser& entry : room->anchorApplies) {
        auto* row = new MemAskData;
        row->userId = entry.userId;
        row->userName = entry.userName;
        row->photoUrl = entry.userPhoto;
        row->company = entry.orgName;
        row->tick = entry.confirmDeadline;
        // A non-zero deadline means that the request was agreed to and waits for the applicant's
        // confirmation. AgreeOnStageRequest and OnAnchorApplyCheck set it, so a request nobody has
        // agreed to keeps state 0 and tick 0.
        row->state = entry.confirmDeadline != 0 ? 1 : 0;
        rows.push_back(row);
    }
    LoadAskRows(std::move(rows), [this, generation](const std::vector<MemAskData*>& loaded) {
        // Overlapping refreshes may finish out of order: only the newest one's rows are shown.
        if (generation != m_askListGeneration) {
            VKLOG_INFO(kTag, "%s", kLogOlderRows);
            return;
        }
        // Both windows are looked up only now, because either may have been opened or closed
        // during the load.
        if (AssistantWnd* assistant = OpenAssistant()) assistant->SetAskList(loaded);
        if (AnchorAskWnd* anchor = OpenAnchorAsk()) anchor->SetAskList(loaded);
    });
}

// Works like RefreshAskLists but counts its refreshes separately, so a new set of request rows
// does not discard anchor rows that are still loading, or the other way round.
void RoomOnAir::RefreshAnchorList() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    const uint64_t generation = ++m_anchorListGeneration;
    if (room->anchors.empty()) {
        if (AssistantWnd* assistant = OpenAssistant()) assistant->SetAnchorList({});
        return;
    }
    std::vector<MemAskData*> rows;
    for (const PreparePlayUser& anchor : room->anchors) {
        auto* row = new MemAskData;
        row->userId = anchor.userId;
        row->userName = anchor.userName;
        row->photoUrl = anchor.userPhoto;
        row->company = anchor.orgName;
        // In an anchor row the tick carries the start of the anchor's live, whereas in a request
        // row it carries the confirmation deadline.
        row->tick = anchor.liveSinceTick;
        // Shifts the room's status to the row's state: status 1 gives state 0, status 2 gives
        // state 1, and every other value, 0 included, gives state 2.
        row->state = anchor.status == 1 ? 0 : anchor.status == 2 ? 1 : 2;
        rows.push_back(row);
    }
    LoadAskRows(std::move(rows), [this, generation](const std::vector<MemAskData*>& loaded) {
        if (generation != m_anchorListGeneration) return;
        if (AssistantWnd* assistant = OpenAssistant()) assistant->SetAnchorList(loaded);
    });
}

void RoomOnAir::LoadAskRows(std::vector<MemAskData*> rows,
                            std::function<void(const std::vector<MemAskData*>&)> deliver) {
    // The list owns the reference each row has had since its creation and gives it back when the
    // last holder of the list goes. The rows are thus released even if this object is gone and
    // `deliver` does not run.
    auto held = std::shared_ptr<std::vector<MemAskData*>>(new std::vector<MemAskData*>(std::move(rows)),
                                                          [](std::vector<MemAskData*>* list) {
                                                              for (MemAskData* row : *list) row->Release();
                                                              delete list;
                                                          });
    // One result is expected per row, so each path of the loop below has to add exactly one. Both
    // refreshes return early on an empty list, which keeps the count they cause at 1 or more.
    auto join = WhenAllTask::Create(static_cast<int>(held->size()),
                                    [alive = alive_.Token(), held, deliver = std::move(deliver)](int, std::string) {
                                        if (alive.IsValid()) deliver(*held);
                                    });
    for (MemAskData* row : *held) {
        if (!host_.Services().userFiles || row->photoUrl.empty()) {
            // A row without a picture has to be counted as well; otherwise the join would keep
            // waiting and none of the rows would be shown.
            join->AddResult(1);
            continue;
        }
        // The download callback holds the bare row pointer, so it gets a reference of its own,
        // released once the path is stored.
        row->AddRef();
        host_.Services().userFiles->GetAvatar(kAvatarSmall, base::Url(row->photoUrl),
                                              [row, join](int code, std::string, SvrFile* f) {
                                                  // A failed download leaves avatarUrl as it was and
                                                  // still counts as a result, so one missing picture
                                                  // does not hold back the other rows.
                                                  if (code == 0 && f) row->avatarUrl = f->GetLocalPath();
                                                  row->Release();
                                                  join->AddResult(code);
                                              });
    }
}

// ---- Raised hands ----

void RoomOnAir::OnHandupListChanged(int count) {
    // An open hand-up window gets the full list fetched afresh and the count is not used. Without
    // that window only the badge changes, and only for the live anchor and the assistant.
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    if (IWndManager::Find<GuestHandupWnd>(host_.Services().wndManager) && host_.Services().chatRoom) {
        host_.Services().chatRoom->GetRaiseHandUsers(
            [this, alive = alive_.Token()](int, std::string, const std::vector<RaiseHandleUserInfo*>& list) {
                if (!alive.IsValid()) return;
                if (list.empty()) {
                    if (auto* wnd = IWndManager::Find<GuestHandupWnd>(host_.Services().wndManager))
                        wnd->SetHandupList({});
                    return;
                }
                // The answer's records are needed until the last avatar has arrived, so the list
                // is copied and each record gets a reference that the deleter returns. Null
                // entries stay in the copy and are skipped by the reference counting.
                auto held = std::shared_ptr<std::vector<RaiseHandleUserInfo*>>(
                    new std::vector<RaiseHandleUserInfo*>(list), [](std::vector<RaiseHandleUserInfo*>* records) {
                        for (RaiseHandleUserInfo* r : *records) base::SafeRelease(r);
                        delete records;
                    });
                for (RaiseHandleUserInfo* r : *held) {
                    if (r) r->AddRef();
                }
                // Shared by all the download callbacks: with 3 records the first two answers only
                // raise it, and the third, in whatever order they come, fills the window.
                auto answered = std::make_shared<size_t>(0);
                for (RaiseHandleUserInfo* r : *held) {
                    // A null record asks with an empty address instead of being skipped, because
                    // the counter is compared with the full size of the list.
                    host_.DownloadAvatar(
                        r ? r->userPhoto : std::string(), [this, alive, held, answered, r](const std::string& path) {
                            if (r) r->avatarPath = path;
                            if (++*answered < held->size() || !alive.IsValid()) return;
                            if (auto* wnd = IWndManager::Find<GuestHandupWnd>(host_.Services().wndManager)) {
                                wnd->SetHandupList(*held);
                            }
                        });
                }
            });
        return;
    }
    const std::string self = host_.SelfId();
    if ((!self.empty() && self == host_.LiveAnchorId(*room)) || room->identity == Member_RoomAdmin) {
        if (host_.View()) host_.View()->Header().SetHandupCount(count);
    }
}

// ---- Exams and questionnaires ----

int RoomOnAir::GetUndoExamCount() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    // Only viewers have exams to do; anchors and assistants get 0 without a look at the list.
    if (!room || room->identity != Member_Viewer) return 0;
    int count = 0;
    for (const BaseExam* exam : room->viewerExams) {
        const auto* viewer = dynamic_cast<const ViewerExamEts*>(exam);
        // Every status but 1 counts as still to be done: the statuses 0, 1 and 2 give a count of
        // 2. Null entries and exams of another type fail the cast and are passed over.
        if (viewer && viewer->testStatus != 1) ++count;
    }
    VKLOG_INFO(kTag, kLogUndoCount, count);
    return count;
}

int RoomOnAir::GetUndoQueCount() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->identity != Member_Viewer) return 0;
    int count = 0;
    for (const ViewerQue* que : room->viewerQuestionnaires) {
        // The test is the reverse of the one for exams: only status 0 counts here, so any other
        // value takes a questionnaire out of the count.
        if (que && que->intgStatus == 0) ++count;
    }
    VKLOG_INFO(kTag, kLogUndoCount, count);
    return count;
}

// Marks the exam as pushed in an open anchor window, then serves a viewer in one of two ways: an
// open exam window reloads its list, otherwise the badge goes up and a notice offers the exam.
void RoomOnAir::OnExamPush(const std::string& roomId, const std::string& examId, const std::string& examName) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    if (auto* anchorWnd = IWndManager::Find<ExamAnchorWnd>(host_.Services().wndManager)) {
        for (BaseExam* exam : room->anchorExams) {
            auto* pushed = dynamic_cast<AnchorExam*>(exam);
            // There is no early exit after a match, so every entry with this id is marked.
            if (!pushed || pushed->testId != examId) continue;
            pushed->isPush = true;
            anchorWnd->UpdateItem(*pushed);
        }
    }
    if (room->identity != Member_Viewer) return;
    if (auto* viewerWnd = IWndManager::Find<ExamViewerWnd>(host_.Services().wndManager)) {
        // The window is handed a loader and gets its answer through `done`, so the loader also
        // answers code 1 with an empty list when the room or the service has gone.
        viewerWnd->RequestList([this, alive = alive_.Token()](ExamViewerWnd::ListDone done) {
            ChatRoomDetail* now = alive.IsValid() ? host_.CurRoom() : nullptr;
            if (!now || !host_.Services().chatRoom) return done(1, "", {});
            // The reference keeps the room alive until the query answers, even if the user leaves
            // it meanwhile. It is returned only after `done` has read the exam list out of the
            // room.
            now->AddRef();
            host_.Services().chatRoom->QueryViewerExams(now, [now, done](int code, std::string text) {
                done(code, text, now->viewerExams);
                now->Release();
            });
        });
        return;
    }
    if (!host_.View()) return;
    // Adds one to the number on display instead of counting the room's exams, as no list is
    // fetched on this path.
    host_.View()->Header().SetExamCount(host_.View()->Header().GetExamCount() + 1);
    const win::HWND owner = host_.View()->GetDialogOwner();
    if (!host_.Services().wndManager) return;
    // One notice per exam: a notice still shown for it is not shown twice.
    const WndGroup* shown = host_.Services().wndManager->FindGroup(IWndManager::KeyOf<ExamPublishedDialog>());
    if (shown && shown->Find(examId)) return;
    auto* dialog = IWndManager::GetOrCreate<ExamPublishedDialog>(host_.Services().wndManager, owner, examId);
    if (!dialog) return;
    // The callback can come long after the push, so it keeps its own copies of the id and the
    // name. Code 0 opens the exam; any other code does nothing.
    dialog->Show([this, alive = alive_.Token(), examId, examName](int code, const std::string&) {
        if (code == 0 && alive.IsValid()) host_.OpenExamPageNoCallback(examId, examName);
    });
}

void RoomOnAir::OnQuestionnairePush(const std::string& roomId, const std::string& queId, const std::string& title) {
    thread_.Check();
    ChatRoomDetail* room = host_.CurRoom();
    if (!room || room->roomId != roomId) return;
    if (auto* anchorWnd = IWndManager::Find<QueAnchorWnd>(host_.Services().wndManager)) {
        for (AnchorQue* que : room->anchorQuestionnaires) {
            if (!que || que->intgId != queId) continue;
            que->isPush = true;
            anchorWnd->UpdateItem(*que);
        }
    }
    if (room->identity != Member_Viewer) return;
    // Unlike the exam push, an open window does not end the method: the list is queried and the
    // message box is shown as well.
    if (IWndManager::Find<QueViewerWnd>(host_.Services().wndManager) && host_.Services().chatRoom) {
        host_.Services().chatRoom->QueryViewerQuestionnaires(
            room, [this, alive = alive_.Token()](int code, std::string) {
                if (code != 0 || !alive.IsValid()) return;
                // The undone count is taken again after the answer, and GetUndoQueCount reads the
                // current room, which may no longer be the one the query was made for.
                if (host_.View()) host_.View()->Header().SetQueCount(GetUndoQueCount());
                const ChatRoomDetail* now = host_.CurRoom();
                auto* viewerWnd = IWndManager::Find<QueViewerWnd>(host_.Services().wndManager);
                if (now && viewerWnd && now->identity == Member_Viewer)
                    viewerWnd->UpdateList(now->viewerQuestionnaires);
            });
    }
    if (!host_.View()) return;
    host_.View()->Header().SetQueCount(GetUndoQueCount());
    // The token is taken before the modal box, since this object may be destroyed while the box is
    // open; only the answer 1 on a live object opens the page.
    const base::WeakToken::Ref alive = alive_.Token();
    if (MyMsgBox::Show(host_.View()->GetDialogOwner(), kTextQuePushed, kTitleQuePushed, 1) != 1) return;
    if (alive.IsValid()) host_.OpenQuestionnairePage(queId, title);
}

// ---- The request window and the recommended products ----

void RoomOnAir::ShowApplyWnd() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room) return;
    // Any anchor gets the anchor's window, presenting or not, and the assistant gets the
    // assistant's. For the other members no window opens, but the badge below is still cleared.
    if (room->identity == Member_Anchor) {
        OpenAnchorAskWnd();
    } else if (room->identity == Member_RoomAdmin) {
        OpenAssistantWnd();
    }
    if (host_.View()) host_.View()->Header().SetAnchorApplyCount(0);
}

void RoomOnAir::ShowRecommendProducts() {
    thread_.Check();
    const ChatRoomDetail* room = host_.CurRoom();
    if (!room || !host_.Services().chatRoom || !host_.Services().wndManager) return;
    const base::WeakToken::Ref alive = alive_.Token();
    // The window is created and wired up once; later calls reuse it, so its handlers are not added
    // a second time.
    if (!m_pRecommendWnd) {
        auto* wnd = IWndManager::GetOrCreate<LiveRecommendProductsViewList>(host_.Services().wndManager);
        if (!wnd) return;
        m_pRecommendWnd = wnd;
        wnd->SetRecommendCallback([this, alive](RecommendProductsContext* product) {
            if (alive.IsValid()) host_.Picture().OpenRecommendProduct(product);
        });
        wnd->destroyHandlers += [this, alive, wnd] {
            // The comparison keeps a late destroy handler of an earlier window from clearing the
            // pointer to a newer one.
            if (alive.IsValid() && m_pRecommendWnd == wnd) m_pRecommendWnd = nullptr;
        };
    }
    // Shown before the query, so the window is already visible while the products load, and a
    // failure turns it to its empty page.
    m_pRecommendWnd->ShowWindow(win::SW_SHOWNORMAL);
    host_.Services().chatRoom->QueryRecommendProducts(
        room->roomId, [this, alive](int code, std::string text, std::vector<RecommendProductsItem*> items) {
            if (!alive.IsValid()) return;
            if (code != 0) {
                PopupTip::Show(text, PopupTip::kWarning, kToastMs, host_.View() ? host_.View()->GetHwnd() : nullptr);
                if (m_pRecommendWnd) m_pRecommendWnd->SetPage(kEmptyPage);
                return;
            }
            std::vector<RecommendProductsContext*> products;
            for (const RecommendProductsItem* item : items) {
                // Null items take up no place in the limit. The limit is tested after the push, so
                // of 30 valid items the first 21 are handed on.
                if (!item) continue;
                auto* product = new RecommendProductsContext;
                product->id = item->id;
                product->name = item->name;
                product->description = item->describe;
                product->price = PriceText(item->price, item->priceUnit);
                product->productUrl = item->productUrl;
                product->productLink = item->productLink;
                product->synced = item->isSyncProduct;
                products.push_back(product);
                if (products.size() > kMaxProductsBeforeStop) break;
            }
            if (m_pRecommendWnd) m_pRecommendWnd->SetProducts(products);
            for (RecommendProductsContext* product : products) {
                // Leaves only this loop, not the callback, because the releases at the end must
                // still run. The products are then shown without pictures.
                if (!host_.Services().userFiles) break;
                product->AddRef();
                host_.Services().userFiles->DownloadFile(
                    kProductPictures, base::Url(product->productUrl),
                    [this, alive, product](int, std::string, SvrFile* file) {
                        product->localPath = file ? file->GetLocalPath() : std::string();
                        // Each picture updates its product as it arrives, so the list does not
                        // wait for the slowest download. The window may have been closed by then,
                        // hence the test.
                        if (alive.IsValid() && m_pRecommendWnd) m_pRecommendWnd->UpdateProduct(product);
                        product->Release();
                    },
                    nullptr);
            }
            // Gives up the references from creation. This comes last because the loop above still
            // uses the pointers; each pending download holds one of its own.
            for (RecommendProductsContext* product : products) product->Release();
        });
}

void RoomOnAir::QueryRecommendProducts(const std::string& roomId, ValueCallback done) {
    thread_.Check();
    if (!host_.Services().chatRoom) return Complete(done, 0, "");
    host_.Services().chatRoom->QueryRecommendProducts(
        roomId, [done](int, std::string, std::vector<RecommendProductsItem*> items) {
            // The number of products travels in the code argument: three items give 3 with an
            // empty text, and 0 is also the answer without a chat service. The callback does not
            // touch this object, so it needs no token.
            Complete(done, static_cast<int>(items.size()), "");
        });
}
