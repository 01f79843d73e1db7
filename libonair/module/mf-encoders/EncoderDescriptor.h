// One H.264 encoder transform the platform lists: its activation object, class id, libobs id and name key, whether
// it is asynchronous or hardware, and its kind. Shared by the registered type, its instances and their drivers.
//
// Threads: immutable after creation; any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mf/IMFActivate.h"

namespace MF {

enum class EncoderType { Software = 0, QuickSync = 1, NVENC = 2, AMD = 3 };

class EncoderDescriptor {
public:
    EncoderDescriptor(mf::ComPtr<mf::IMFActivate> activate, std::string nameKey, std::string id, mf::GUID guid,
                      std::string guidString, bool async, bool hardware, EncoderType type);

    // The H.264 encoder transforms the platform lists, in its order; those whose flags or class id cannot be read, or
    // whose class id is none of the four known ones, are left out.
    static std::vector<std::shared_ptr<EncoderDescriptor>> Enumerate();
    // The type name for the log: "Software", "Quicksync", "NVENC" or "AMD VCE".
    static const char* TypeName(EncoderType type);

    const std::string& Name() const { return nameKey_; }
    const std::string& Id() const { return id_; }
    const mf::GUID& Guid() const { return guid_; }
    const std::string& GuidString() const { return guidString_; }
    bool Async() const { return async_; }
    bool Hardware() const { return hardware_; }
    EncoderType Type() const { return type_; }

private:
    mf::ComPtr<mf::IMFActivate> activate_;
    std::string nameKey_;
    std::string id_;
    mf::GUID guid_;
    std::string guidString_;
    bool async_;
    bool hardware_;
    EncoderType type_;
};

}  // namespace MF
