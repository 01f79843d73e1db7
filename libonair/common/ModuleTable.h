// The engine's compiled-in module kinds: one row per kind id with the callbacks its module offers (the seven capture
// source kinds, the two output kinds, the two encoder kinds). The capture, encoder and output modules fill their
// rows; the engine registers from the rows it finds filled and skips the others. libobs never loads plug-in modules
// for the engine, so nothing from the plug-in search path runs. A test can fill a row with a synthetic kind.
//
// Threads: any thread; rows are copied in and out under the table's lock.
#pragma once

#include <obs.h>

#include <string>

#include "common/ObsSourceInfo.h"

namespace obs_func {

class ModuleTable {
public:
    // Fills (or replaces) the row of a kind id. The record's own id, type and flags are kept but the engine sets its
    // own when it registers; a row's type data must stay valid for the process (rows hold no free callback).
    static void SetSource(const std::string& id, const obs_source_info& row);
    static void SetOutput(const std::string& id, const struct obs_output_info& row);
    static void SetEncoder(const std::string& id, const struct obs_encoder_info& row);
    // Fills a source row only while it is empty, so a module's own kind never replaces one a test filled. True when
    // it filled the row.
    static bool SetSourceIfEmpty(const std::string& id, const obs_source_info& row);

    // Copies the row of a kind id; false while it is not filled.
    static bool Source(const std::string& id, obs_source_info* row);
    static bool Output(const std::string& id, struct obs_output_info* row);
    static bool Encoder(const std::string& id, struct obs_encoder_info* row);

    // Empties the row of a kind id (all three sorts).
    static void Remove(const std::string& id);
};

}  // namespace obs_func
