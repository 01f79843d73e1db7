// Process messages to and from the parameters of WebKit user messages.
#include "browser/MessageCodec.h"

#include <glib.h>

namespace browser {
namespace {

// Packs a process message into one GVariant tuple, source frame first and arguments last, and
// unpacks it again. Encode wraps each argument in its own variant so that one array can mix types.
// Decode checks the whole shape before reading, then rebuilds the list at the same indexes. The
// message name is not in the tuple, so Decode's caller has to supply it.
constexpr char kShape[] = "(xbsav)";

// Variant strings are UTF-8: bytes that are not become U+FFFD, so no entry drops out of the list. The text ends at an
// embedded NUL.
GVariant* NewString(const std::string& text) {
    const char* bytes = text.c_str();
    if (g_utf8_validate(bytes, -1, nullptr)) return g_variant_new_string(bytes);
    gchar* valid = g_utf8_make_valid(bytes, -1);
    GVariant* value = g_variant_new_string(valid);
    // The variant holds its own copy of the text, so the repaired buffer is freed here.
    g_free(valid);
    return value;
}

}  // namespace

GVariant* MessageCodec::Encode(const ProcessMessage& message, const MessageSource& source) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    const ListValue* list = message.GetArgumentList();
    for (size_t i = 0; i < list->GetSize(); ++i) {
        GVariant* item = nullptr;
        switch (list->GetType(i)) {
            case VTYPE_INT:
                item = g_variant_new_int32(list->GetInt(i));
                break;
            case VTYPE_STRING:
                item = NewString(list->GetString(i));
                break;
            default:
                // The empty tuple holds the entry's place, so later arguments keep their index.
                item = g_variant_new_tuple(nullptr, 0);
                break;
        }
        g_variant_builder_add(&args, "v", item);
    }
    // The order has to match kShape. The new tuple takes over the floating children, so they need
    // no unref.
    GVariant* fields[] = {g_variant_new_int64(static_cast<gint64>(source.frameId)),
                          g_variant_new_boolean(source.isMain), NewString(source.url), g_variant_builder_end(&args)};
    return g_variant_new_tuple(fields, G_N_ELEMENTS(fields));
}

ProcessMessagePtr MessageCodec::Decode(const std::string& name, GVariant* parameters, MessageSource* source) {
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kShape))) return nullptr;
    gint64 frameId = 0;
    gboolean isMain = TRUE;
    const char* url = nullptr;
    GVariantIter* items = nullptr;
    // "&s" lends a pointer into `parameters`, while the array arrives as an iterator that must be
    // freed below.
    g_variant_get(parameters, "(xb&sav)", &frameId, &isMain, &url, &items);
    auto message = ProcessMessage::Create(name);
    ListValue* list = message->GetArgumentList();
    size_t index = 0;
    GVariant* item = nullptr;
    // The loop call releases the previous `item` on each round; an early exit would have to unref
    // it by hand.
    while (g_variant_iter_loop(items, "v", &item)) {
        if (g_variant_is_of_type(item, G_VARIANT_TYPE_INT32)) {
            list->SetInt(index, g_variant_get_int32(item));
        } else if (g_variant_is_of_type(item, G_VARIANT_TYPE_STRING)) {
            list->SetString(index, g_variant_get_string(item, nullptr));
        } else {
            // Growing by hand keeps trailing empty entries: 7 followed by two empties decodes to
            // size 3.
            list->SetSize(index + 1);
        }
        ++index;
    }
    g_variant_iter_free(items);
    if (source) {
        source->frameId = frameId;
        source->isMain = isMain;
        source->url = url ? url : "";
    }
    return message;
}

}  // namespace browser
