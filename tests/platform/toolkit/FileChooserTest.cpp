// The toolkit's open-file chooser over a real folder: the entries the filter lets through, entering folders, choosing
// a file and cancelling.
#include <functional>
#include <string>
#include <vector>

#include "ToolkitFixture.h"
#include "toolkit/IIdleHandler.h"
#include "toolkit/SFileChooser.h"
#include "toolkit/SListView.h"
#include "toolkit/StrUtil.h"

namespace toolkit {
namespace {

// Runs the file chooser as a real modal dialog over files written to the fixture's folder and
// checks what it lists and answers. DoModal blocks until the dialog ends, so each test puts its
// steps into an FnIdle, added to the chooser's loop beforehand and called once the dialog is up.
// The steps open entries by index and click a button, which ends the loop. The results are
// compared after DoModal returns.
struct FnIdle : IIdleHandler {
    std::function<bool()> fn;
    bool OnIdle() override { return fn(); }
};

class FileChooserTest : public ToolkitFixture {
protected:
    win::OpenFileRequest Request() const {
        win::OpenFileRequest request;
        request.filters = {{L"课件文件", L"*.pdf;*.doc;*.docx;*.ppt;*.pptx"}, {L"所有文件", L"*"}};
        // The index counts from 1, so this picks the first filter. With the second, "*", notes.txt
        // would be listed too.
        request.filterIndex = 1;
        request.maxFile = 512;
        return request;
    }
    std::string Folder() const { return dir_ + "/docs"; }
    void MakeFiles() {
        // The upper-case "b.PPT" checks that the filter ignores case; notes.txt and e.png match
        // none of its patterns and must stay out.
        for (const char* f : {"docs/a.pdf", "docs/b.PPT", "docs/notes.txt", "docs/sub/d.docx", "docs/sub/e.png"}) {
            Write(f, "x");
        }
    }
};

TEST_F(FileChooserTest, ListsTheFilteredFilesEntersAFolderAndChoosesAFile) {
    MakeFiles();
    SFileChooser chooser(Request(), Folder());
    std::vector<std::vector<std::string>> seen;
    int step = 0;
    FnIdle idle;
    idle.fn = [&] {
        // Only the first idle turn acts; later turns would open entries in a folder already
        // changed.
        if (step++ == 0) {
            seen.push_back(chooser.GetEntries());
            chooser.OpenEntry(1);  // "sub/"
            seen.push_back(chooser.GetEntries());
            // The second entry chosen with the button.
            auto* list = dynamic_cast<SListView*>(chooser.FindChildByName(std::string("lv_files")));
            // Inside "sub/" entry 0 is "../", so index 1 is "d.docx".
            if (list) list->SetSel(1);
            test::Click(chooser.FindChildByName(std::string("btn_ok")));
        }
        return false;
    };
    chooser.GetMsgLoop()->AddIdleHandler(&idle);
    EXPECT_EQ(chooser.DoModal(nullptr), IDOK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"../", "sub/", "a.pdf", "b.PPT"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"../", "d.docx"}));
    ASSERT_TRUE(chooser.GetChosen().has_value());
    EXPECT_EQ(ToUtf8(*chooser.GetChosen()), Folder() + "/sub/d.docx");
}

TEST_F(FileChooserTest, ParentEntryGoesUpAndCancelAnswersNothing) {
    MakeFiles();
    SFileChooser chooser(Request(), Folder() + "/sub");
    std::string upFolder;
    FnIdle idle;
    idle.fn = [&] {
        // The empty string marks the first turn. GetFolder fills it, so the steps do not run
        // twice.
        if (upFolder.empty()) {
            chooser.OpenEntry(0);  // "../"
            upFolder = chooser.GetFolder();
            test::Click(chooser.FindChildByName(std::string("btn_cancel")));
        }
        return false;
    };
    chooser.GetMsgLoop()->AddIdleHandler(&idle);
    EXPECT_EQ(chooser.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(upFolder, Folder());
    // Cancelling leaves no chosen file, even though the folder was changed before.
    EXPECT_FALSE(chooser.GetChosen().has_value());
}

}  // namespace
}  // namespace toolkit
