// The configuration store: lines in and out, typed reads and writes, the change hook and the file form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "base/ConfigStore.h"
#include "support/TempDir.h"

namespace {

TEST(ConfigStore, FiveLineExampleLoadsAndSavesByteForByte) {
    base::ConfigStore store;
    std::vector<int> dropped;
    // Covers the line rules together: the split is at the first "=", so b holds "x=y"; the first a
    // wins and the later a=2 is ignored without being reported as dropped; dropped lines are
    // numbered from 1. Saving writes LF ends, entries first and comments after them.
    store.Parse("a=1\r\n# comment\r\nb=x=y\r\nno equals sign\r\na=2\r\n", &dropped);
    EXPECT_EQ(store.Find("a", ""), "1");
    EXPECT_EQ(store.Find("b", ""), "x=y");
    EXPECT_EQ(store.Entries().size(), 2u);
    EXPECT_EQ(store.Comments(), std::vector<std::string>{"# comment"});
    EXPECT_EQ(dropped, std::vector<int>{4});
    EXPECT_EQ(store.Serialize(), "a=1\nb=x=y\n# comment\n");
}

TEST(ConfigStore, BlanksStayInKeysAndValues) {
    base::ConfigStore store;
    // Nothing is trimmed: the blanks around "=" belong to the key and the value, so "key" without
    // them is a different, absent key.
    store.Parse(" key = value");
    EXPECT_EQ(store.Find(" key ", "none"), " value");
    EXPECT_EQ(store.Find("key", "none"), "none");
    EXPECT_EQ(store.Serialize(), " key = value\n");
}

TEST(ConfigStore, LastLineWithoutLfAndEmptyLines) {
    base::ConfigStore store;
    // Empty lines are neither kept nor reported as entries, and saving writes the entries in key
    // order rather than in file order.
    store.Parse("\n\nz=9\n\nc=3");
    EXPECT_EQ(store.Serialize(), "c=3\nz=9\n");
}

TEST(ConfigStore, CrLfAndLfFilesReadTheSameOnceAndWhatIsSavedReadsBackTheSame) {
    struct Case {
        const char* name;
        std::string text;
        std::map<std::string, std::string> entries;
    };
    // One CR before the LF, or at the end of the text, belongs to the line end; any further CR is
    // data. So "k=v" followed by CR CR LF holds "v" plus one CR.
    const Case cases[] = {
        {"CR LF lines", "a=1\r\nb=true\r\n# c\r\n", {{"a", "1"}, {"b", "true"}}},
        {"LF lines", "a=1\nb=true\n# c\n", {{"a", "1"}, {"b", "true"}}},
        {"last CR LF line without its LF", "a=1\r\nb=true\r", {{"a", "1"}, {"b", "true"}}},
        {"a value that ends in CR", "k=v\r\r\n", {{"k", "v\r"}}},
        {"a value of one CR", "k=\r\r\nz=1", {{"k", "\r"}, {"z", "1"}}},
        {"a CR inside a value", "k=a\rb\r\n", {{"k", "a\rb"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base::ConfigStore first;
        first.Parse(c.text);
        EXPECT_EQ(first.Entries(), c.entries);
        // Saved and read again, twice: nothing drifts.
        std::string saved = first.Serialize();
        // A value ending in CR is the hard case: written with a bare LF, its own CR would be taken
        // for part of the line end on the next read and be lost. The second round parses the
        // output of the first to catch such a slow loss.
        for (int round = 0; round < 2; ++round) {
            base::ConfigStore again;
            again.Parse(saved);
            EXPECT_EQ(again.Entries(), first.Entries()) << round;
            EXPECT_EQ(again.Comments(), first.Comments()) << round;
            EXPECT_EQ(again.Serialize(), saved) << round;
            saved = again.Serialize();
        }
    }
    base::ConfigStore crlf;
    // A "#" marks a comment at the start of a line; after "c=" it is part of the value. The
    // closing CR without LF is stripped from the comment as well.
    crlf.Parse("n=42\r\nb=true\r\nc=# not a comment\r\n# kept\r");
    EXPECT_EQ(crlf.GetInt("n", 5), 42);
    EXPECT_TRUE(crlf.GetBool("b", false));
    EXPECT_EQ(crlf.Comments(), std::vector<std::string>{"# kept"});
    base::ConfigStore last;
    last.Parse("n=42\r\nb=true\r");
    EXPECT_TRUE(last.GetBool("b", false)) << "the last line's CR is a line end, not part of the value";
    EXPECT_EQ(last.Find("b", ""), "true");
}

TEST(ConfigStore, TypedReads) {
    base::ConfigStore store;
    store.Parse("t=TRUE\nf=false\none=1\nempty=\nn=42\nneg=-7\n");
    struct Case {
        const char* key;
        bool def;
        bool expect;
    };
    // Letter case does not matter for "true". The text "1" is no boolean, so it is read with both
    // defaults to prove that the default comes back and not a fixed answer; an empty value also
    // falls back.
    const Case bools[] = {{"t", false, true},  {"f", true, false},    {"one", false, false},
                          {"one", true, true}, {"empty", true, true}, {"absent", false, false}};
    for (const auto& c : bools) EXPECT_EQ(store.GetBool(c.key, c.def), c.expect) << c.key;
    EXPECT_EQ(store.GetInt("n", 5), 42);
    EXPECT_EQ(store.GetInt("neg", 5), -7);
    EXPECT_EQ(store.GetInt("absent", 5), 5);
    // A key that is present but empty counts as having no number, so the default is answered, not
    // 0.
    EXPECT_EQ(store.GetInt("empty", 5), 5);
    EXPECT_EQ(store.GetUInt("n", 1), 42u);
    EXPECT_EQ(store.GetUInt("empty", 1), 1u);
}

// Records what the change hook saw.
class RecordingStore : public base::ConfigStore {
public:
    std::vector<std::string> seen;

protected:
    void OnChanged(const std::string& key, const std::string& oldValue, const std::string& newValue) override {
        seen.push_back(key + ":" + oldValue + ">" + newValue);
    }
};

TEST(ConfigStore, EverySetReachesTheChangeHookEvenForEqualValues) {
    RecordingStore store;
    store.SetString("k", "v");
    store.SetString("k", "v");
    store.SetBool("b", true);
    store.SetInt("i", -3);
    store.Parse("p=1\n");
    // The old value is empty for a key not set before, and typed values arrive as their text. The
    // Parse call leaves no trace here: loading stores p without calling the hook.
    EXPECT_EQ(store.seen, (std::vector<std::string>{"k:>v", "k:v>v", "b:>true", "i:>-3"}));
    EXPECT_EQ(store.Find("p", ""), "1");
}

TEST(ConfigStore, ClearKeepsCommentsAndParseKeepsPresentKeys) {
    base::ConfigStore store;
    store.Parse("# c\nk=1\n");
    // A second Parse adds to the store but does not overwrite: m is new, while k keeps the 1 it
    // already had.
    store.Parse("k=2\nm=3\n");
    EXPECT_EQ(store.Find("k", ""), "1");
    // Clear drops the entries alone; the comments survive until ClearComments, after which nothing
    // is left to save.
    store.Clear();
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_EQ(store.Serialize(), "# c\n");
    store.ClearComments();
    EXPECT_EQ(store.Serialize(), "");
}

TEST(ConfigStore, FileRoundTripKeepsTheFileModeAndReportsDroppedLines) {
    vktest::TempDir tmp;
    const std::string path = tmp.Write("app.config", "b=2\nbad line\n# note\na=1\n");
    // Owner-only access differs from the mode new files commonly get, so a save that lost the
    // file's mode would show in the check at the end.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    base::ConfigStore store;
    std::vector<int> dropped;
    ASSERT_TRUE(store.ReadFile(path, &dropped).Ok());
    EXPECT_EQ(dropped, std::vector<int>{2});
    store.SetString("c", "3");
    ASSERT_TRUE(store.WriteFile(path).Ok());
    // The bad line is gone after saving, since only entries and comments are stored; the `dropped`
    // list is the caller's one notice of it.
    EXPECT_EQ(tmp.Read("app.config"), "a=1\nb=2\nc=3\n# note\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask cuts away the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ConfigStore, UnreadableFileAddsNothingAndAnswersWhy) {
    vktest::TempDir tmp;
    base::ConfigStore store;
    store.Parse("k=v\n");
    const base::FileResult missing = store.ReadFile(tmp.File("absent.config"));
    EXPECT_EQ(missing.failedStep, base::FileResult::kOpen);
    EXPECT_EQ(missing.error, ENOENT);
    // A folder can be opened for reading and fails at the read itself, so this reaches a later
    // step than the absent file does.
    const base::FileResult folder = store.ReadFile(tmp.Path());
    EXPECT_EQ(folder.failedStep, base::FileResult::kRead);
    EXPECT_EQ(folder.error, EISDIR);
    // Both failed reads must leave the entries loaded earlier as they were.
    EXPECT_EQ(store.Serialize(), "k=v\n");
    // Saving does not create the missing parent folder, so it already fails when opening the file.
    const base::FileResult noFolder = store.WriteFile(tmp.File("none/app.config"));
    EXPECT_EQ(noFolder.failedStep, base::FileResult::kOpen);
}

}  // namespace
