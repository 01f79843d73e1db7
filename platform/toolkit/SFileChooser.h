// The toolkit's own open-file chooser, which a run registers as the open-file dialog's chooser (win/FileDialog.h):
// a modal dialog that lists one folder at a time (its parent first, then its folders, then its files that match the
// request's chosen filter patterns, each group by name), enters a folder on "打开" or a double click, and answers a
// file on "打开" or a double click; "取消" or closing answers nothing. It starts in the process's current folder and
// never changes it.
//
// Not provided: typing a name, switching the filter, several files, drive or place lists.
//
// UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/SHostDialog.h"
#include "win/FileDialog.h"

namespace toolkit {

class SListView;

class SFileChooser : public SHostDialog {
public:
    SFileChooser(const win::OpenFileRequest& request, const std::string& folder);
    ~SFileChooser() override;

    // Runs a chooser for `request` in the current folder: the chosen path, or nothing.
    static std::optional<std::wstring> Choose(const win::OpenFileRequest& request);

    // The folder shown and its entries as listed ("../" first, folders ending in "/").
    const std::string& GetFolder() const { return folder_; }
    const std::vector<std::string>& GetEntries() const { return entries_; }
    // Opens entry `index`: a folder is entered, a file is chosen (the dialog ends with IDOK).
    void OpenEntry(int index);
    // The chosen file once the dialog ended with IDOK.
    const std::optional<std::wstring>& GetChosen() const { return chosen_; }

protected:
    bool LoadLayout() override;
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(EventArgs* evt) override;

private:
    class Entries;
    void List(const std::string& folder);

    std::vector<std::string> patterns_;
    std::string folder_;
    std::vector<std::string> entries_;
    std::optional<std::wstring> chosen_;
    std::shared_ptr<Entries> adapter_;
    SListView* list_ = nullptr;
};

// Makes SFileChooser the open-file dialog's chooser of this process.
void RegisterFileChooser();

}  // namespace toolkit
