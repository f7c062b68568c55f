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
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

import jsonschema
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

BUILD, OPENAPI, ARTEFACTS = sys.argv[1:4]
# Addresses of this test's own; the suite runs in parallel.
FIRST = "127.0.44.1"
LONE = "127.0.44.5"
CONSOLE = "127.0.44.200:9714"
BROKER = "127.0.44.201"
BASE = "http://" + CONSOLE
NODES = ["m1", "m2", "m3", "m4", "m5"]
USER = "operator"
PASSWORD = "Kiln-watch-7"
WAIT = 60  # seconds for anything the page or zavd does; a loaded machine is only later
HEADER = ("time,module_ip,alias,sensor_option,ch1_dev,ch2_dev,ch3_dev,ch1_c,ch2_c,ch3_c,"
          "ch1_status,ch2_status,ch3_status,relay_warning,relay_alarm,link")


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


class Broker:
    """A real mosquitto on loopback, and what one subscriber hears of the modules' events."""

    def __init__(self, folder):
        config = os.path.join(folder, "mosquitto.conf")
        with open(config, "w") as f:
            f.write("listener 1883 %s\nallow_anonymous true\npersistence false\n" % BROKER)
        self.broker = subprocess.Popen(["/usr/sbin/mosquitto", "-c", config],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.events = []
        self.subscriber = None
        deadline = time.monotonic() + WAIT
        while self.subscriber is None and time.monotonic() < deadline:
            sub = subprocess.Popen(["mosquitto_sub", "-h", BROKER, "-p", "1883", "-t", "zav/+/event",
                                    "-v"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            time.sleep(0.3)
            if sub.poll() is None:
                self.subscriber = sub
        if self.subscriber is None:
            fail("mosquitto_sub cannot subscribe to the broker on " + BROKER)
        threading.Thread(target=self._hear, daemon=True).start()

    def _hear(self):
        for line in self.subscriber.stdout:
            topic, _, payload = line.rstrip("\n").partition(" ")
            try:
                self.events.append((topic, json.loads(payload)))
            except ValueError:
                self.events.append((topic, {"unreadable": payload}))

    def heard(self, topic, **fields):
        return any(t == topic and all(e.get(k) == v for k, v in fields.items())
                   for t, e in list(self.events))

    def stop(self):
        for p in [self.subscriber, self.broker]:
            if p and p.poll() is None:
                p.kill()
                p.wait()


def get(path):
    try:
        with urllib.request.urlopen(BASE + path, timeout=WAIT) as reply:
            return reply.status, json.load(reply)
    except urllib.error.HTTPError as error:
        return error.code, json.load(error)


def valid(spec, body, name):
    schema = {"$ref": "#/components/schemas/" + name, "components": spec["components"]}
    jsonschema.validate(body, schema, cls=jsonschema.Draft202012Validator)


def check_api(spec):
    schemas = spec["components"]["schemas"]

    for path, status, name in [("/api/v1/modules", 200, "Fleet"),
                               ("/api/v1/modules/m1", 200, "Module"),
                               ("/api/v1/alarms", 200, "Alarms"),
                               ("/api/v1/session", 200, "Session"),
                               ("/api/v1/modules/nobody", 404, "Error"),
                               ("/api/v1/modules/m1/history", 200, "History"),
                               ("/api/v1/modules/m1/history?points=0", 400, "Error"),
                               ("/api/v1/nothing", 404, "Error")]:
        got, body = get(path)
        if got != status:
            fail("%s answered %d, not %d" % (path, got, status))
        valid(spec, body, name)
    # The description holds what it promises: a module without its node is refused.
    _, module = get("/api/v1/modules/m1")
    del module["node"]
    try:
        valid(spec, module, "Module")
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
        # A row drawn anew under a look is looked at again.
        WebDriverWait(driver, WAIT, poll_frequency=0.2,
                      ignored_exceptions=[StaleElementReferenceException]).until(lambda d: test(d))
    except Exception:
        shot(driver, "failed")
        fail(what)


def shot(driver, name):
    driver.save_screenshot(os.path.join(ARTEFACTS, name + ".png"))


def alarm_rows(driver):
    return driver.find_elements(By.CSS_SELECTOR, "#alarms #rows tr")


def alarm_row(driver, node):
    found = [tr for tr in alarm_rows(driver) if tr.get_attribute("data-node") == node]
    return found[0] if found else None


def visible(driver):
    return [tr.get_attribute("data-node") for tr in rows(driver) if tr.is_displayed()]


def all_values(driver, unit):
    return all(cell(driver, n, "ch0").endswith(unit) for n in NODES)


def log_in(driver, password):
    for field, text in [("user", USER), ("password", password)]:
        box = driver.find_element(By.ID, field)
        box.clear()
        box.send_keys(text)
    driver.find_element(By.ID, "submit").click()


def broker_heard(broker, change):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if broker.heard("zav/m5/event", type="alarm", kind="Sensor fault", change=change):
            return True
        time.sleep(0.2)
    return False


# In the page: every acknowledgement with a token not the session's is refused.
FORGED_ACK = """
const done = arguments[arguments.length - 1];
fetch('/api/v1/alarms/ack', { method: 'POST', headers: { 'X-CSRF-Token': 'forged' } })
  .then((reply) => done(reply.status), (e) => done(String(e)));
"""


# Pixels of the chart's canvases in one of its series' colours: lines and bands drawn,
# not only the grid.
SERIES_PIXELS = """
const colors = [[42, 93, 176], [32, 128, 64], [192, 80, 0]];
let count = 0;
for (const canvas of document.querySelectorAll('#chart canvas')) {
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] < 128) continue;
    if (colors.some((c) => Math.abs(data[i] - c[0]) < 40 && Math.abs(data[i + 1] - c[1]) < 40 &&
                           Math.abs(data[i + 2] - c[2]) < 40)) ++count;
  }
}
return count;
"""


def draws(driver):
    return int(driver.find_element(By.ID, "chart").get_attribute("data-draws") or 0)


def y_labels(driver):
    return [e.text for e in driver.find_elements(By.CSS_SELECTOR, ".dygraph-axis-label-y")]


def check_module_page(driver):
    """m1's page from its link on the fleet page: the chart of its generated history,
    redrawn in degrees Fahrenheit, and its CSV download; an unknown node's page says so."""
    driver.set_window_size(1500, 900)
    driver.find_element(By.CSS_SELECTOR, '#rows tr[data-node="m1"] td.node a').click()
    wait_for(driver, "m1's page", lambda d: d.current_url.endswith("/module/m1"))
    driver.find_element(By.ID, "unit-C").click()
    wait_for(driver, "m1's chart drawn", lambda d: draws(d) > 0 and y_labels(d))
    wait_for(driver, "m1's live values", lambda d: d.find_element(By.ID, "ch0").text.endswith("\u00b0C"))
    pixels = driver.execute_script(SERIES_PIXELS)
    if pixels < 500:
        fail("the chart shows %d pixels of its series" % pixels)
    shot(driver, "module")

    celsius = y_labels(driver)
    before = draws(driver)
    driver.find_element(By.ID, "unit-F").click()
    wait_for(driver, "the chart redrawn in degrees Fahrenheit",
             lambda d: draws(d) > before and "\u00b0F" in d.find_element(By.CSS_SELECTOR, ".dygraph-ylabel").text
             and y_labels(d) != celsius and d.find_element(By.ID, "ch0").text.endswith("\u00b0F"))
    shot(driver, "module-fahrenheit")
    driver.find_element(By.ID, "unit-C").click()

    # Dragged across the chart's middle: zoomed in, and the download is of what is shown.
    def span(d):
        query = urllib.parse.parse_qs(urllib.parse.urlparse(
            d.find_element(By.ID, "download").get_attribute("href")).query)
        return int(query["to"][0]) - int(query["from"][0])
    whole = span(driver)
    ActionChains(driver).move_to_element_with_offset(driver.find_element(By.ID, "chart"), -150, 0) \
        .click_and_hold().move_by_offset(300, 0).release().perform()
    wait_for(driver, "the chart zoomed in", lambda d: 0 < span(d) < whole / 2)

    # The download of the shown range: the day files' header and their lines.
    href = driver.find_element(By.ID, "download").get_attribute("href")
    with urllib.request.urlopen(href, timeout=WAIT) as reply:
        disposition = reply.headers.get("Content-Disposition", "")
        lines = reply.read().decode().splitlines()
    if not disposition.startswith("attachment"):
        fail("the CSV comes with %r" % disposition)
    if lines[0] != HEADER or len(lines) < 1000 or not all(
            line.split(",")[0].startswith("20") for line in lines[1:]):
        fail("the CSV holds %d lines, beginning %r" % (len(lines), lines[:2]))
    ActionChains(driver).double_click(driver.find_element(By.ID, "chart")).perform()
    wait_for(driver, "the chart zoomed out to its range", lambda d: span(d) == whole)

    driver.get(BASE + "/module/nobody")
    wait_for(driver, "the unknown node's message",
             lambda d: d.find_element(By.ID, "message").is_displayed() and
             "nobody" in d.find_element(By.ID, "message").text and
             not d.find_element(By.ID, "chart").is_displayed())
    shot(driver, "module-unknown")
    driver.set_window_size(1500, 500)


def send(sim, command):
    sim.stdin.write((command + "\n").encode())
    sim.stdin.flush()


def row_as_api(driver, module):
    """Where the row of `module` (as the API has it) reads otherwise, or None."""
    node = module["node"]
    wrong = []
    for i, c in enumerate(module["channels"]):
        shown = cell(driver, node, "ch%d" % i)
        if c["kind"] != "pt100" or c["celsius"] is None:
            continue
        number = re.fullmatch(r"(-?\d+\.\d) \u00b0C", shown)
        if not number or abs(float(number.group(1)) - c["celsius"]) > 0.051:
            wrong.append("ch%d %r for %r" % (i, shown, c["celsius"]))
    faults = sum(1 for c in module["channels"] if c.get("fault") is True)
    sensors = "ok" if faults == 0 else "%d fault%s" % (faults, "" if faults == 1 else "s")
    relay = {None: "\u2013", True: "on", False: "off"}
    a = module["alarms"]
    alarms = "none" if a["active"] == 0 and a["unacknowledged"] == 0 else \
        "%d active, %d unacknowledged" % (a["active"], a["unacknowledged"])
    for name, want in [("sensors", sensors), ("warning", relay[module["warning_relay"]]),
                       ("alarm", relay[module["alarm_relay"]]), ("alarms", alarms)]:
        if cell(driver, node, name) != want:
            wrong.append("%s %r, not %r" % (name, cell(driver, node, name), want))
    return ", ".join(wrong) or None


def rows_as_api(driver):
    _, fleet = get("/api/v1/modules")
    wrong = [(m["node"], row_as_api(driver, m)) for m in fleet["modules"]]
    return [w for w in wrong if w[1]]


def closed_by_peer(conn):
    """Whether the console has answered or closed the connection."""
    conn.setblocking(False)
    try:
        return conn.recv(1, socket.MSG_PEEK) is not None
    except BlockingIOError:
        return False
    except OSError:
        return True


def reading_times():
    _, fleet = get("/api/v1/modules")
    return {m["node"]: m["time"] for m in fleet["modules"]}


def main():
    os.makedirs(ARTEFACTS, exist_ok=True)
    spec = json.load(open(OPENAPI))
    folder = tempfile.mkdtemp(prefix="zav-web-browser-")
    config = os.path.join(folder, "zavd.conf")
    with open(config, "w") as f:
        for i, node in enumerate(NODES):
            f.write("[module.%s]\naddress = 127.0.44.%d\nalias = Hall %d\n" % (node, i + 1, i + 1))
        f.write("[history]\ndir = %s/history\n[web]\nlisten = %s\n" % (folder, CONSOLE))
        f.write("users_file = %s/users\n" % folder)
        f.write("[mqtt]\nhost = %s\nport = 1883\nbase = zav\n" % BROKER)
    # A user as an administrator makes one.
    hashed = subprocess.run(["mkpasswd", "-m", "yescrypt", PASSWORD], capture_output=True, text=True,
                            check=True).stdout.strip()
    with open(os.path.join(folder, "users"), "w") as f:
        f.write("%s:%s\n" % (USER, hashed))

    # Two days of m1's history as zavd keeps it, under its node's name.
    history = os.path.join(folder, "history")
    subprocess.run([BUILD + "/zav-history-gen", history, "2", "4.5", "1", "--compress"],
                   check=True, stdout=subprocess.DEVNULL)
    for name in os.listdir(history):
        os.rename(os.path.join(history, name), os.path.join(history, "m1_" + name))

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
    broker = None
    try:
        broker = Broker(folder)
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

        # A sensor fault set in m5's emulator: its row on the fleet page, a row on the
        # alarms page in the desktop's red, its transition, and its MQTT event.
        fleet_window = driver.current_window_handle
        sims[1].stdin.write(b"sensors 211\n")
        sims[1].stdin.flush()
        faulted = time.monotonic()
        wait_for(driver, "m5's sensor fault on the fleet page",
                 lambda d: cell(d, "m5", "sensors") == "1 fault" and
                 "fault" in d.find_element(By.CSS_SELECTOR, '#rows tr[data-node="m5"] td.ch0')
                 .get_attribute("class").split())
        print("sensor fault on the fleet page %.1f s after it was set" % (time.monotonic() - faulted),
              flush=True)
        wait_for(driver, "m5's badge red on the fleet page",
                 lambda d: "badge-red" in d.find_element(
                     By.CSS_SELECTOR, '#rows tr[data-node="m5"]').get_attribute("class").split())
        driver.switch_to.new_window("window")
        alarms_window = driver.current_window_handle
        driver.get(BASE + "/alarms")
        wait_for(driver, "m5's sensor fault on the alarms page",
                 lambda d: alarm_row(d, "m5") is not None and
                 alarm_row(d, "m5").get_attribute("class") == "tone-red" and
                 alarm_row(d, "m5").find_element(By.CSS_SELECTOR, "td.state").text ==
                 "Active, not acknowledged")
        if [tr.get_attribute("data-node") for tr in alarm_rows(driver)] != ["m5"]:
            fail("the alarms page lists %r" % [tr.text for tr in alarm_rows(driver)])
        wait_for(driver, "the raise among the recent transitions",
                 lambda d: any(tr.find_element(By.CSS_SELECTOR, "td.node").text == "m5" and
                               tr.find_element(By.CSS_SELECTOR, "td.change").text == "Raised"
                               for tr in d.find_elements(By.CSS_SELECTOR, "#recent tr")))
        _, answer = get("/api/v1/alarms")
        jsonschema.validate(answer, {"$ref": "#/components/schemas/Alarms", "components": spec["components"]},
                            cls=jsonschema.Draft202012Validator)
        if not broker_heard(broker, "raised"):
            fail("no MQTT event of the raise: %r" % broker.events)
        shot(driver, "alarms")

        # Acknowledging needs a login: a wrong password is refused, the right one leads
        # back to the alarms page.
        if alarm_row(driver, "m5").find_elements(By.CSS_SELECTOR, "button.ack")[0].is_displayed():
            fail("an Acknowledge button shows without a login")
        driver.find_element(By.ID, "login").click()
        wait_for(driver, "the login page", lambda d: d.find_elements(By.ID, "password"))
        shot(driver, "login")
        log_in(driver, "wrong-" + PASSWORD)
        wait_for(driver, "a wrong password refused",
                 lambda d: d.find_element(By.ID, "error").text == "wrong user or password")
        shot(driver, "login-refused")
        log_in(driver, PASSWORD)
        wait_for(driver, "back on the alarms page, logged in",
                 lambda d: d.current_url == BASE + "/alarms" and
                 d.find_element(By.ID, "user").text == "Logged in as " + USER and
                 alarm_row(d, "m5") is not None and
                 alarm_row(d, "m5").find_element(By.CSS_SELECTOR, "button.ack").is_displayed())
        if not driver.find_element(By.ID, "ack-all").is_displayed() or \
                driver.find_element(By.ID, "login").is_displayed():
            fail("logged in, the page still offers the login")
        shot(driver, "alarms-logged-in")
        cookie = driver.get_cookie("zav_session")
        if not cookie or not cookie["httpOnly"] or cookie.get("sameSite") != "Strict" or cookie["secure"]:
            fail("the session cookie is %r" % cookie)
        forged = driver.execute_async_script(FORGED_ACK)
        if forged != 403:
            fail("an acknowledgement with a forged CSRF token answered %r" % forged)

        # Acknowledged in this window: the fleet page in the other one, the alarms
        # engine's transition and the MQTT event follow.
        alarm_row(driver, "m5").find_element(By.CSS_SELECTOR, "button.ack").click()
        acknowledged = time.monotonic()
        driver.switch_to.window(fleet_window)
        wait_for(driver, "m5's badge and row acknowledged on the fleet page",
                 lambda d: "badge-red" not in d.find_element(
                     By.CSS_SELECTOR, '#rows tr[data-node="m5"]').get_attribute("class").split() and
                 cell(d, "m5", "alarms") == "1 active, 0 unacknowledged")
        print("acknowledgement on the other window's fleet page %.1f s after the click"
              % (time.monotonic() - acknowledged), flush=True)
        if not broker_heard(broker, "acknowledged"):
            fail("no MQTT event of the acknowledgement: %r" % broker.events)
        driver.switch_to.window(alarms_window)
        wait_for(driver, "the alarm acknowledged on the alarms page",
                 lambda d: alarm_row(d, "m5") is not None and
                 alarm_row(d, "m5").get_attribute("class") == "tone-light_red" and
                 alarm_row(d, "m5").find_element(By.CSS_SELECTOR, "td.state").text ==
                 "Active, acknowledged" and
                 not alarm_row(d, "m5").find_elements(By.CSS_SELECTOR, "button.ack") and
                 any(tr.find_element(By.CSS_SELECTOR, "td.change").text == "Acknowledged"
                     for tr in d.find_elements(By.CSS_SELECTOR, "#recent tr")))
        if driver.find_element(By.ID, "ack-all").is_enabled():
            fail("Acknowledge all is offered with nothing left to acknowledge")
        shot(driver, "alarms-acknowledged")
        driver.find_element(By.ID, "logout").click()
        wait_for(driver, "logged out", lambda d: d.find_element(By.ID, "login").is_displayed() and
                 not d.find_element(By.ID, "logout").is_displayed())
        _, session = get("/api/v1/session")
        if session.get("user") is not None:
            fail("a session without its cookie reads %r" % session)
        driver.switch_to.window(fleet_window)

        # Changes in a row, each in its own batch: the rows end as the API has them, and
        # the stream's messages meanwhile are as described.
        driver.execute_script("window.heard = []; const s = new WebSocket('ws://' + location.host"
                              " + '/api/v1/live'); s.onmessage = (e) => heard.push(e.data);")
        for command in ["value1 100", "sensors 121", "value2 250", "relay1 on", "value3 140",
                        "sensors 111", "value1 120"]:
            send(sims[0], command)
            time.sleep(1.2)
        try:
            WebDriverWait(driver, WAIT, poll_frequency=0.5).until(lambda d: not rows_as_api(d))
        except Exception:
            shot(driver, "failed")
            fail("rows unlike the API after changes in a row: %r" % rows_as_api(driver))
        for command in ["relay1 auto", "value1 drift", "value2 drift", "value3 drift"]:
            send(sims[0], command)
        heard = [json.loads(m) for m in driver.execute_script("return window.heard;")]
        if len(heard) < 3 or heard[0]["type"] != "full" or \
                not any(c.get("channels") for m in heard[1:] for c in m["changed"]):
            fail("the stream sent %r" % heard[:3])
        for message in heard:
            valid(spec, message, "LiveFull" if message["type"] == "full" else "LiveChanges")

        # 200 idle connections from the browser's own address, more than a peer may hold:
        # the page loads whole all the same, and every module is polled on meanwhile.
        # The page is left first: its own stream does not keep a place for the next one.
        driver.get("about:blank")
        before = reading_times()
        driver.get_log("browser")
        host, port = CONSOLE.split(":")
        idle = [socket.create_connection((host, int(port)), timeout=WAIT,
                                         source_address=("127.0.0.1", 0)) for _ in range(200)]
        try:
            wait_for(driver, "the console through with the idle connections",
                     lambda d: sum(closed_by_peer(c) for c in idle) >= 200 - 64)
            driver.get(BASE + "/")
            wait_for(driver, "the page loaded beside 200 idle connections",
                     lambda d: len(rows(d)) == len(NODES) and all_values(d, "\u00b0C"))
            wait_for(driver, "every module polled on beside the idle connections",
                     lambda d: all(t and (before[n] is None or t > before[n])
                                  for n, t in reading_times().items()))
            # Nothing refused on the way, the live stream included.
            errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
            if errors:
                fail("the page beside 200 idle connections logged %r" % errors)
        finally:
            for conn in idle:
                conn.close()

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
        check_module_page(driver)
        # The pages ran their own script only: no error in the browser's console (the
        # unknown node's 404 is the one asked for).
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"
                  and "/api/v1/live" not in e["message"] and "/api/v1/modules/nobody" not in e["message"]
                  # the wrong password above, refused as it should be
                  and not ("/api/v1/login" in e["message"] and "401" in e["message"])
                  # the forged token above, refused as it should be
                  and not ("/api/v1/alarms/ack" in e["message"] and "403" in e["message"])]
        if errors:
            fail("the page logged errors: %r" % errors)
        print("PASS: fleet page, unit switch, filter, sort, lost module, lost and regained zavd, "
              "module page with its chart and CSV",
              flush=True)
    finally:
        if driver:
            driver.quit()
        zavd.stop()
        if broker:
            broker.stop()
        for sim in sims:
            if sim.poll() is None:
                sim.kill()
                sim.wait()


if __name__ == "__main__":
    main()
