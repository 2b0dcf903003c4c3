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
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'phones_browser'))
from show_driver import Driver, end_run, fail, start_browser  # noqa: E402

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


def one_load(browser, url):
    browser.get('about:blank')
    browser.get(url)
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        shown = browser.execute_script('return window.__firstShow;')
        if shown:
            return shown
        time.sleep(0.01)
    fail(f'the page did not show the question within {WAIT_S} s')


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
        driver = Driver(args.driver, os.path.join(work, 'home'), quiet=True)
        driver(f'load {pack}')
        driver('next')
        browser = start_browser(os.path.join(work, 'chromium'), console_log=False)
        browser.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': MARK_FIRST_SHOW})
        one_load(browser, driver.join_url)  # the browser's own first start stays out
        runs = [('1x', 1)] + ([(f'{args.slow}x', args.slow)] if args.slow > 1 else [])
        for label, rate in runs:
            browser.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': rate})
            line(label, args.loads, [one_load(browser, driver.join_url) for _ in range(args.loads)])
    finally:
        end_run(browser, driver, work)


if __name__ == '__main__':
    main()
