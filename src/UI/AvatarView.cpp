#include "UI/AvatarView.h"

#include "UI/Controls/MyImageMaskWnd.h"
#include "base/TextConv.h"

bool ShowAvatarOrDefault(toolkit::SWindow* scope, const std::string& localPath, const char* avatar,
                         const char* fallback) {
    if (!scope) return false;
    auto* image = scope->FindChildByName2<toolkit::MyImageMaskWnd>(avatar);
    const bool loaded = image && !localPath.empty() && image->SetImage(base::Utf8ToWide(localPath));
    if (image) image->SetVisible(loaded, true);
    if (toolkit::SWindow* w = scope->FindChildByName(fallback)) w->SetVisible(!loaded, true);
    return loaded;
}
