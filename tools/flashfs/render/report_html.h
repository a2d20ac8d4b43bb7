// flashfs report: the map, the directory, the cells' facts and the check's
// problems as one HTML page that needs nothing else: no network, no other
// file, no font to fetch. Everything from the image (names, the path) is
// escaped for the context it lands in.
#pragma once

#include <cstdint>
#include <string>

#include "area_image.h"

struct ReportInput {
    AreaImage image;
    uint64_t size;       // bytes of the image file (the master block's for the device)
    bool blockOnly;      // size and digest are of the master block alone (the device)
    std::string sha256;  // of those bytes, 64 hex digits
    std::string mapSha256;  // of the rescue map's bytes, when image.mapLabel names one
    // Read with --offset (image.atOffset): size and sha256 above are the
    // area's bytes (image.offset on, as far as the file holds the area);
    // these are the whole file's.
    uint64_t fileSize = 0;
    std::string fileSha256;
    int selected;        // the first selection, or -1
    std::string date;    // shown in the header when not empty
};

std::string BuildReportHtml(const ReportInput& in);

// Text for HTML content and for a quoted attribute value: & < > " ' as
// character references. The text must already be valid UTF-8.
std::string HtmlText(const std::string& utf8);

// JSON made safe inside <script type="application/json">: every < > & as a
// \u escape, so that no "</script" or "<!--" can appear. Only valid where
// those characters stand inside JSON strings, as they always do in JSON.
std::string JsonForScript(const std::string& json);

// The inline script, and the CSP source that lets exactly it run.
const std::string& ReportScript();
// The page's fixed style (report.css); the states' colours come before it.
const std::string& ReportStyle();
std::string ReportScriptHashSource();
