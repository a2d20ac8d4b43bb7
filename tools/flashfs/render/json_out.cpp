/*
 * Prints JSON values in one fixed layout and builds the pieces that reports share: the header, a
 * name with its bytes and a sector's read state. A single recursive writer produces the compact
 * form. FormatJsonDocument adds the line breaks for the top level and for lists of objects
 * directly under it, and hands everything deeper to that writer. Keys and strings both go through
 * JsonUtf8, so text must be UTF-8 by the time it enters a value; JsonNameText does that for names
 * from the device.
 */
#include "json_out.h"

#include "cell_words.h"
#include "names.h"
#include "read_words.h"

namespace {

// tight: no space after a comma or a colon, as a line of JSON Lines.
void AppendCompact(std::string& out, const JsonValue& v, bool tight = false) {
    // The choice has to be passed on at each level of the recursion, or nested values would fall
    // back to the spaced form: {"a": [1, 2]} against {"a":[1,2]}.
    const char* comma = tight ? "," : ", ";
    const char* colon = tight ? ":" : ": ";
    switch (v.type()) {
    case JsonValue::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            out += first ? "" : comma;
            out += JsonUtf8(it.key()) + colon;
            AppendCompact(out, it.value(), tight);
            first = false;
        }
        out += '}';
        return;
    }
    case JsonValue::value_t::array:
        out += '[';
        for (size_t k = 0; k < v.size(); ++k) {
            out += k ? comma : "";
            AppendCompact(out, v[k], tight);
        }
        out += ']';
        return;
    case JsonValue::value_t::string: out += JsonUtf8(v.get_ref<const std::string&>()); return;
    case JsonValue::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case JsonValue::value_t::number_integer: out += std::to_string(v.get<long long>()); return;
    // Kept apart from the signed case because values above the range of long long would come out
    // negative there. Sizes and counts given as size_t arrive as this type.
    case JsonValue::value_t::number_unsigned:
        out += std::to_string(v.get<unsigned long long>());
        return;
    default:
        // No output holds a fraction or a binary value; null stands in for
        // anything else so the document stays valid.
        out += "null";
        return;
    }
}

// An empty list answers no, so it prints as [] on the key's line. A single item that is not an
// object sends the whole list to the compact form.
bool IsListOfObjects(const JsonValue& v) {
    if (!v.is_array() || v.empty())
        return false;
    for (const JsonValue& item : v)
        if (!item.is_object())
            return false;
    return true;
}

}  // namespace

std::string FormatJsonCompact(const JsonValue& value) {
    std::string out;
    AppendCompact(out, value);
    return out;
}

std::string FormatJsonLine(const JsonValue& value) {
    std::string out;
    AppendCompact(out, value, true);
    return out + "\n";
}

std::string FormatJsonDocument(const JsonValue& doc) {
    // An empty object would otherwise come out as a brace, a blank line and a brace; this way it
    // is "{}" on one line.
    if (!doc.is_object() || doc.empty())
        return FormatJsonCompact(doc) + "\n";
    std::string out = "{";
    bool first = true;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        out += first ? "\n  " : ",\n  ";
        out += JsonUtf8(it.key()) + ": ";
        first = false;
        if (!IsListOfObjects(it.value())) {
            AppendCompact(out, it.value());
            continue;
        }
        out += '[';
        for (size_t k = 0; k < it.value().size(); ++k)
            out += (k ? ",\n    " : "\n    ") + FormatJsonCompact(it.value()[k]);
        out += "\n  ]";
    }
    return out + "\n}\n";
}

std::string JsonNameText(const std::string& bytes) {
    std::string out;
    std::vector<NameUnit> units =
        DecodeCp932(reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size());
    // An invalid unit becomes U+FFFD and its byte can no longer be told from the text, which is
    // why AddJsonName writes the hex form beside it.
    for (const NameUnit& u : units)
        AppendUtf8(out, u.valid ? u.codePoint : 0xFFFD);
    return out;
}

void AddJsonName(JsonValue& object, const std::string& bytes) {
    object["name"] = JsonNameText(bytes);
    object["name_hex"] = HexBytes(bytes);
}

JsonValue JsonHeaderValue(const AreaImage& image, const char* format) {
    JsonValue doc = JsonValue::object();
    doc["format"] = format;
    doc["image"] = image.label;
    if (image.atOffset) {
        // Where the area lies in a larger dump, which may go on past it.
        doc["offset"] = image.offset;
        // imageBytes is counted from the offset on, so an offset of 4096 with 8192 bytes after it
        // gives 12288.
        doc["dump_bytes"] = image.offset + image.imageBytes;
    }
    doc["fs_start"] = AddressText(image.fsStart);
    doc["fs_end"] = AddressText(image.fsEnd);
    // Only with a map, so that output without one stays as it always was.
    if (!image.mapLabel.empty()) {
        doc["map"] = image.mapLabel;
        JsonValue unread = JsonValue::array();
        for (int s : UnreadSectors(image))
            unread.push_back({{"sector", s}, {"read", SectorReadWord(image.reads[s])}});
        doc["unread_sectors"] = unread;
    }
    return doc;
}

void AddJsonRead(JsonValue& object, const AreaImage& image, int s) {
    // With no map, or for a sector outside image.reads, the object is left as it was; callers need
    // no test of their own.
    if (!image.mapLabel.empty() && s >= 0 && s < (int)image.reads.size())
        object["read"] = SectorReadWord(image.reads[s]);
}
