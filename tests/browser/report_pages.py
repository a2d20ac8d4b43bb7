"""What the browser tests and the benchmark of flashfs report share: the
browser as the tests start it, images built with mkimage, flashfs run."""

import os
import shutil
import subprocess
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.support.ui import WebDriverWait

FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         # Pixels as the page's CSS pixels: 100 % zoom.
         "--force-device-scale-factor=1", "--window-size=1200,1000",
         "--disable-dev-shm-usage"]


def start_browser(work, scripts=True):
    chromium = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if chromium is None or driver is None:
        raise RuntimeError("chromium and chromedriver must be on PATH (scripts/lib/setup.sh installs them)")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in FLAGS:
        options.add_argument(flag)
    profile = tempfile.mkdtemp(prefix="chromium-", dir=work)
    options.add_argument("--user-data-dir=" + profile)
    # Chromium's sandbox cannot start as root; anyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    browser = webdriver.Chrome(service=Service(executable_path=driver), options=options)
    browser.profile_dir = profile
    if not scripts:
        browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    return browser


def stop_browser(browser):
    browser.quit()
    shutil.rmtree(browser.profile_dir, ignore_errors=True)


def open_page(browser, path, wait_ready=True):
    browser.get("file://" + os.path.abspath(path))
    if wait_ready:
        try:
            WebDriverWait(browser, 10).until(
                lambda b: b.execute_script("return document.documentElement.dataset.ready") == "1")
        except TimeoutException:
            raise AssertionError("the page's script never finished setting up (10 s)")


class Tools:
    def __init__(self, flashfs, mkimage, fixtures, work):
        self.flashfs, self.mkimage, self.fixtures, self.work = flashfs, mkimage, fixtures, work
        os.makedirs(work, exist_ok=True)

    def image(self, name, description=None):
        """The image of fixtures/NAME.txt, or of the description given."""
        out = os.path.join(self.work, name + ".img")
        source = os.path.join(self.fixtures, name + ".txt")
        if description is not None:
            source = os.path.join(self.work, name + ".txt")
            with open(source, "w", encoding="ascii") as f:
                f.write(description)
        subprocess.run([self.mkimage, source, out], check=True, stdout=subprocess.DEVNULL)
        return out

    def run(self, *args, expect=0):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        p = subprocess.run([self.flashfs, *args], stdout=subprocess.PIPE, env=env)
        if p.returncode != expect:
            raise AssertionError("flashfs %s: exit %d" % (" ".join(args), p.returncode))
        return p.stdout.decode("utf-8")

    def report(self, image, *args):
        out = os.path.join(self.work, os.path.basename(image) + "%s.html" % "".join(args))
        self.run("report", image, "-o", out, *args)
        return out


def full_directory():
    """96 live entries whose chains, most of them fragmented, cover the 492
    free sectors: the largest directory and map a report can hold."""
    lines = ["sectors 496", "fat 0-3 system"]
    free = list(range(4, 496))
    # Every fifth sector goes to the next entry, so chains interleave.
    order = [s for k in range(5) for s in free[k::5]]
    at = 0
    for j in range(96):
        n = 5 + (1 if j < len(order) - 96 * 5 else 0)
        chain = order[at:at + n]
        at += n
        lines.append('file %d "ENTRY%02d_LONG_NAME.DAT" %s' % (j, j, " ".join(map(str, chain))))
    return "\n".join(lines) + "\n"


def overlapping_directory():
    """96 live entries on one chain through all 496 sectors: every sector has
    96 owners, the most facts a page can hold."""
    lines = ["sectors 496", 'file 0 "ENTRY00_LONG_NAME.DAT" ' + " ".join(map(str, range(496)))]
    for j in range(1, 96):
        lines += ['name %d "ENTRY%02d_LONG_NAME.DAT"' % (j, j), "first %d 0" % j]
    return "\n".join(lines) + "\n"
