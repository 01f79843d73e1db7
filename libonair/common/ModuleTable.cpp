// The rows of the engine's compiled-in module kinds.
#include "common/ModuleTable.h"

#include <map>
#include <mutex>

namespace obs_func {

namespace {

// Keeps the callback records of source, output and encoder kinds in three maps keyed by kind id,
// all guarded by one mutex. The plain setters overwrite a row, while SetSourceIfEmpty leaves a
// filled one alone. Getters copy the record out under the lock, so later changes to the table do
// not reach the caller's copy. The copy is shallow: pointers inside it still lead to the data of
// whoever filled the row.
struct Rows {
    std::mutex mutex;
    std::map<std::string, obs_source_info> sources;
    std::map<std::string, struct obs_output_info> outputs;
    std::map<std::string, struct obs_encoder_info> encoders;
};

Rows& TheRows() {
    // Built on the first call, so rows can be filled during static initialisation in any order.
    static Rows rows;
    return rows;
}

template <typename Row>
bool CopyRow(const std::map<std::string, Row>& rows, const std::string& id, Row* row) {
    auto it = rows.find(id);
    if (it == rows.end()) return false;
    // A null row turns the lookup into a plain test of whether the kind is filled.
    if (row != nullptr) *row = it->second;
    return true;
}

}  // namespace

void ModuleTable::SetSource(const std::string& id, const obs_source_info& row) {
    Rows& rows = TheRows();
    std::lock_guard<std::mutex> lock(rows.mutex);
    rows.sources[id] = row;
}

bool ModuleTable::SetSourceIfEmpty(const std::string& id, const obs_source_info& row) {
    Rows& rows = TheRows();
    std::lock_guard<std::mutex> lock(rows.mutex);
    // try_emplace leaves an existing row untouched and reports true only for an insertion, so of
    // two racing callers just one wins.
    return rows.sources.try_emplace(id, row).second;
}

void ModuleTable::SetOutput(const std::string& id, const struct obs_output_info& row) {
    Rows& rows = TheRows();
    std::lock_guard<std::mutex> lock(rows.mutex);
    rows.outputs[id] = row;
}

void ModuleTable::SetEncoder(const std::string& id, const struct obs_encoder_info& row) {
    Rows& rows = TheRows();
    std::lock_guard<std::mutex> lock(rows.mutex);
    rows.encoders[id] = row;
}

bool ModuleTable::Source(const std::string& id, obs_source_info* row) {
    Rows& rows = TheRows();
    std::lock_guard<std::mutex> lock(rows.mutex);
    return CopyRow(rows.sources, id, row);
}

bool ModuleTable::Output(const std::string& id, struct obs_output_info* row) {
    Rows& rows = TheRows();
    std::lock_guard<std::mutex> lock(rows.mutex);
    return CopyRow(rows.outputs, id, row);
}

bool ModuleTable::Encoder(const std::string& id, struct obs_encoder_info* row) {
    Rows& rows = TheRows();
    std::lock_guard<std::mutex> lock(rows.mutex);
    return CopyRow(rows.encoders, id, row);
}

void ModuleTable::Remove(const std::string& id) {
    Rows& rows = TheRows();
    std::lock_guard<std::mutex> lock(rows.mutex);
    rows.sources.erase(id);
    rows.outputs.erase(id);
    rows.encoders.erase(id);
}

}  // namespace obs_func
