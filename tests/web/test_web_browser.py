#!/usr/bin/python3
"""The fleet page in a real browser (headless Chromium through Selenium), driving the
build's zavd against zav-sim on loopback, and the API's answers held against the
OpenAPI description. Screenshots are kept in the artefact folder.

usage: test_web_browser.py BUILD_DIR OPENAPI_JSON ARTEFACT_DIR
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

import jsonschema
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

BUILD, OPENAPI, ARTEFACTS = sys.argv[1:4]
# Addresses of this test's own; the suite runs in parallel.
FIRST = "127.0.44.1"
LONE = "127.0.44.5"
CONSOLE = "127.0.44.200:9714"
BASE = "http://" + CONSOLE
NODES = ["m1", "m2", "m3", "m4", "m5"]
WAIT = 60  # seconds for anything the page or zavd does; a loaded machine is only later


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


class Zavd:
    def __init__(self, config):
        self.config = config
        self.process = None
        self.log = []

    def start(self):
        self.process = subprocess.Popen([BUILD + "/zavd", "--config", self.config],
                                        stderr=subprocess.PIPE, text=True,
                                        env={"PATH": os.environ.get("PATH", ""), "LC_ALL": "C.UTF-8"})
        for line in self.process.stderr:
            self.log.append(line.rstrip())
            if "web console: serving" in line:
                break
        else:
            fail("zavd did not serve the console:\n" + "\n".join(self.log))
        # The rest of its log is not read: a pipe left full must not stop it.
        subprocess.Popen(["cat"], stdin=self.process.stderr, stdout=subprocess.DEVNULL)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(WAIT)


def get(path):
    try:
        with urllib.request.urlopen(BASE + path, timeout=WAIT) as reply:
            return reply.status, json.load(reply)
    except urllib.error.HTTPError as error:
        return error.code, json.load(error)


def check_api(spec):
    schemas = spec["components"]["schemas"]

    def valid(body, name):
        schema = {"$ref": "#/components/schemas/" + name, "components": spec["components"]}
        jsonschema.validate(body, schema, cls=jsonschema.Draft202012Validator)

    for path, status, name in [("/api/v1/modules", 200, "Fleet"),
                               ("/api/v1/modules/m1", 200, "Module"),
                               ("/api/v1/alarms", 200, "Alarms"),
                               ("/api/v1/modules/nobody", 404, "Error"),
                               ("/api/v1/nothing", 404, "Error")]:
        got, body = get(path)
        if got != status:
            fail("%s answered %d, not %d" % (path, got, status))
        valid(body, name)
    # The description holds what it promises: a module without its node is refused.
    _, module = get("/api/v1/modules/m1")
    del module["node"]
    try:
        valid(module, "Module")
        fail("the Module schema takes a module without its node")
    except jsonschema.ValidationError:
        pass
    assert "Module" in schemas


def rows(driver):
    return driver.find_elements(By.CSS_SELECTOR, "#rows tr")


def cell(driver, node, name):
    return driver.find_element(By.CSS_SELECTOR, '#rows tr[data-node="%s"] td.%s' % (node, name)).text


def wait_for(driver, what, test):
    try:
        WebDriverWait(driver, WAIT, poll_frequency=0.2).until(lambda d: test(d))
    except Exception:
        shot(driver, "failed")
        fail(what)


def shot(driver, name):
    driver.save_screenshot(os.path.join(ARTEFACTS, name + ".png"))


def visible(driver):
    return [tr.get_attribute("data-node") for tr in rows(driver) if tr.is_displayed()]


def all_values(driver, unit):
    return all(cell(driver, n, "ch0").endswith(unit) for n in NODES)


def main():
    os.makedirs(ARTEFACTS, exist_ok=True)
    spec = json.load(open(OPENAPI))
    folder = tempfile.mkdtemp(prefix="zav-web-browser-")
    config = os.path.join(folder, "zavd.conf")
    with open(config, "w") as f:
        for i, node in enumerate(NODES):
            f.write("[module.%s]\naddress = 127.0.44.%d\nalias = Hall %d\n" % (node, i + 1, i + 1))
        f.write("[history]\ndir = %s/history\n[web]\nlisten = %s\n" % (folder, CONSOLE))

    sims = [subprocess.Popen([BUILD + "/zav-sim", "--listen", FIRST, "--count", "4"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL),
            subprocess.Popen([BUILD + "/zav-sim", "--listen", LONE],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    zavd = Zavd(config)
    options = webdriver.ChromeOptions()
    for flag in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=1500,500", "--user-data-dir=" + os.path.join(folder, "chromium")]:
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    driver = None
    try:
        zavd.start()
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.get(BASE + "/")
        wait_for(driver, "every module listed with its values",
                 lambda d: len(rows(d)) == len(NODES) and all_values(d, "\u00b0C"))
        wait_for(driver, "the count line with every module reachable",
                 lambda d: d.find_element(By.ID, "count").text == "5 of 5 reachable, 0 alarms")
        check_api(spec)
        if cell(driver, "m2", "alias") != "Hall 2" or cell(driver, "m2", "address") != "127.0.44.2":
            fail("row m2 shows %r, %r" % (cell(driver, "m2", "alias"), cell(driver, "m2", "address")))
        if not cell(driver, "m1", "link").startswith("reachable since "):
            fail("m1's link reads %r" % cell(driver, "m1", "link"))
        if not re.fullmatch(r"-?\d+\.\d \u00b0C", cell(driver, "m1", "ch0")):
            fail("channel 1 of m1 reads %r" % cell(driver, "m1", "ch0"))
        shot(driver, "fleet")

        # The unit switch, kept by the browser over a reload.
        driver.find_element(By.ID, "unit-F").click()
        wait_for(driver, "values in degrees Fahrenheit", lambda d: all_values(d, "\u00b0F"))
        driver.refresh()
        wait_for(driver, "Fahrenheit kept over a reload",
                 lambda d: len(rows(d)) == len(NODES) and all_values(d, "\u00b0F"))
        shot(driver, "fleet-fahrenheit")
        driver.find_element(By.ID, "unit-K").click()
        wait_for(driver, "values in kelvin", lambda d: all_values(d, " K"))
        driver.find_element(By.ID, "unit-C").click()

        # Filter by name or alias.
        search = driver.find_element(By.ID, "filter")
        search.send_keys("hall 3")
        wait_for(driver, "only m3 left by the filter", lambda d: visible(d) == ["m3"])
        search.clear()
        search.send_keys("M4")
        wait_for(driver, "only m4 left by the filter", lambda d: visible(d) == ["m4"])
        driver.execute_script("const f = document.getElementById('filter'); f.value = '';"
                              "f.dispatchEvent(new Event('input'));")
        wait_for(driver, "every row back", lambda d: visible(d) == NODES)

        # One module stopped: its row and the count line change, the others measure on.
        sims[1].kill()
        sims[1].wait()
        wait_for(driver, "m5's row unreachable",
                 lambda d: "unreachable" in d.find_element(
                     By.CSS_SELECTOR, '#rows tr[data-node="m5"]').get_attribute("class").split())
        wait_for(driver, "the count line with one module lost",
                 lambda d: d.find_element(By.ID, "count").text.startswith("4 of 5 reachable"))
        if cell(driver, "m5", "ch0") != "\u2013" or \
                not re.fullmatch(r"unreachable since \d\d:\d\d:\d\d", cell(driver, "m5", "link")):
            fail("m5 shows %r, %r once lost" % (cell(driver, "m5", "ch0"), cell(driver, "m5", "link")))
        shot(driver, "fleet-module-lost")

        # Sorted by link state, the unreachable first; shown alone when asked for.
        driver.find_element(By.ID, "sort-link").click()
        wait_for(driver, "m5 first by link state", lambda d: visible(d)[0] == "m5")
        driver.find_element(By.ID, "sort-node").click()
        wait_for(driver, "name order again", lambda d: visible(d) == NODES)
        Select(driver.find_element(By.ID, "show")).select_by_value("unreachable")
        wait_for(driver, "only m5 as unreachable", lambda d: visible(d) == ["m5"])
        Select(driver.find_element(By.ID, "show")).select_by_value("all")
        wait_for(driver, "every row shown again", lambda d: visible(d) == NODES)

        # zavd gone: the banner; zavd back: the banner goes by itself.
        banner = driver.find_element(By.ID, "banner")
        if banner.is_displayed():
            fail("the banner shows while zavd runs")
        zavd.stop()
        wait_for(driver, "the banner once zavd stopped", lambda d: banner.is_displayed())
        shot(driver, "connection-lost")
        zavd.start()
        wait_for(driver, "the banner gone once zavd is back", lambda d: not banner.is_displayed())
        wait_for(driver, "every module listed again",
                 lambda d: len(rows(d)) == len(NODES) and
                 all_values(d, "\u00b0C") is not None and
                 d.find_element(By.ID, "count").text.startswith("4 of 5 reachable"))
        # The load-time mark is the first whole fleet's draw, not a reconnect's.
        marks = driver.execute_script("return performance.getEntriesByName('zav-fleet-drawn').length;")
        if marks != 1:
            fail("the page holds %r zav-fleet-drawn marks, not one" % marks)
        # The page ran its own script only: no error in the browser's console.
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"
                  and "/api/v1/live" not in e["message"]]
        if errors:
            fail("the page logged errors: %r" % errors)
        print("PASS: fleet page, unit switch, filter, sort, lost module, lost and regained zavd",
              flush=True)
    finally:
        if driver:
            driver.quit()
        zavd.stop()
        for sim in sims:
            if sim.poll() is None:
                sim.kill()
                sim.wait()


if __name__ == "__main__":
    main()
