#!/usr/bin/python3
"""The cost of flashfs report's page in headless Chromium, for scripts/bench.

    report_bench.py FLASHFS MKIMAGE WORK [LOADS]

The report of a full directory (96 entries, every sector on a chain): its
size, the time from the start of navigation until its script has set up,
over LOADS loads (default 10), and the time one selection takes, from the
click to the restyled map, for each of the 96 entries. Also the size of the
largest page: 96 entries on one chain through every sector. Prints KEY VALUE
lines.
"""

import os
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_pages  # noqa: E402

SELECT_ALL = """
var rows = document.querySelectorAll('#dir tbody tr');
var map = document.getElementById('map');
var times = [];
for (var k = 0; k < rows.length; ++k) {
    var t0 = performance.now();
    rows[(k + 1) % rows.length].click();
    // Style and layout of the changed cells, as the next frame needs them.
    getComputedStyle(map.querySelector('rect.k3')).fill;
    map.getBoundingClientRect();
    times.push(performance.now() - t0);
}
return times;
"""


def main():
    if len(sys.argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    flashfs, mkimage, work = sys.argv[1:4]
    loads = int(sys.argv[4]) if len(sys.argv) == 5 else 10
    tools = report_pages.Tools(flashfs, mkimage, "", work)
    image = tools.image("full", report_pages.full_directory())
    page = tools.report(image, "--select", "0")
    browser = report_pages.start_browser(tools.work)
    try:
        ready, loaded = [], []
        for _ in range(loads):
            report_pages.open_page(browser, page)
            ready.append(browser.execute_script(
                "return performance.getEntriesByName('report-ready')[0].startTime"))
            loaded.append(browser.execute_script(
                "return performance.getEntriesByType('navigation')[0].domContentLoadedEventStart"))
        select = browser.execute_script(SELECT_ALL)
    finally:
        report_pages.stop_browser(browser)
    worst = tools.report(tools.image("overlapping", report_pages.overlapping_directory()))
    print("page_bytes %d" % os.path.getsize(page))
    print("page_overlapping_bytes %d" % os.path.getsize(worst))
    print("ready_ms %.1f" % statistics.median(ready))
    print("ready_max_ms %.1f" % max(ready))
    print("parsed_ms %.1f" % statistics.median(loaded))
    print("select_ms %.2f" % statistics.median(select))
    print("select_max_ms %.2f" % max(select))
    return 0


if __name__ == "__main__":
    sys.exit(main())
