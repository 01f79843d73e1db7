// The groups' note preview rows of the group-control panels.
#include "UI/GDNotepadPreviewRows.h"

#include "base/TextConv.h"
#include "toolkit/Events.h"

namespace gdpreview {

namespace {

constexpr const char* kCoverColours[] = {"#49728D", "#76AD78", "#EC905A", "#7F8ED0", "#8F76AA",
                                         "#79C4C0", "#4A90E2", "#F5A623", "#9CDB5C", "#855FA6"};
constexpr char kCover[] = "default_cover";
constexpr char kOverview[] = "txt_overview";
constexpr char kDetail[] = "show_detail";
constexpr char kItemId[] = "item_id";
constexpr wchar_t kGroupSuffix[] = L"组";
constexpr wchar_t kEllipsis[] = L"...";

// Where wchar_t is 32 bits wide, a character above 0xFFFF counts as two because UTF-16 stores it
// as a surrogate pair; the limits in the header are in these units, not in characters.
int Utf16Units(wchar_t ch) { return static_cast<uint32_t>(ch) > 0xFFFF ? 2 : 1; }

}  // namespace

const char* CoverColour(int32_t index) {
    int32_t slot = index % 10;
    // The C++ remainder keeps the sign of the dividend, so index -3 gives -3 here and becomes slot
    // 7; without this step the table would be read before its start.
    if (slot < 0) slot += 10;
    return kCoverColours[slot];
}

std::wstring ShownOverview(const std::string& overview) {
    const std::wstring wide = base::Utf8ToWide(overview);
    int units = 0;
    for (wchar_t ch : wide) units += Utf16Units(ch);
    // Exactly 50 units are returned whole; 51 are cut to at most 47 and, with the three dots, fill
    // at most 50 again.
    if (units <= kWholeUnits) return wide;
    std::wstring cut;
    int taken = 0;
    for (wchar_t ch : wide) {
        // The test comes before the append, so with 46 units taken a two-unit character would
        // reach 48 and the cut ends at 46.
        if (taken + Utf16Units(ch) > kCutUnits) break;
        taken += Utf16Units(ch);
        cut.push_back(ch);
    }
    return cut + kEllipsis;
}

std::vector<NotepadOverViewViewData*> Build(const std::vector<NotepadOverviewGroupInfo*>& list) {
    std::vector<NotepadOverViewViewData*> rows;
    int32_t index = 0;
    for (const NotepadOverviewGroupInfo* info : list) {
        if (!info) continue;
        auto* row = new NotepadOverViewViewData;
        row->teamId = info->teamId;
        row->teamSeq = info->teamSeq;
        row->overview = info->pureContent;
        // The number advances only for groups that are kept: a list of A, null, B gives indexes 0
        // and 1.
        row->index = index++;
        rows.push_back(row);
    }
    return rows;
}

void BindClick(toolkit::SWindow* button, uintptr_t data, std::function<void(uintptr_t)> onClick) {
    if (!button) return;
    // User data of zero marks a button not yet bound, so callers pass a non-zero value; a refilled
    // row then changes its data without a second subscription.
    if (button->GetUserData() == 0) {
        button->SubscribeEvent(toolkit::EVT_CMD, [button, onClick = std::move(onClick)](toolkit::EventArgs*) {
            if (uintptr_t current = button->GetUserData()) onClick(current);
            return true;
        });
    }
    button->SetUserData(data);
}

void Fill(NotepadOverViewViewData* data, toolkit::SWindow* row,
          const std::function<void(NotepadOverViewViewData*)>& onDetail) {
    if (toolkit::SWindow* id = row->FindChildByName(kItemId)) id->SetWindowText(base::Utf8ToWide(data->teamId));
    if (toolkit::SWindow* cover = row->FindChildByName(kCover)) {
        cover->SetAttributeUtf8("colorBkgnd", CoverColour(data->index));
        cover->SetWindowText(base::Utf8ToWide(data->teamSeq) + kGroupSuffix);
    }
    if (toolkit::SWindow* text = row->FindChildByName(kOverview)) text->SetWindowText(ShownOverview(data->overview));
    // The row data travels as a bare pointer, with no reference taken here, so it must outlive the
    // binding. A later fill replaces the pointer but keeps the first `onDetail`.
    BindClick(row->FindChildByName(kDetail), reinterpret_cast<uintptr_t>(data), [onDetail](uintptr_t current) {
        if (onDetail) onDetail(reinterpret_cast<NotepadOverViewViewData*>(current));
    });
}

}  // namespace gdpreview
