#include "report_html.h"

#include <cstdio>
#include <vector>

#include "cell_facts.h"
#include "cell_words.h"
#include "chain_walk.h"
#include "check.h"
#include "check_words.h"
#include "json_out.h"
#include "listing.h"
#include "map_geometry.h"
#include "names.h"
#include "read_words.h"
#include "sector_map.h"
#include "scan_words.h"
#include "sha256.h"
#include "vocabulary.h"

std::string HtmlText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string JsonForScript(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char ch : json) {
        switch (ch) {
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string ReportScriptHashSource() {
    const std::string& s = ReportScript();
    return "'sha256-" + Sha256Base64(s.data(), s.size()) + "'";
}

namespace {

// Where the numbers' baseline sits below a cell's top: the digits' ink then
// fills the cell's height as the viewer's do.
constexpr int NUMBER_BASELINE = 10;

std::string Num(long long v) {
    return std::to_string(v);
}

// A FAT value in words for the cell's facts: "0x0091, link to sector 145".
std::string FatValueWords(uint16_t value) {
    char text[64];
    const FatValueRow& row = FatValueInfo(value);
    if (row.kind == FAT_VALUE_END)
        snprintf(text, sizeof text, "0x%04X, %s, the chain's last sector", (unsigned)value, row.name);
    else if (row.name != nullptr)
        snprintf(text, sizeof text, "0x%04X, %s", (unsigned)value, row.name);
    else if (row.kind == FAT_VALUE_LINK)
        snprintf(text, sizeof text, "0x%04X, link to sector %u", (unsigned)value, (unsigned)value);
    else
        snprintf(text, sizeof text, "0x%04X, names no sector", (unsigned)value);
    return text;
}

std::string ColourHex(int state) {
    Rgb c = RgbOf(CellStateInfo(state).colour);
    char text[16];
    snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

// A name as ls shows it (escapes for controls and for bytes that start no
// character, quotes where it would mislead), so it is valid UTF-8 before
// any HTML escaping and the report's directory reads as ls's.
std::string NameText(const MasterBlock& mb, int j) {
    return ListedName(EntryNameBytes(mb, j), NAME_UTF8);
}

// What an entry not in use still holds: byte 0 (0x00 or 0xFF, shown as an
// escape) and the name after it, up to the next 0x00.
std::string RemainsNameText(const MasterBlock& mb, int j) {
    const unsigned char* e = DirEntryBytes(mb, j);
    return DisplayName(std::string(reinterpret_cast<const char*>(e), RemainsNameEnd(mb, j)), NAME_UTF8,
                       false);
}

std::string QuotedName(const MasterBlock& mb, int j) {
    return DisplayName(EntryNameBytes(mb, j), NAME_UTF8, true);
}

std::string ChainEndText(const ChainList& chain, uint16_t first) {
    switch (chain.end.stop) {
    case CHAIN_END:
        return chain.end.length == 0 ? "empty file" : "FAT_END";
    case CHAIN_REVISIT:
        return "loops back to sector " + Num(chain.end.value);
    case CHAIN_BAD_LINK:
        break;
    }
    char text[48];
    snprintf(text, sizeof text, "%s 0x%04X", chain.end.length == 0 ? "bad first sector" : "bad link",
             (unsigned)(chain.end.length == 0 ? first : chain.end.value));
    return text;
}

// One table row of the directory.
std::string EntryRow(const MasterBlock& mb, int j, const ChainList& chain, bool live,
                     bool selected, bool focusable) {
    uint16_t first = DirEntryFirstSector(mb, j);
    std::string out = "<tr";
    if (live)
        out += std::string(" data-e=\"") + Num(j) + "\" tabindex=\"" + (focusable ? "0" : "-1") +
               "\" aria-selected=\"" + (selected ? "true" : "false") + "\"";
    out += "><td>" + Num(j) + "</td><td class=\"name\">" +
           HtmlText(live ? NameText(mb, j) : RemainsNameText(mb, j)) + "</td><td>" +
           FirstSectorText(first) + "</td><td>" + Num(chain.end.length) + "</td><td>" +
           HtmlText(ChainEndText(chain, first)) + "</td></tr>\n";
    return out;
}

// "sector 140, EVENT.LOG, position 5", or "sector 7, free".
std::string CellName(const MasterBlock& mb, const CellFacts& f) {
    std::string out = "sector " + Num(f.sector) + ", ";
    if (f.decider >= 0)
        return out + DisplayName(EntryNameBytes(mb, f.decider), NAME_UTF8, false) + ", position " +
               Num(f.deciderPosition);
    return out + CellWord(f.state);
}

// The problem as check's text report gives it: "kind: what, where".
std::string ProblemLine(const AreaImage& image, const Problem& p) {
    return ProblemLine(image.block, p, NAME_UTF8);
}

// The states' colours from their table, one class each for the map's cells
// (fill) and the legend's swatches (background), then the fixed style. The
// selected row takes the selected cells' colour.
std::string Style() {
    std::string out = "\n";
    for (int s = 0; s < CELL_STATE_COUNT; ++s) {
        const CellStateRow& row = CellStateInfo(s);
        out += "." + std::string(row.cssClass) + " { fill: " + ColourHex(s) + "; background: " +
               ColourHex(s) + "; }\n";
    }
    out += "#dir tr[aria-selected=\"true\"] { background: " + ColourHex(CELL_FILE_SELECTED) + "; }\n";
    return out + ReportStyle();
}

// What every section of the page draws on, gathered once.
struct ReportFacts {
    const ReportInput& in;
    const MasterBlock& mb;
    SectorMap map;                 // with the first selection
    std::vector<CellFacts> facts;  // as with no file selected: the script adds the selection
    std::vector<Problem> problems;
    std::string label;             // the image's path, made safe for HTML
};

// A sector in the area whose bytes the map says were not read.
bool Unread(const ReportFacts& r, int s) {
    return SectorUnread(r.in.image, s) && r.facts[s].inArea;
}

// A corner cut off each unread cell, over its colour and clear of its
// number: outlined when never tried, filled black when bad.
std::string UnreadCorners(const ReportFacts& r) {
    std::string h = "<g id=\"unread\" aria-hidden=\"true\">";
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        if (!Unread(r, s))
            continue;
        CellBox b = MapCellBox(s);
        bool bad = r.in.image.reads[s] == SECTOR_BYTES_BAD;
        h += "<path d=\"M" + Num(b.left) + " " + Num(b.top) + "h6l-6 6z\" fill=\"" +
             (bad ? "#000000" : "#FFFFFF") + "\" stroke=\"#000000\" stroke-width=\"1\"/>";
    }
    return h + "</g>\n";
}

std::string PageHead(const ReportFacts& r) {
    const ReportInput& in = r.in;
    int sectorsInArea = 0;
    for (const CellFacts& f : r.facts)
        sectorsInArea += f.inArea ? 1 : 0;
    std::string h;
    h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    h += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; img-src data:; script-src " +
         ReportScriptHashSource() + "; base-uri 'none'; form-action 'none'\">\n";
    h += "<meta name=\"viewport\" content=\"width=device-width\">\n";
    h += "<title>flashfs report: " + r.label + "</title>\n<style>" + Style() + "</style>\n</head>\n";
    h += "<body>\n<header>\n<h1>flashfs report</h1>\n<dl class=\"facts\">\n";
    h += "<dt>image</dt><dd id=\"image-name\">" + r.label + "</dd>\n";
    if (in.image.atOffset) {
        // A larger dump: the file and the area inside it are two pieces of
        // evidence, each with its own length and digest.
        h += "<dt>file size</dt><dd id=\"file-size\">" + Num((long long)in.fileSize) +
             " bytes</dd>\n";
        h += "<dt>file SHA-256</dt><dd class=\"hash\" id=\"file-sha256\">" + in.fileSha256 +
             "</dd>\n";
        h += "<dt>area in the file</dt><dd id=\"area-bytes\">" + Num((long long)in.size) +
             " bytes from --offset " + OffsetText(in.image.offset) + " (" +
             Num((long long)in.image.offset) + ")</dd>\n";
        h += "<dt>area</dt><dd>" + AddressText(in.image.fsStart) + " to " +
             AddressText(in.image.fsEnd) + ", " + Num(sectorsInArea) + " of 496 sectors inside</dd>\n";
        h += "<dt>area SHA-256</dt><dd class=\"hash\" id=\"area-sha256\">" + in.sha256 +
             "</dd>\n";
    } else {
        h += "<dt>size</dt><dd>" + Num((long long)in.size) + " bytes" +
             (in.blockOnly ? ", the master block read from the device" : "") + "</dd>\n";
        h += "<dt>area</dt><dd>" + AddressText(in.image.fsStart) + " to " +
             AddressText(in.image.fsEnd) + ", " + Num(sectorsInArea) + " of 496 sectors inside</dd>\n";
        h += "<dt>SHA-256</dt><dd class=\"hash\">" + in.sha256 + "</dd>\n";
    }
    if (!in.image.mapLabel.empty()) {
        h += "<dt>map</dt><dd id=\"map-name\">" +
             HtmlText(EscapeForTerminalAs(in.image.mapLabel, true, false)) + ", " +
             Num((long long)UnreadSectors(in.image).size()) +
             " sectors of the area unread (bad or never tried)</dd>\n";
        h += "<dt>map SHA-256</dt><dd class=\"hash\">" + in.mapSha256 + "</dd>\n";
    }
    if (!in.date.empty())
        h += "<dt>written</dt><dd>" + HtmlText(in.date) + "</dd>\n";
    h += "</dl>\n</header>\n";
    return h;
}

// The map: cells in the viewer's geometry and colours, one row group a row.
std::string MapSvg(const ReportFacts& r) {
    const SectorMap& map = r.map;
    std::string h;
    h += "<section id=\"mapcol\">\n<h2>Sector map</h2>\n";
    h += "<svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(MAP_WIDTH) +
         "\" height=\"" + Num(MAP_HEIGHT) + "\" viewBox=\"0 0 " + Num(MAP_WIDTH) + " " +
         Num(MAP_HEIGHT) +
         "\" shape-rendering=\"crispEdges\" role=\"grid\" aria-label=\"sector map, " + Num(MAP_COLUMNS) +
         " sectors a row, sector 0 at the top left\">\n";
    h += "<rect width=\"" + Num(MAP_WIDTH) + "\" height=\"" + Num(MAP_HEIGHT) +
         "\" fill=\"#FFFFFF\" aria-hidden=\"true\"/>\n";
    for (int row = 0; row < MAP_ROWS; ++row) {
        h += "<g role=\"row\">";
        for (int c = 0; c < MAP_COLUMNS; ++c) {
            int s = row * MAP_COLUMNS + c;
            CellBox b = MapCellBox(s);
            h += "<rect class=\"c " + std::string(CellStateInfo(map.state[s]).cssClass) +
                 "\" data-s=\"" + Num(s) + "\" x=\"" +
                 Num(b.left) + "\" y=\"" + Num(b.top) + "\" width=\"" + Num(b.right - b.left) +
                 "\" height=\"" + Num(b.bottom - b.top) + "\" role=\"gridcell\" tabindex=\"" +
                 (s == 0 ? "0" : "-1") + "\" aria-label=\"" + HtmlText(CellName(r.mb, r.facts[s])) +
                 (Unread(r, s) ? std::string(", ") + SectorReadWord(r.in.image.reads[s]) : "") +
                 "\"" +
                 (Unread(r, s) ? std::string(" data-read=\"") + SectorReadWord(r.in.image.reads[s]) +
                                     "\""
                               : "") +
                 "/>";
        }
        h += "</g>\n";
    }
    h += "<g id=\"nums\" aria-hidden=\"true\">";
    for (int s = 0; s < SECTOR_COUNT; ++s) {
        if (map.state[s] != CELL_FILE_SELECTED)
            continue;
        CellBox b = MapCellBox(s);
        h += "<text x=\"" + Num((b.left + b.right) / 2) + "\" y=\"" + Num(b.top + NUMBER_BASELINE) +
             "\">" + Num(map.position[s]) + "</text>";
    }
    h += "</g>\n";
    if (!r.in.image.mapLabel.empty())
        h += UnreadCorners(r);
    h += "<g id=\"marks\" aria-hidden=\"true\"></g>\n</svg>\n";
    return h;
}

// The selection's line, the cell facts' place and the legend with counts.
std::string MapNotes(const ReportFacts& r) {
    const ReportInput& in = r.in;
    const SectorMap& map = r.map;
    std::string h;
    h += "<p id=\"selection\" aria-live=\"polite\">";
    if (in.selected >= 0) {
        int numbered = 0;
        for (int s = 0; s < SECTOR_COUNT; ++s)
            numbered += map.state[s] == CELL_FILE_SELECTED ? 1 : 0;
        h += "selected: entry " + Num(in.selected) + " " + HtmlText(QuotedName(r.mb, in.selected)) +
             ", " + Num(numbered) + " numbered";
    } else {
        h += "no file selected";
    }
    h += "</p>\n<div id=\"info\" aria-live=\"polite\"><p class=\"hint\">Point at a cell or move to "
         "it with Tab and the arrow keys to see what is known of it.</p></div>\n";

    int count[CELL_STATE_COUNT] = {};
    for (int s = 0; s < SECTOR_COUNT; ++s)
        ++count[map.state[s]];
    h += "<h2>Legend</h2>\n<table class=\"legend\">\n<thead><tr><th></th><th>cells</th><th>state</th>"
         "</tr></thead>\n<tbody>\n";
    for (int s = 0; s < CELL_STATE_COUNT; ++s)
        h += "<tr><td><span class=\"sw " + std::string(CellStateInfo(s).cssClass) +
             "\"></span></td><td id=\"count" + Num(s) + "\">" + Num(count[s]) + "</td><td>" +
             HtmlText(CellStateInfo(s).meaning) + " (" + ColourHex(s) +
             ")</td></tr>\n";
    h += "</tbody>\n</table>\n";
    if (!in.image.mapLabel.empty())
        h += "<p id=\"unread-legend\">A corner cut off a cell: the map says its sector is unread, "
             "outlined when " + std::string(SectorReadMeaning(SECTOR_BYTES_NOT_TRIED)) +
             ", black when bad (" + SectorReadMeaning(SECTOR_BYTES_BAD) +
             "); the colour is still the FAT's state, the bytes are not the device's.</p>\n";
    h += "</section>\n";

    return h;
}

// The directory: live entries to choose from, then what deleted ones left.
std::string Directory(const ReportFacts& r) {
    const MasterBlock& mb = r.mb;
    const ReportInput& in = r.in;
    std::string h;
    h += "<section id=\"dircol\">\n<h2>Directory</h2>\n";
    h += "<table id=\"dir\" role=\"grid\" aria-label=\"directory, choose a file to select it\">\n"
         "<thead><tr><th>index</th><th>name</th><th>first</th><th>sectors</th><th>chain ends</th>"
         "</tr></thead>\n<tbody>\n";
    int firstLive = -1;
    for (int j = 0; j < DIR_ENTRY_COUNT && firstLive < 0; ++j)
        firstLive = DirEntryIsLive(mb, j) ? j : -1;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        if (DirEntryIsLive(mb, j))
            h += EntryRow(mb, j, ListEntryChain(mb, j), true, j == in.selected,
                          in.selected >= 0 ? j == in.selected : j == firstLive);
    h += "</tbody>\n</table>\n";
    std::string remains;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        if (DirEntryHoldsRemains(mb, j))
            remains += EntryRow(mb, j, ListChain(mb, DirEntryFirstSector(mb, j)), false, false, false);
    if (!remains.empty())
        h += "<h2>Entries not in use that still hold a name or chain</h2>\n"
             "<table class=\"remains\" aria-label=\"entries not in use\">\n<thead><tr><th>index</th>"
             "<th>name</th><th>first</th><th>sectors</th><th>chain ends</th></tr></thead>\n<tbody>\n" +
             remains + "</tbody>\n</table>\n";

    return h;
}

std::string ProblemList(const ReportFacts& r) {
    const std::vector<Problem>& problems = r.problems;
    std::string h;
    long long errors = ErrorCount(problems);
    long long warnings = (long long)problems.size() - errors;
    h += "<h2>Problems (" + Num(errors) + ")" +
         (warnings > 0 ? " and warnings (" + Num(warnings) + ")" : std::string()) + "</h2>\n";
    if (problems.empty()) {
        h += "<p>check finds no problems.</p>\n";
    } else {
        h += "<ul id=\"problems\">\n";
        for (size_t k = 0; k < problems.size(); ++k)
            h += "<li><button type=\"button\" data-p=\"" + Num((long long)k) +
                 "\" aria-pressed=\"false\">" + HtmlText(ProblemLine(r.in.image, problems[k])) +
                 "</button></li>\n";
        h += "</ul>\n";
    }
    return h;
}

// What the script needs, as JSON; names go through JsonUtf8 and every
// < > & becomes a \u escape, so nothing here can end the block.
std::string ScriptData(const ReportFacts& r) {
    const MasterBlock& mb = r.mb;
    const ReportInput& in = r.in;
    const uint32_t fsStart = in.image.fsStart, fsEnd = in.image.fsEnd;
    JsonValue data = JsonValue::object();
    data["selected"] = in.selected;
    data["baseline"] = NUMBER_BASELINE;
    data["states"] = JsonValue::array();
    data["classes"] = JsonValue::array();
    for (int s = 0; s < CELL_STATE_COUNT; ++s) {
        data["states"].push_back(CellStateInfo(s).meaning);
        data["classes"].push_back(CellStateInfo(s).cssClass);
    }
    if (in.image.atOffset) {
        data["evidence"] = {
            {"file", {{"bytes", in.fileSize}, {"sha256", in.fileSha256}}},
            {"area", {{"offset", in.image.offset}, {"bytes", in.size}, {"sha256", in.sha256}}}};
    }
    // A choice moves cells between these two states.
    data["file"] = CELL_FILE;
    data["chosen"] = CELL_FILE_SELECTED;
    JsonValue& entries = data["entries"] = JsonValue::array();
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j) {
        if (!DirEntryIsLive(mb, j))
            continue;
        // The cells BuildSectorMap numbers when this entry is chosen, and where.
        SectorMap chosen = BuildSectorMap(mb, fsStart, fsEnd, j);
        ChainList chain = ListEntryChain(mb, j);
        JsonValue cells = JsonValue::array();
        for (int k = 0; k < chain.end.length; ++k) {
            int s = chain.sectors[k];
            if (chosen.state[s] == CELL_FILE_SELECTED) {
                cells.push_back(s);
                cells.push_back(chosen.position[s]);
            }
        }
        entries.push_back(JsonValue::array({j, QuotedName(mb, j), cells}));
    }
    JsonValue& cells = data["cells"] = JsonValue::array();
    for (const CellFacts& f : r.facts) {
        JsonValue reached = JsonValue::array();
        for (const ChainReach& c : f.reachedBy) {
            reached.push_back(c.entry);
            reached.push_back(c.position);
        }
        JsonValue cell = JsonValue::array({AddressText(f.address), f.inArea ? 1 : 0,
                                           FatValueWords(f.fat), f.state, f.decider, reached});
        if (!in.image.mapLabel.empty()) {
            SectorRead read = in.image.reads[f.sector];
            cell.push_back(std::string(SectorReadWord(read)) + ": " + SectorReadMeaning(read) +
                           ", says the map");
        }
        cells.push_back(cell);
    }
    // The cells a problem outlines: its sector and the sector it links back to.
    JsonValue& problems = data["problems"] = JsonValue::array();
    for (const Problem& p : r.problems) {
        JsonValue marked = JsonValue::array();
        if (p.sector >= 0)
            marked.push_back(p.sector);
        if (p.target >= 0 && p.target != p.sector)
            marked.push_back(p.target);
        problems.push_back(marked);
    }
    return FormatJsonCompact(data);
}

}  // namespace

std::string BuildReportHtml(const ReportInput& in) {
    const MasterBlock& mb = in.image.block;
    // The path is bytes from outside: escaped as for a terminal, which also
    // makes it valid UTF-8, then for HTML. A backslash stays single, as it
    // separates a Windows path.
    ReportFacts r{in, mb, BuildSectorMap(mb, in.image.fsStart, in.image.fsEnd, in.selected),
                  FindAllCellFacts(mb, in.image.fsStart, in.image.fsEnd, -1),
                  CheckImage(in.image),
                  HtmlText(EscapeForTerminalAs(in.image.label, true, false))};
    std::string h;
    h.reserve(160 * 1024);
    h += PageHead(r) + "<main>\n" + MapSvg(r) + MapNotes(r) + Directory(r) + ProblemList(r);
    h += "</section>\n</main>\n";
    h += "<script type=\"application/json\" id=\"report-data\">" + JsonForScript(ScriptData(r)) +
         "</script>\n";
    h += "<script>" + ReportScript() + "</script>\n</body>\n</html>\n";
    return h;
}
