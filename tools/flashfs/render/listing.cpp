/*
 * Lists directory entries as an aligned text table or as a JSON document, both in the order the
 * entries are given. FirstSectorText and ChainLengthText make the table's short forms and also
 * serve the diff's report, so changing them changes that output too.
 */
#include "listing.h"

#include <cstdio>

#include "cell_words.h"
#include "json_out.h"
#include "read_words.h"


// The end mark gives "-", a usable index its decimal number such as "12", and any other value four
// hex digits. The longest form has six characters, the width of the listing's column.
std::string FirstSectorText(uint16_t first) {
    char text[16];
    if (first == FAT_END)
        snprintf(text, sizeof text, "-");
    else if (IsSectorIndex(first))
        snprintf(text, sizeof text, "%u", (unsigned)first);
    else
        snprintf(text, sizeof text, "0x%04X", (unsigned)first);
    return text;
}

// A "!" marks a walk that stopped for another reason than CHAIN_END: "5!" means five sectors were
// followed before it broke off.
std::string ChainLengthText(const ChainList& walk) {
    return std::to_string(walk.end.length) + (walk.end.stop == CHAIN_END ? "" : "!");
}

std::string FormatListing(const std::vector<ListedEntry>& entries, NameMode mode) {
    std::string out = "index  first sectors  name\n";
    for (const ListedEntry& e : entries) {
        char line[64];
        // Just the three short columns go through the fixed buffer; the name is appended as a
        // string afterwards, so its length does not matter here.
        snprintf(line, sizeof line, "%5d %6s %7s  ", e.index, FirstSectorText(e.first).c_str(),
                 ChainLengthText(e.walk).c_str());
        std::string mark =
            e.use == ENTRY_LIVE ? "" : std::string("(") + EntryUseWord(e.use) + ") ";
        out += line + mark + ListedName(e.name, mode) + "\n";
    }
    return out;
}

JsonValue ListingJsonValue(const AreaImage& image, const std::vector<ListedEntry>& entries) {
    JsonValue doc = JsonHeaderValue(image, "flashfs-ls/1");
    JsonValue list = JsonValue::array();
    for (const ListedEntry& e : entries) {
        JsonValue v = JsonValue::object();
        v["index"] = e.index;
        v["use"] = EntryUseWord(e.use);
        AddJsonName(v, e.name);
        v["first_sector"] = e.first;
        v["first_sector_text"] = FirstSectorText(e.first);
        v["sectors"] = e.walk.end.length;
        v["chain_end"] = ChainEndKindWord(e.end.kind);
        v["sound"] = e.end.sound;
        // The key is present only with a map, so an empty list says that the map reports no unread
        // sector in this chain, and a missing key that there was no map to ask.
        if (!image.mapLabel.empty()) {
            JsonValue unread = JsonValue::array();
            // Relies on walk.sectors holding at least walk.end.length sectors, in chain order.
            for (int k = 0; k < e.walk.end.length; ++k)
                if (SectorUnread(image, e.walk.sectors[k]))
                    unread.push_back({{"sector", e.walk.sectors[k]},
                                      {"read", SectorReadWord(image.reads[e.walk.sectors[k]])}});
            v["unread_sectors"] = unread;
        }
        list.push_back(v);
    }
    doc["entries"] = list;
    doc["entry_count"] = entries.size();
    return doc;
}

std::string FormatListingJson(const AreaImage& image, const std::vector<ListedEntry>& entries) {
    return FormatJsonDocument(ListingJsonValue(image, entries));
}
