#!/usr/bin/python3
"""How soon the phone page shows the show, in headless Chromium on loopback.

Starts phone_show_driver (the whole application with its guest server on
127.0.0.1), arms a pack and takes a question, then opens the join address
again and again in one Chromium at a phone's size (390x844), each time from
about:blank. A script the browser runs before the page's own marks the first
animation frame after the question's text appears (a mutation observer, then
requestAnimationFrame): that frame is the first render of the show, timed
from the start of the navigation (performance.now()). The page is served
no-store, so every load fetches it whole.

  bench/phone_page_bench.py build/bin/phone_show_driver [--loads=20] [--slow=4]

Prints, for the plain machine and again with Chromium's CPU slowed --slow
times (a cheap phone; 0 leaves that run out):
  page cpu=1x loads=N first_render_ms p50=... max=...
The goal is a first render within 300 ms. The browser and the driver stop
when the loads are done, and everything is on 127.0.0.1.
"""
import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
PHONE = (390, 844)
WAIT_S = 20

# Runs in every new document before the page's own script.
MARK_FIRST_SHOW = """
window.__firstShow = 0;
new MutationObserver((changes, watch) => {
  const question = document.getElementById('question');
  if (!question || !question.textContent) return;
  watch.disconnect();
  requestAnimationFrame(() => { window.__firstShow = performance.now(); });
}).observe(document, { subtree: true, childList: true, characterData: true });
"""



class Driver:
    def __init__(self, program, home):
        env = dict(os.environ, QT_QPA_PLATFORM='offscreen', SDL_AUDIODRIVER='dummy', HOME=home)
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env, text=True, encoding='utf-8', bufsize=1)
        line = self.read_line()
        if not line.startswith('Phones join at '):
            sys.exit(f'driver said {line!r}')
        self.join_url = line[len('Phones join at '):]
        if not self.join_url.startswith('http://127.0.0.1:'):
            sys.exit(f'join address {self.join_url} is not on loopback')

    def read_line(self):
        ready, _, _ = select.select([self.process.stdout], [], [], 60)
        if not ready:
            sys.exit('the driver did not answer within 60 s')
        line = self.process.stdout.readline()
        if not line:
            sys.exit(f'the driver ended with status {self.process.wait()}')
        return line.rstrip('\n')

    def __call__(self, command):
        self.process.stdin.write(command + '\n')
        self.process.stdin.flush()
        line = self.read_line()
        if not line.startswith('ok'):
            sys.exit(f'{command}: driver said {line!r}')

    def close(self):
        if self.process.poll() is None:
            try:
                self('quit')
                self.process.wait(30)
            except Exception:
                self.process.kill()
                self.process.wait()


def start_browser(user_data):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--disable-default-apps', '--disable-extensions', '--user-data-dir=' + user_data,
                 f'--window-size={PHONE[0]},{PHONE[1]}'):
        options.add_argument(flag)
    browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    browser.set_window_size(*PHONE)
    browser.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': MARK_FIRST_SHOW})
    return browser


def one_load(browser, url):
    browser.get('about:blank')
    browser.get(url)
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        shown = browser.execute_script('return window.__firstShow;')
        if shown:
            return shown
        time.sleep(0.01)
    sys.exit(f'the page did not show the question within {WAIT_S} s')


def line(label, loads, times):
    times = sorted(times)
    print(f'page cpu={label} loads={loads} first_render_ms p50={statistics.median(times):.1f} max={times[-1]:.1f}',
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('driver')
    parser.add_argument('--loads', type=int, default=20)
    parser.add_argument('--slow', type=int, default=4)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix='phone_page_bench_')
    driver = None
    browser = None
    try:
        pack = os.path.join(work, 'Bench Night.csv')
        with open(pack, 'w', encoding='utf-8') as out:
            out.write('Question,Answer,Clue 1,Clue 2\n')
            for n in range(1, 31):
                out.write(f'Which number comes after {n - 1}?,{n},It is {n},Not {n + 1}\n')
        os.makedirs(os.path.join(work, 'home'))
        driver = Driver(args.driver, os.path.join(work, 'home'))
        driver(f'load {pack}')
        driver('next')
        browser = start_browser(os.path.join(work, 'chromium'))
        one_load(browser, driver.join_url)  # the browser's own first start stays out
        runs = [('1x', 1)] + ([(f'{args.slow}x', args.slow)] if args.slow > 1 else [])
        for label, rate in runs:
            browser.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': rate})
            line(label, args.loads, [one_load(browser, driver.join_url) for _ in range(args.loads)])
    finally:
        if browser:
            browser.quit()
        if driver:
            driver.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
