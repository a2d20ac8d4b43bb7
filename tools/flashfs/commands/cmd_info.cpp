// flashfs info IMAGE INDEX: everything about one directory entry and its
// chain; with --sector, everything about one cell of the map.
#include <cstdio>

#include "cell_facts.h"
#include "cell_words.h"
#include "commands.h"
#include "console.h"
#include "numbers.h"
#include "recovery.h"
#include "recovery_cli.h"

namespace {

// Bytes as text, byte for byte: printable ASCII as itself, everything else
// as \xNN, a backslash and a quote escaped.
std::string BytesAsText(const unsigned char* p, int n) {
    std::string out = "\"";
    char hex[8];
    for (int k = 0; k < n; ++k) {
        unsigned char b = p[k];
        if (b == '\\' || b == '"') {
            out += '\\';
            out += (char)b;
        } else if (b >= 0x20 && b < 0x7F) {
            out += (char)b;
        } else {
            snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out + "\"";
}

std::string HexRow(const unsigned char* p, int n) {
    std::string out;
    char hex[4];
    for (int k = 0; k < n; ++k) {
        snprintf(hex, sizeof hex, k ? " %02X" : "%02X", p[k]);
        out += hex;
    }
    return out;
}

std::string ReachText(const std::vector<ChainReach>& reach) {
    if (reach.empty())
        return "-";
    std::string out;
    for (size_t k = 0; k < reach.size(); ++k)
        out += (k ? "," : "") + std::to_string(reach[k].entry) + "@" +
               std::to_string(reach[k].position);
    return out;
}

std::string SelectionText(int selected) {
    return selected >= 0 ? "on the map with entry " + std::to_string(selected) + " selected"
                         : "on the map with nothing selected";
}

std::string EntryText(const AreaImage& image, int j, NameMode mode) {
    const MasterBlock& mb = image.block;
    EntryUse use = EntryUseOf(mb, j);
    const unsigned char* e = DirEntryBytes(mb, j);
    bool live = use == ENTRY_LIVE;
    int selected = live ? j : -1;
    std::string name = ShownNameBytes(mb, j);
    uint16_t first = DirEntryFirstSector(mb, j);
    ChainList chain = ListChain(mb, first);
    ChainEndFacts end = DescribeChainEnd(first, chain);
    std::vector<CellFacts> cells = FindAllCellFacts(mb, image.fsStart, image.fsEnd, selected);
    char text[200];

    std::string out = "entry " + std::to_string(j) + ": " + EntryUseWord(use);
    snprintf(text, sizeof text, " (byte 0 is 0x%02X)\n", e[0]);
    out += text;
    out += "  bytes     " + HexRow(e, 16) + "\n            " + HexRow(e + 16, 16) + "\n";
    out += "  as text   " + BytesAsText(e, DIR_ENTRY_SIZE) + "\n";
    out += std::string(live ? "  name      " : "  rest      ") + DisplayName(name, mode, true);
    out += " (" + std::to_string(name.size()) + (name.size() == 1 ? " byte" : " bytes");
    if (live && (int)name.size() == DE_NAME_MAX)
        out += ", no 0x00: cut before firstSector";
    if (!live)
        out += ", bytes 1.. up to 0x00; byte 0 now marks the entry unused";
    out += ")\n";
    out += "  first     " + FatValueText(first) + "\n";
    out += "  chain     " + std::to_string(chain.end.length) +
           (chain.end.length == 1 ? " sector" : " sectors");
    if (!live)
        out += ", as the FAT stands now (nothing on the map is this entry's: it is not in use)";
    out += "\n  states    " + SelectionText(selected) +
           (live ? "" : "; an entry not in use cannot be selected") + "\n";
    if (chain.end.length > 0) {
        out +=
            "\n  position  sector  address     FAT          state             reached by  decides\n";
        for (int k = 0; k < chain.end.length; ++k) {
            const CellFacts& f = cells[chain.sectors[k]];
            snprintf(text, sizeof text, "  %8d  %6d  %s  %-11s  %-16s  ", k, f.sector,
                     AddressText(f.address).c_str(), FatValueText(f.fat).c_str(),
                     CellStateText(f).c_str());
            std::string line = text;
            std::string reach = ReachText(f.reachedBy);
            line += reach + std::string(reach.size() < 10 ? 10 - reach.size() : 0, ' ') + "  ";
            if (f.decider < 0)
                line += "-";
            else
                line += "entry " + std::to_string(f.decider) + (f.decider == j ? " (this)" : "");
            out += line + "\n";
        }
    }
    out += "\n  walk stopped: " + ChainEndText(end) + "\n";
    int outsidePos;
    int outside = FirstSectorOutside(chain, image.fsStart, image.fsEnd, outsidePos);
    if (outside >= 0)
        out += "  sector " + std::to_string(outside) + " (position " + std::to_string(outsidePos) +
               ") is the first past the area's end\n";
    return out;
}

std::string EntryJson(const AreaImage& image, int j) {
    const MasterBlock& mb = image.block;
    EntryUse use = EntryUseOf(mb, j);
    const unsigned char* e = DirEntryBytes(mb, j);
    int selected = use == ENTRY_LIVE ? j : -1;
    std::string name = ShownNameBytes(mb, j);
    uint16_t first = DirEntryFirstSector(mb, j);
    ChainList chain = ListChain(mb, first);
    ChainEndFacts end = DescribeChainEnd(first, chain);
    std::vector<CellFacts> cells = FindAllCellFacts(mb, image.fsStart, image.fsEnd, selected);
    std::string out = JsonHeader(image, "flashfs-info/1");
    out += "  \"entry\": " + std::to_string(j) + ",\n  \"use\": \"" + EntryUseWord(use) + "\",\n";
    out += "  \"bytes_hex\": \"" + HexBytes(std::string((const char*)e, DIR_ENTRY_SIZE)) + "\",\n";
    out += "  \"name\": " + JsonName(name) + ",\n  \"name_hex\": \"" + HexBytes(name) + "\",\n";
    out += "  \"first_sector\": " + std::to_string(first) + ",\n  \"first_sector_text\": \"" +
           FatValueText(first) + "\",\n";
    if (selected >= 0)
        out += "  \"map_selected\": " + std::to_string(selected) + ",\n";
    out += "  \"chain\": [";
    for (int k = 0; k < chain.end.length; ++k)
        out += std::string(k ? ",\n" : "\n") + "    {\"position\": " + std::to_string(k) +
               ", \"cell\": " + CellFactsJson(mb, cells[chain.sectors[k]]) + "}";
    out += chain.end.length ? "\n  ],\n" : "],\n";
    out += std::string("  \"end\": {\"kind\": \"") + end.kind +
           "\", \"sound\": " + (end.sound ? "true" : "false");
    if (end.sector >= 0)
        out += ", \"sector\": " + std::to_string(end.sector) +
               ", \"position\": " + std::to_string(end.position);
    if (end.target >= 0)
        out += ", \"target\": " + std::to_string(end.target) +
               ", \"target_position\": " + std::to_string(end.targetPosition);
    out += ", \"value\": " + std::to_string(chain.end.value) + ", \"text\": " + JsonUtf8(ChainEndText(end)) +
           "}";
    int outsidePos;
    int outside = FirstSectorOutside(chain, image.fsStart, image.fsEnd, outsidePos);
    if (outside >= 0)
        out += ",\n  \"first_outside\": {\"sector\": " + std::to_string(outside) +
               ", \"position\": " + std::to_string(outsidePos) + "}";
    return out + "\n}\n";
}

std::string CellText(const AreaImage& image, const CellFacts& f, NameMode mode) {
    const MasterBlock& mb = image.block;
    std::string out = "sector " + std::to_string(f.sector) + "\n";
    out += "  address     " + AddressText(f.address) +
           (f.inArea ? " (in the area)" : " (outside the area)") + "\n";
    out += "  FAT         " + FatValueText(f.fat) + "\n";
    out += "  state       " + CellStateText(f) + ", " + SelectionText(f.selected);
    if (f.state == CELL_FILE_SELECTED)
        out += ", numbered " + std::to_string(f.position);
    out += "\n  reached by  ";
    if (f.reachedBy.empty())
        out += "no live entry's chain";
    for (size_t k = 0; k < f.reachedBy.size(); ++k)
        out += (k ? ", " : "") + EntryLabel(mb, f.reachedBy[k].entry, mode) + " at position " +
               std::to_string(f.reachedBy[k].position);
    out += "\n  decides     ";
    out += f.decider < 0
               ? std::string("no entry: the FAT value does")
               : "entry " + std::to_string(f.decider) + " (position " +
                     std::to_string(f.deciderPosition) + "), the highest index reaching it";
    out += "\n  why         " + CellReason(mb, f, mode) + "\n";
    return out;
}

}  // namespace

int RunInfo(const CommandLine& cl) {
    std::string error;
    bool bySector = cl.given[OPT_SECTOR];
    int j = -1;
    uint64_t sector = cl.number[OPT_SECTOR];
    if (bySector && cl.operands.size() > 1)
        return Fail(cl, "give INDEX or --sector S, not both (flashfs info --help)");
    if (!bySector && cl.operands.size() < 2)
        return Fail(cl, "give an entry's INDEX, or --sector S (flashfs info --help)");
    if (!bySector && cl.given[OPT_SELECT])
        return Fail(cl,
                    "--select goes with --sector; an entry's own chain is shown with it selected");
    if (!bySector && !ParseEntryIndex(cl.operands[1].text, j, error))
        return Fail(cl, error);
    AreaImage image;
    if (!LoadImages(cl, 1, &image, error) || !CheckSelection(cl, image, error))
        return Fail(cl, error);
    if (bySector) {
        CellFacts f =
            FindCellFacts(image.block, image.fsStart, image.fsEnd, cl.selected, (int)sector);
        PrintOut(cl.given[OPT_JSON]
                     ? JsonHeader(image, "flashfs-info/1") +
                           (cl.selected >= 0
                                ? "  \"map_selected\": " + std::to_string(cl.selected) + ",\n"
                                : "") +
                           "  \"cell\": " + CellFactsJson(image.block, f) + "\n}\n"
                     : CellText(image, f, ChosenNameMode(cl)));
        return EXIT_OK;
    }
    PrintOut(cl.given[OPT_JSON] ? EntryJson(image, j) : EntryText(image, j, ChosenNameMode(cl)));
    return EXIT_OK;
}
