#!/usr/bin/python3
"""flashfs report in a real browser (headless Chromium through chromedriver).

    report_browser_test.py CASE FLASHFS MKIMAGE FIXTURES WORK

CASE is one of: pixels, selection, hover, hostile, noscript, print. Each
starts its own browser with a fresh profile. The expectations come from the
other commands (png, map, check, ls), never from the page itself.
"""

import base64
import io
import json
import os
import re
import sys

from PIL import Image
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_pages  # noqa: E402

LETTER_STATE = {"U": 0, "E": 1, "F": 2, "S": 3, "Y": 4, "X": 5, "-": 6}

# The map's geometry as the README gives it, written out here on purpose so
# that a wrong constant in the model cannot hide itself: 16 x 31 cells of
# 23 x 13 at a pitch of 24 x 14, sector i's fill from (24c + 1, 14r + 1).
COLUMNS, ROWS, PITCH_X, PITCH_Y = 16, 31, 24, 14
WIDTH, HEIGHT = COLUMNS * PITCH_X + 1, ROWS * PITCH_Y + 1


def cell_box(s):
    c, r = s % COLUMNS, s // COLUMNS
    return PITCH_X * c + 1, PITCH_Y * r + 1, PITCH_X * (c + 1), PITCH_Y * (r + 1)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def parse_map(text):
    """flashfs map --color=never: the 496 states and the numbered cells."""
    states = []
    numbered = {}
    for line in text.splitlines():
        m = re.match(r"^ *(\d+)  ((?:[UEFSYX-] ){15}[UEFSYX-])$", line)
        if m:
            check(int(m.group(1)) == len(states), "map rows out of order")
            states += [LETTER_STATE[ch] for ch in m.group(2).split(" ")]
        m = re.match(r"^  (\d+): sector (\d+)$", line)
        if m:
            numbered[int(m.group(2))] = int(m.group(1))
    check(len(states) == 496, "map output has %d cells" % len(states))
    return states, numbered


def page_states(browser):
    return browser.execute_script(
        "return Array.prototype.map.call(document.querySelectorAll('#map rect.c'),"
        " function (r) { return Number(r.getAttribute('class').replace('c k', '')); });")


def page_numbers(browser):
    """{sector: number} of the numbers drawn, each placed by the cell that
    holds the centre of its box."""
    boxes = browser.execute_script(
        "return Array.prototype.map.call(document.querySelectorAll('#nums text'),"
        " function (t) { var b = t.getBBox(); return [t.textContent, b.x + b.width / 2,"
        " b.y + b.height / 2]; });")
    out = {}
    for text, x, y in boxes:
        cells = [s for s in range(496) if cell_box(s)[0] <= x < cell_box(s)[2] and
                 cell_box(s)[1] <= y < cell_box(s)[3]]
        check(len(cells) == 1, "number %s at (%.1f, %.1f) lies in no cell" % (text, x, y))
        check(cells[0] not in out, "two numbers in sector %d" % cells[0])
        out[cells[0]] = int(text)
    return out


def map_screenshot(browser):
    r = browser.execute_script(
        "var r = document.getElementById('map').getBoundingClientRect();"
        " return [r.left, r.top, r.width, r.height];")
    check(r[2:] == [WIDTH, HEIGHT], "the map is %sx%s CSS pixels" % (r[2], r[3]))
    check(r[0] == int(r[0]) and r[1] == int(r[1]), "the map lies at (%s, %s), off the pixel grid" % (r[0], r[1]))
    shot = Image.open(io.BytesIO(browser.get_screenshot_as_png())).convert("RGB")
    left, top = int(r[0]), int(r[1])
    return shot.crop((left, top, left + WIDTH, top + HEIGHT))


def ink_box(img, box, fill):
    xs, ys = [], []
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            if img.getpixel((x, y)) != fill:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def compare_with_png(shot, png, numbered):
    """Every pixel of the grid and of every cell the same as flashfs png's,
    but where a number is drawn: there the fill around it is the same and
    the number's ink centred where png's is, within 2 pixels."""
    check(png.size == (WIDTH, HEIGHT), "png is %sx%s" % png.size)
    inside = [[False] * WIDTH for _ in range(HEIGHT)]
    for s in range(496):
        box = cell_box(s)
        for y in range(box[1], box[3]):
            for x in range(box[0], box[2]):
                inside[y][x] = True
        if s in numbered:
            continue
        for y in range(box[1], box[3]):
            for x in range(box[0], box[2]):
                check(shot.getpixel((x, y)) == png.getpixel((x, y)),
                      "sector %d pixel (%d, %d): page %s, png %s" % (
                          s, x, y, shot.getpixel((x, y)), png.getpixel((x, y))))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if not inside[y][x]:
                check(shot.getpixel((x, y)) == (255, 255, 255), "grid pixel (%d, %d) is %s" % (
                    x, y, shot.getpixel((x, y))))
    for s in numbered:
        box = cell_box(s)
        fill = png.getpixel((box[0], box[1]))  # png's digits never touch the corner
        check(shot.getpixel((box[0], box[1])) == fill, "sector %d's fill differs" % s)
        page_ink, png_ink = ink_box(shot, box, fill), ink_box(png, box, fill)
        check(page_ink is not None and png_ink is not None, "sector %d shows no number" % s)
        for axis in (0, 1):
            a = (page_ink[axis] + page_ink[axis + 2]) / 2
            b = (png_ink[axis] + png_ink[axis + 2]) / 2
            check(abs(a - b) <= 2, "sector %d: number centred at %.1f on axis %d, png's at %.1f" % (
                s, a, axis, b))


def bare_png(tools, image, out, select):
    """flashfs png of the viewer's picture alone: where png also draws a
    title and a legend, --bare leaves them out."""
    bare = ["--bare"] if "--bare" in tools.run("png", "--help") else []
    tools.run("png", image, out, "--select", select, *bare)
    return Image.open(out).convert("RGB")


def case_pixels(tools, browser):
    image = tools.image("damaged")
    for select in ("3", "10"):
        png = bare_png(tools, image, os.path.join(tools.work, "damaged-%s.png" % select), select)
        _, numbered = parse_map(tools.run("map", image, "--select", select, "--color=never"))
        check(len(numbered) > 0, "nothing numbered")
        report_pages.open_page(browser, tools.report(image, "--select", select))
        compare_with_png(map_screenshot(browser), png, numbered)


def case_selection(tools, browser):
    image = tools.image("damaged")
    report_pages.open_page(browser, tools.report(image))
    states, numbered = parse_map(tools.run("map", image, "--color=never"))
    check(page_states(browser) == states and page_numbers(browser) == {}, "first map differs")

    def expect_selected(entry):
        want_states, want_numbers = parse_map(
            tools.run("map", image, "--select", str(entry), "--color=never"))
        check(page_states(browser) == want_states, "entry %d: the cells' states differ" % entry)
        check(page_numbers(browser) == want_numbers, "entry %d: numbers %s, map says %s" % (
            entry, page_numbers(browser), want_numbers))
        counts = [int(browser.find_element(By.ID, "count%d" % k).text) for k in range(7)]
        check(counts == [want_states.count(k) for k in range(7)], "entry %d: legend %s" % (entry, counts))
        chosen = browser.find_elements(By.CSS_SELECTOR, '#dir tr[aria-selected="true"]')
        check([r.get_attribute("data-e") for r in chosen] == [str(entry)], "row not marked")

    # SHARE (10) takes sector 3 from GOOD.TXT (0), which then numbers only 2.
    row = lambda e: browser.find_element(By.CSS_SELECTOR, '#dir tr[data-e="%d"]' % e)
    row(10).click()
    expect_selected(10)
    row(0).click()
    expect_selected(0)
    # From the keyboard: the row after GOOD.TXT is SELF (1), then RING (2).
    row(0).send_keys(Keys.ARROW_DOWN)
    expect_selected(1)
    browser.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
    expect_selected(2)
    check(browser.switch_to.active_element.get_attribute("data-e") == "2", "focus did not follow")
    check(len(browser.find_elements(By.CSS_SELECTOR, '#dir tr[tabindex="0"]')) == 1, "two rows in the tab order")


def case_hover(tools, browser):
    image = tools.image("damaged")
    report = json.loads(tools.run("check", image, "--json", expect=1))
    shared = [p for p in report["problems"] if p["kind"] == "shared-sector"]
    check(shared, "the fixture has no shared sector")
    names = {}
    for p in report["problems"]:
        if "entry" in p:
            names[p["entry"]] = p["name"]
    listing = tools.run("ls", image).splitlines()[1:]
    for line in listing:
        m = re.match(r"^ *(\d+) +\S+ +\S+  (.*)$", line)
        names[int(m.group(1))] = m.group(2)
    report_pages.open_page(browser, tools.report(image))
    for p in shared:
        cell = browser.find_element(By.CSS_SELECTOR, '#map rect[data-s="%d"]' % p["sector"])
        ActionChains(browser).move_to_element(cell).perform()
        info = browser.find_element(By.ID, "info").text
        check(re.search(r"\bsector\s+%d\b" % p["sector"], info), "info names no sector: %r" % info)
        decider = max(o["entry"] for o in p["owners"])
        for o in p["owners"]:
            want = 'entry %d "%s", position %d' % (o["entry"], names[o["entry"]], o["position"])
            if o["entry"] == decider:
                want += " (decides the cell)"
            check(want in info, "hovering sector %d: %r not in %r" % (p["sector"], want, info))
    # Pressing a problem outlines the cells it names, and only those.
    problems = browser.find_elements(By.CSS_SELECTOR, "#problems button")
    check(len(problems) == len(report["problems"]), "problem list")
    for k, p in enumerate(report["problems"]):
        if p["kind"] not in ("loop-middle", "shared-sector"):
            continue
        problems[k].click()
        named = sorted({p["sector"], p.get("target", p["sector"])})
        marked = browser.execute_script(
            "return Array.prototype.map.call(document.querySelectorAll('#marks rect'),"
            " function (r) { var b = r.getBBox(); return [b.x + b.width / 2, b.y + b.height / 2]; });")
        cells = sorted(s for s in range(496) for x, y in marked
                       if cell_box(s)[0] <= x < cell_box(s)[2] and cell_box(s)[1] <= y < cell_box(s)[3])
        check(cells == named, "%s outlines %s, not %s" % (p["message"], cells, named))
    # The same from the keyboard: Tab reaches sector 0, arrows move on.
    first = browser.find_element(By.CSS_SELECTOR, '#map rect[tabindex="0"]')
    check(first.get_attribute("data-s") == "0", "sector 0 is not the map's tab stop")
    target = shared[0]["sector"]
    first.send_keys(*([Keys.ARROW_DOWN] * (target // 16) + [Keys.ARROW_RIGHT] * (target % 16)))
    focused = browser.switch_to.active_element
    check(focused.get_attribute("data-s") == str(target), "arrows did not reach sector %d" % target)
    decider = max(o["entry"] for o in shared[0]["owners"])
    position = [o["position"] for o in shared[0]["owners"] if o["entry"] == decider][0]
    label = "sector %d, %s, position %d" % (target, names[decider], position)
    check(focused.accessible_name == label, "accessible name %r, not %r" % (focused.accessible_name, label))


def case_hostile(tools, browser):
    image = tools.image("hostile")
    path = tools.report(image, "--select", "1")
    # A record of every policy violation, kept from before the page's first
    # byte; DevTools' own script runs whatever the page's policy says.
    browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', function (e) {
            window.__violations.push(e.violatedDirective + ' ' + e.blockedURI); });"""})
    browser.get_log("performance")  # drop what came before
    report_pages.open_page(browser, path)
    # Everything a name could hook: every row chosen, every cell pointed at,
    # every problem pressed.
    for r in browser.find_elements(By.CSS_SELECTOR, "#dir tbody tr"):
        r.click()
    for s in range(0, 20):  # the names' chains lie in sectors 2..17
        cell = browser.find_element(By.CSS_SELECTOR, '#map rect[data-s="%d"]' % s)
        ActionChains(browser).move_to_element(cell).perform()
    for b in browser.find_elements(By.CSS_SELECTOR, "#problems button"):
        b.click()
    check(browser.execute_script("return typeof window.pwn") == "undefined", "a name's script ran")
    check(browser.title == "flashfs report: " + image, "title is %r" % browser.title)
    check(browser.execute_script("return window.__violations") == [], "policy violations: %s" %
          browser.execute_script("return window.__violations"))
    counts = browser.execute_script(
        "var q = function (s) { return document.querySelectorAll(s).length; };"
        " return [q('script'), q('style'), q('svg'), q('img, b, link, iframe, object, embed, a')];")
    check(counts == [2, 1, 1, 0], "elements from names: scripts, styles, svgs, others = %s" % counts)
    want = [re.match(r"^ *\d+ +\S+ +\S+  (.*)$", l).group(1)
            for l in tools.run("ls", image).splitlines()[1:]]
    shown = [e.get_attribute("textContent") for e in browser.find_elements(By.CSS_SELECTOR, "#dir td.name")]
    check(shown == want, "names shown %r, ls says %r" % (shown, want))
    requests = [json.loads(e["message"])["message"] for e in browser.get_log("performance")]
    urls = [m["params"]["request"]["url"] for m in requests if m["method"] == "Network.requestWillBeSent"]
    page = "file://" + os.path.abspath(path)
    check(urls == [page], "requests: %s" % urls)
    # The record works: an image the page did not ask for is refused and noted.
    browser.execute_script("var i = document.createElement('img'); i.src = 'x.png'; document.body.appendChild(i);")
    try:
        WebDriverWait(browser, 5).until(lambda b: len(b.execute_script("return window.__violations")) == 1)
    except TimeoutException:
        raise AssertionError("the violation record missed a fetch")


def case_noscript(tools, browser):
    image = tools.image("damaged")
    png = bare_png(tools, image, os.path.join(tools.work, "damaged-3.png"), "3")
    states, numbered = parse_map(tools.run("map", image, "--select", "3", "--color=never"))
    report_pages.open_page(browser, tools.report(image, "--select", "3"), wait_ready=False)
    check(browser.execute_script("return document.documentElement.dataset.ready") is None,
          "the page's script ran")
    check(page_states(browser) == states and page_numbers(browser) == numbered, "static map differs")
    compare_with_png(map_screenshot(browser), png, numbered)
    live = len(tools.run("ls", image).splitlines()) - 1
    check(len(browser.find_elements(By.CSS_SELECTOR, "#dir tbody tr")) == live, "directory rows")
    problems = json.loads(tools.run("check", image, "--json", expect=1))["problem_count"]
    check(len(browser.find_elements(By.CSS_SELECTOR, "#problems li")) == problems, "problem list")
    for state in range(7):
        shown = browser.find_element(By.ID, "count%d" % state).text
        check(shown == str(states.count(state)), "legend count of state %d: %s" % (state, shown))


def case_print(tools, browser):
    # The largest directory, and the damaged image's problem list.
    for image, select in ((tools.image("full", report_pages.full_directory()), "95"),
                          (tools.image("damaged"), "3")):
        report_pages.open_page(browser, tools.report(image, "--select", select))
        pdf = base64.b64decode(
            browser.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True})["data"])
        with open(image + ".pdf", "wb") as f:
            f.write(pdf)
        pages = len(re.findall(rb"/Type\s*/Page\b", pdf))
        check(pages == 1, "%s prints on %d pages" % (image, pages))
        # A4 landscape in points, as @page asks.
        box = re.search(rb"/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)", pdf)
        check(box and abs(float(box.group(1)) - 841.89) < 2 and abs(float(box.group(2)) - 595.28) < 2,
              "page size %r" % ((box.groups() if box else None),))


CASES = {"pixels": case_pixels, "selection": case_selection, "hover": case_hover,
         "hostile": case_hostile, "noscript": case_noscript, "print": case_print}


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in CASES:
        sys.stderr.write(__doc__)
        return 2
    case, flashfs, mkimage, fixtures, work = sys.argv[1:]
    tools = report_pages.Tools(flashfs, mkimage, fixtures, os.path.join(work, case))
    browser = report_pages.start_browser(tools.work, scripts=case != "noscript")
    try:
        CASES[case](tools, browser)
    except AssertionError as e:
        print("FAILED %s: %s" % (case, e))
        return 1
    except Exception as e:  # the browser itself failing is a failure too, with its message
        print("FAILED %s: %s: %s" % (case, type(e).__name__, e))
        return 1
    finally:
        report_pages.stop_browser(browser)
    print("passed %s" % case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
