// The user's stored gift catalogue: gift.db in the user's data folder, one table Gift keyed by gift code that holds
// the whole catalogue of the last saved synchronisation. The gift service opens it at each login and closes it at
// logout; without an open database loading and saving do nothing.
//
// Threads: UI thread only.
#pragma once

#include <string>
#include <vector>

#include "Service/Gift/Gift.h"
#include "Util/SqliteFile.h"

class GiftStore {
public:
    GiftStore() = default;
    GiftStore(const GiftStore&) = delete;
    GiftStore& operator=(const GiftStore&) = delete;

    // Closes the database held so far, then opens (creating) `file` and its table. False, with nothing open, when
    // either fails (logged).
    bool Open(const std::string& file);
    void Close();
    bool IsOpen() const { return db_.IsOpen(); }

    // The stored gifts in row order; on a read failure (logged), the rows read so far.
    std::vector<Gift> LoadAll();
    // Replaces the stored catalogue by `gifts` in one transaction. A gift that cannot be inserted is logged and
    // skipped; when the old rows cannot be deleted or the transaction cannot be committed, it is rolled back and the
    // table keeps the catalogue saved before. False when nothing was saved.
    bool SaveAll(const std::vector<Gift>& gifts);

private:
    SqliteFile::Connection db_;
};
