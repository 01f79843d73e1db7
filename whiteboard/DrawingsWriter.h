// The document's writer of its drawings save file ("serialize.dat"): the document hands it the bytes of a state
// (serialised under the document's lock) and the file is written on the writer's own worker, outside that lock, so a
// stroke never waits on the disk and never stalls the render worker.
//
// Guarantees: the file of a path always ends with the last state handed in for it. States handed in while a write
// runs are coalesced: only the newest one waiting per path is written next, the ones between are skipped. Each write
// replaces the file atomically (base::WriteFileAtomically); a failed write is reported on the debugger output and
// leaves the file as it was. Flush returns once every state handed in before it is written.
//
// Threads: Write and Flush from any thread but the worker itself; the write function runs on the worker ("wbss-save")
// or, when no thread can be started, on the caller's thread. Destruction flushes and joins the worker.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "win/Clock.h"
#include "win/ThreadGroup.h"

namespace VKLiveWbss {

class DrawingsWriter {
public:
    // Writes `bytes` as the whole content of `path`; true on success.
    using WriteFn = std::function<bool(const std::string& path, const std::string& bytes)>;

    DrawingsWriter();
    ~DrawingsWriter();
    DrawingsWriter(const DrawingsWriter&) = delete;
    DrawingsWriter& operator=(const DrawingsWriter&) = delete;

    // Hands a state in; returns at once.
    void Write(std::string path, std::string bytes);
    // Waits until every state handed in so far is written.
    void Flush();

    // Test controls: the write function (null: the atomic file write), and the number of writes made.
    void SetWriteFunction(WriteFn write);
    size_t WritesMade();

private:
    // The worker's loop: writes waiting states until none is left.
    void Drain();
    bool WriteNow(const std::string& path, const std::string& bytes);

    std::mutex mutex_;
    win::TimedCondition idle_;
    std::map<std::string, std::string> waiting_;  // newest state per path
    bool draining_ = false;
    size_t writes_ = 0;
    WriteFn write_;
    // Last: joins the worker before the members it uses go.
    win::ThreadGroup worker_{"wbss-save"};
};

}  // namespace VKLiveWbss
