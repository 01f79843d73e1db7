// The Zego adapter's device and stream book: kinds, refreshes that keep or drop records, windows added once, the
// stream map and its look-ups.
#include <gtest/gtest.h>

#include <functional>

#include "LogCapture.h"
#include "liveMerge/impl_zego/VKDeviceMgr.h"
#include "util/StringUtils.h"

using onair_test::LogCapture;
using VKLiveMerge::MergeDeviceItem;
using VKLiveMergeInter::STREAM_INFO;
using VKLiveMergeInter::VKDeviceMgr;

namespace {

// Checks a book that holds device records by kind and streams by id, without real devices. Item
// and Stream build the inputs, Ids reads a kind's device ids back in list order, and each table
// case gets a book of its own. Device cases contrast a refresh, which replaces the list but keeps
// matching records, with AddDevice, which leaves an existing record alone. Stream cases cover
// replacing, deleting and the look-ups by device and by main or screen. An empty name passed to
// Item becomes the id followed by "name".
MergeDeviceItem Item(int kind, const std::string& id, const std::string& name = "", intptr_t extra = 0) {
    MergeDeviceItem item;
    item.kind = kind;
    item.deviceId = id;
    item.deviceName = name.empty() ? id + " name" : name;
    item.extra = extra;
    return item;
}

// The user id is fixed at u1. The device list is taken by value so that it can be moved into the
// result.
STREAM_INFO Stream(const std::string& id, int type, std::vector<std::string> devices, const std::string& name = "") {
    STREAM_INFO info;
    info.type = type;
    info.userId = "u1";
    info.streamId = id;
    info.streamName = name;
    info.deviceIds = std::move(devices);
    return info;
}

std::vector<std::string> Ids(VKDeviceMgr& book, int kind) {
    std::vector<MergeDeviceItem> items;
    // The return value is ignored: for an unknown or empty kind the list stays empty, and so does
    // the result.
    book.GetDeviceList(kind, &items);
    std::vector<std::string> ids;
    for (const auto& item : items) {
        ids.push_back(item.deviceId);
    }
    return ids;
}

// Kinds are single bits and the index is the bit's position, so 16 gives 4. Zero, combined bits
// such as 3, and bits past 32 give -1.
TEST(VKDeviceMgrTest, KindIndexMapsTheSixKinds) {
    const struct {
        int kind;
        int index;
    } cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {0, -1}, {3, -1}, {64, -1}, {-1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(VKDeviceMgr::KindIndex(c.kind), c.index) << c.kind;
    }
}

// The case name is put in the trace to tell failures apart. A failed ASSERT inside a lambda leaves
// just that lambda, so the remaining cases still run.
TEST(VKDeviceMgrTest, EdgeCases) {
    const struct {
        const char* name;
        std::function<void(VKDeviceMgr&)> check;
    } cases[] = {
        {"an unknown kind lists nothing and leaves out unchanged",
         [](VKDeviceMgr& book) {
             // 64 is outside the six kinds, so both the refresh and the add are dropped without a
             // record.
             book.UpdateDeviceList(64, {Item(64, "x")});
             book.AddDevice(64, Item(64, "y"));
             // Starts with one item so the check can tell an untouched list from a cleared one.
             std::vector<MergeDeviceItem> out{Item(4, "keep")};
             EXPECT_EQ(book.GetDeviceList(64, &out), -1);
             ASSERT_EQ(out.size(), 1u);
             EXPECT_EQ(out[0].deviceId, "keep");
             EXPECT_EQ(book.FindDevice(64, "x"), nullptr);
             EXPECT_EQ(book.FindDeviceAnyKind("x"), nullptr);
         }},
        {"an empty kind answers -1",
         [](VKDeviceMgr& book) {
             std::vector<MergeDeviceItem> out;
             // The same answer as for an unknown kind, so callers can't tell the two apart by the
             // return value.
             EXPECT_EQ(book.GetDeviceList(4, &out), -1);
             EXPECT_TRUE(out.empty());
         }},
        {"two refreshes with the same cameras keep records, ids and the open state",
         [](VKDeviceMgr& book) {
             book.UpdateDeviceList(4, {Item(4, "c1"), Item(4, "c2")});
             auto c1 = book.FindDevice(4, "c1");
             auto c2 = book.FindDevice(4, "c2");
             ASSERT_TRUE(c1 && c2);
             // Copied as a string, because c1 may be the very record the refresh works on.
             const std::string id1 = c1->id;
             c1->SetOpen();
             book.UpdateDeviceList(4, {Item(4, "c1"), Item(4, "c2")});
             // Compares pointers: the refresh must keep the same record object, not build an equal
             // one.
             EXPECT_EQ(book.FindDevice(4, "c1"), c1);
             EXPECT_EQ(book.FindDevice(4, "c2"), c2);
             EXPECT_EQ(book.FindDevice(4, "c1")->id, id1);
             EXPECT_TRUE(book.FindDevice(4, "c1")->IsOpen());
             EXPECT_FALSE(book.FindDevice(4, "c2")->IsOpen());
         }},
        {"a refresh drops a camera no longer listed; listed again it gets a new id",
         [](VKDeviceMgr& book) {
             book.UpdateDeviceList(4, {Item(4, "c1"), Item(4, "c2")});
             // This shared pointer keeps the dropped record alive, so its id can be compared with
             // that of the later one.
             const auto old = book.FindDevice(4, "c2");
             old->SetOpen();
             book.UpdateDeviceList(4, {Item(4, "c1")});
             EXPECT_EQ(book.FindDevice(4, "c2"), nullptr);
             EXPECT_EQ(Ids(book, 4), std::vector<std::string>{"c1"});
             // The order is swapped on purpose: the list follows the latest refresh, so c2 comes
             // first although c1 is the record that was kept.
             book.UpdateDeviceList(4, {Item(4, "c2"), Item(4, "c1")});
             const auto back = book.FindDevice(4, "c2");
             ASSERT_TRUE(back);
             EXPECT_NE(back->id, old->id);
             EXPECT_FALSE(back->IsOpen());
             EXPECT_EQ(Ids(book, 4), (std::vector<std::string>{"c2", "c1"}));
             EXPECT_TRUE(old->IsOpen());  // a kept copy outlives the book's record
         }},
        {"a new record's ids come from one unique number",
         [](VKDeviceMgr& book) {
             book.UpdateDeviceList(1, {Item(1, "m1", "Mic", 7)});
             const auto m1 = book.FindDevice(1, "m1");
             ASSERT_TRUE(m1);
             EXPECT_NE(m1->numericId, 0u);
             // The text id is the MD5, in 32 hex digits, of the number written in decimal, so both
             // ids stem from the same value.
             EXPECT_EQ(m1->id, vklive::md5Hex(std::to_string(m1->numericId)));
             EXPECT_EQ(m1->id.size(), 32u);
             EXPECT_EQ(m1->name, "Mic");
             EXPECT_EQ(m1->kind, 1);
             EXPECT_EQ(m1->extra, 7);
         }},
        {"AddDevice twice with the same window leaves one record",
         [](VKDeviceMgr& book) {
             book.AddDevice(16, Item(16, "w1", "Window", 0x5000));
             // Same device id with another name and extra: the first record wins, so "Window" and
             // 0x5000 remain.
             book.AddDevice(16, Item(16, "w1", "Other", 0x6000));
             std::vector<MergeDeviceItem> out;
             EXPECT_EQ(book.GetDeviceList(16, &out), 0);
             ASSERT_EQ(out.size(), 1u);
             EXPECT_EQ(out[0].deviceName, "Window");
             EXPECT_EQ(out[0].extra, 0x5000);
             EXPECT_EQ(out[0].kind, 16);
             EXPECT_EQ(out[0].screenValue, 0);
         }},
        {"FindDeviceAnyKind looks in kind order",
         [](VKDeviceMgr& book) {
             // Kind 4 is filled first, so an answer of kind 2 shows that the search goes by kind
             // and not by time of adding.
             book.UpdateDeviceList(4, {Item(4, "same")});
             book.UpdateDeviceList(2, {Item(2, "same")});
             ASSERT_TRUE(book.FindDeviceAnyKind("same"));
             EXPECT_EQ(book.FindDeviceAnyKind("same")->kind, 2);
         }},
        {"UpdateStreamInfo twice keeps one entry with the later values",
         [](VKDeviceMgr& book) {
             EXPECT_TRUE(book.UpdateStreamInfo(Stream("s1", 4, {"c1"}, "first")));
             EXPECT_TRUE(book.UpdateStreamInfo(Stream("s1", 5, {"c1", "m1"}, "second")));
             const auto s1 = book.GetStreamInfo("s1");
             ASSERT_TRUE(s1);
             EXPECT_EQ(s1->type, 5);
             EXPECT_EQ(s1->streamName, "second");
             EXPECT_EQ(s1->deviceIds, (std::vector<std::string>{"c1", "m1"}));
             // Both calls passed u1, yet the stored entry reads back with an empty user id. The
             // value passed in appears in the log line instead.
             EXPECT_TRUE(s1->userId.empty());
             EXPECT_TRUE(book.DelStreamInfo("s1"));
             EXPECT_EQ(book.GetStreamInfo("s1"), nullptr);
         }},
        {"an empty stream id stores nothing",
         [](VKDeviceMgr& book) {
             // The call returns true although nothing is stored, so the result does not prove that
             // an entry exists.
             EXPECT_TRUE(book.UpdateStreamInfo(Stream("", 4, {"c1"})));
             EXPECT_EQ(book.GetStreamDevInfo("c1"), nullptr);
         }},
        {"GetStreamDevInfo finds the first stream in id order holding the device",
         [](VKDeviceMgr& book) {
             // Added in reverse order: both streams hold m1, and "a" is found because the search
             // follows the ids, not the insertion.
             book.UpdateStreamInfo(Stream("b", 1, {"m1"}));
             book.UpdateStreamInfo(Stream("a", 5, {"m1", "c1"}));
             ASSERT_TRUE(book.GetStreamDevInfo("m1"));
             EXPECT_EQ(book.GetStreamDevInfo("m1")->streamId, "a");
             EXPECT_EQ(book.GetStreamDevInfo("c1")->streamId, "a");
             EXPECT_EQ(book.GetStreamDevInfo("none"), nullptr);
         }},
        {"FindStreamByMain skips a screen stream for main and finds it otherwise",
         [](VKDeviceMgr& book) {
             // Type 8 marks the screen stream. It sorts first, so finding "b" for main shows that
             // it was passed over.
             book.UpdateStreamInfo(Stream("a", 8, {"sc"}));
             book.UpdateStreamInfo(Stream("b", 4, {"c1"}));
             ASSERT_TRUE(book.FindStreamByMain(true));
             EXPECT_EQ(book.FindStreamByMain(true)->streamId, "b");
             EXPECT_EQ(book.FindStreamByMain(false)->streamId, "a");
             book.DelStreamInfo("a");
             // Stream "b" is still in the book, so asking for the non-main stream does not fall
             // back to a main one.
             EXPECT_EQ(book.FindStreamByMain(false), nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new book per case, so records and streams from one case can't affect the next.
        VKDeviceMgr book;
        c.check(book);
    }
}

TEST(VKDeviceMgrTest, LogLinesOfTheStreamMap) {
    VKDeviceMgr book;
    LogCapture log;
    EXPECT_FALSE(book.DelStreamInfo("nothing"));
    // Deleting an unknown stream logs nothing. This must be checked before the calls below, which
    // add lines.
    EXPECT_TRUE(log.Lines().empty());
    // An empty device id is refused with a log line before it could match anything.
    EXPECT_EQ(book.GetStreamDevInfo(""), nullptr);
    EXPECT_TRUE(log.Contains("txsdk GetStreamDevInfo faild szDevid is empty"));
    book.UpdateStreamInfo(Stream("s1", 4, {"c1"}, "name1"));
    EXPECT_TRUE(log.Contains("UpdateStreamInfo m_mapStreamInfo streamId:s1,type:4, userId:u1, streamName:name1"));
    EXPECT_TRUE(book.DelStreamInfo("s1"));
    EXPECT_TRUE(log.Contains("delete streamInfo m_mapStreamInfo streamId:s1"));
}

}  // namespace
