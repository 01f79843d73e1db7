// The listing of the platform's H.264 encoder transforms as descriptors.
#include "module/mf-encoders/EncoderDescriptor.h"

#include <array>

#include "mf/MfApi.h"
#include "win/Utf8.h"

namespace MF {

namespace {

using mf::E_FAIL;
using mf::FAILED;
using mf::S_OK;
using mf::SUCCEEDED;

struct KnownEncoder {
    const char* guid;
    const char* nameKey;
    const char* id;
    EncoderType type;
};

// The guid strings are compared as text, so they must keep the form StringFromIID produces:
// upper-case hex digits with braces. Each row carries its own type, so the row order need not
// follow the enum.
constexpr std::array<KnownEncoder, 4> kKnownEncoders{{
    {"{6CA50344-051A-4DED-9779-A43305165E35}", "MF.H264.EncoderSWMicrosoft", "mf_h264_software", EncoderType::Software},
    {"{ADC9BC80-0F41-46C6-AB75-D693D793597D}", "MF.H264.EncoderHWAMD", "mf_h264_vce", EncoderType::AMD},
    {"{4BE8D3C0-0515-4A37-AD55-E4BAE19AF471}", "MF.H264.EncoderHWIntel", "mf_h264_qsv", EncoderType::QuickSync},
    {"{60F44560-5A20-4857-BFEF-D29773CB8040}", "MF.H264.EncoderHWNVIDIA", "mf_h264_nvenc", EncoderType::NVENC},
}};

// Indexed by the numeric value of EncoderType, so the order must follow the enum and not the table
// above: AMD is 3 and gives "AMD VCE".
constexpr std::array<const char*, 4> kTypeNames{"Software", "Quicksync", "NVENC", "AMD VCE"};

std::shared_ptr<EncoderDescriptor> Describe(mf::IMFActivate* activate) {
    mf::UINT32 flags = 0;
    if (FAILED(activate->GetUINT32(mf::MF_TRANSFORM_FLAGS_Attribute, &flags))) {
        return nullptr;
    }
    // Only a transform flagged synchronous and not asynchronous counts as synchronous. One that
    // carries just the hardware flag has no synchronous bit and so is treated as asynchronous.
    const bool async = (flags & mf::MFT_ENUM_FLAG_SYNCMFT) == 0 || (flags & mf::MFT_ENUM_FLAG_ASYNCMFT) != 0;
    const bool hardware = (flags & mf::MFT_ENUM_FLAG_HARDWARE) != 0;
    mf::GUID guid;
    if (FAILED(activate->GetGUID(mf::MFT_TRANSFORM_CLSID_Attribute, &guid))) {
        return nullptr;
    }
    wchar_t* text = nullptr;
    if (FAILED(win::StringFromIID(guid, &text))) {
        return nullptr;
    }
    // The text is copied into a std::string before the COM allocation behind it is freed.
    const std::string guidString = win::WideToUtf8Bytes(text);
    mf::CoTaskMemFree(text);
    for (const KnownEncoder& known : kKnownEncoders) {
        if (guidString == known.guid) {
            return std::make_shared<EncoderDescriptor>(mf::ComPtr<mf::IMFActivate>(activate), known.nameKey, known.id,
                                                       guid, guidString, async, hardware, known.type);
        }
    }
    return nullptr;  // a class of none of the known rows has no name, id or type
}

}  // namespace

EncoderDescriptor::EncoderDescriptor(mf::ComPtr<mf::IMFActivate> activate, std::string nameKey, std::string id,
                                     mf::GUID guid, std::string guidString, bool async, bool hardware, EncoderType type)
    : activate_(std::move(activate)),
      nameKey_(std::move(nameKey)),
      id_(std::move(id)),
      guid_(guid),
      guidString_(std::move(guidString)),
      async_(async),
      hardware_(hardware),
      type_(type) {}

// The value is used as an index without a range check, so it must be one of the four enumerators.
const char* EncoderDescriptor::TypeName(EncoderType type) { return kTypeNames[static_cast<size_t>(type)]; }

std::vector<std::shared_ptr<EncoderDescriptor>> EncoderDescriptor::Enumerate() {
    constexpr mf::UINT32 kFlags = mf::MFT_ENUM_FLAG_SYNCMFT | mf::MFT_ENUM_FLAG_ASYNCMFT | mf::MFT_ENUM_FLAG_HARDWARE |
                                  mf::MFT_ENUM_FLAG_LOCALMFT | mf::MFT_ENUM_FLAG_TRANSCODE_ONLY |
                                  mf::MFT_ENUM_FLAG_SORTANDFILTER;
    // Only the output side is filtered; the null input type passed below accepts transforms
    // whatever input they take.
    const mf::MFT_REGISTER_TYPE_INFO outputType{mf::MFMediaType_Video, mf::MFVideoFormat_H264};
    mf::IMFActivate** activates = nullptr;
    mf::UINT32 count = 0;
    std::vector<std::shared_ptr<EncoderDescriptor>> descriptors;
    if (FAILED(mf::MFTEnumEx(mf::MFT_CATEGORY_VIDEO_ENCODER, kFlags, nullptr, &outputType, &activates, &count)) ||
        count == 0) {
        return descriptors;
    }
    for (mf::UINT32 i = 0; i < count; ++i) {
        // A null descriptor means the transform was left out; the listing goes on with the next
        // one.
        if (auto descriptor = Describe(activates[i])) {
            descriptors.push_back(std::move(descriptor));
        }
    }
    // The activation objects and the array that holds them are separate things for the caller to
    // give back: each object is released, including those that gave no descriptor, and then the
    // array is freed.
    for (mf::UINT32 i = 0; i < count; ++i) {
        activates[i]->Release();
    }
    mf::CoTaskMemFree(activates);
    return descriptors;
}

}  // namespace MF
