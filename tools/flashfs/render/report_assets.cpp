// The report's script and style, kept as report.js and report.css so they
// can be read, linted and tested as what they are, and embedded here at
// build time. The script reads its data from the page's JSON block and
// writes only text (textContent), never markup.
#include "report_html.h"

const std::string& ReportScript() {
    static const std::string script =
#include "report_js.inc"
        ;
    return script;
}

const std::string& ReportStyle() {
    static const std::string style =
#include "report_css.inc"
        ;
    return style;
}
