// Reads back the client log's files as glog wrote them: the records of a log folder, and the plain lines they hold
// once Base64-decoded and unscrambled (src/Util/Log.h).
//
// Threads: every function keeps no state and may run on any thread; the files may grow while they are read.
#pragma once

#include <string>
#include <vector>

namespace vktest {

class ClientLogFile {
public:
    struct Record {
        std::string file;  // base name as glog writes it
        int line = 0;
        std::string body;  // the text after "] ", without the newline glog adds
    };

    // Every record of the regular (non-link) files in the log folder, in file order; a record still being written
    // may be cut short.
    static std::vector<Record> Records(const std::string& dir);
    // Rotates every byte right by `rotation` bits: undoes the log's scramble.
    static std::string Unscramble(const std::string& bytes, int rotation);
    // The plain lines of every record that decodes to one ("[T_" and on), in file order.
    static std::vector<std::string> Lines(const std::string& dir);
};

}  // namespace vktest
