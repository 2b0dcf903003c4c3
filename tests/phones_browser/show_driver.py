"""The show and the browser of the phone page's browser test and benchmark.

Driver runs phone_show_driver (the whole application with its guest server on
127.0.0.1) and steps it through its standard input; start_browser opens
headless Chromium at a phone's size. Both stop with the run that made them.
"""
import os
import select
import shutil
import subprocess

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
PHONE = (390, 844)


def fail(message):
    raise AssertionError(message)


class Driver:
    """The show, stepped through the driver program's standard input."""

    def __init__(self, program, home, quiet=False):
        env = dict(os.environ, QT_QPA_PLATFORM='offscreen', SDL_AUDIODRIVER='dummy', HOME=home)
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL if quiet else None, env=env, text=True,
                                        encoding='utf-8', bufsize=1)
        line = self.read_line()
        if not line.startswith('Phones join at '):
            fail(f'driver said {line!r}')
        self.join_url = line[len('Phones join at '):]
        if not self.join_url.startswith('http://127.0.0.1:'):
            fail(f'join address {self.join_url} is not on loopback')

    def read_line(self):
        ready, _, _ = select.select([self.process.stdout], [], [], 60)
        if not ready:
            fail('the driver did not answer within 60 s')
        line = self.process.stdout.readline()
        if not line:
            fail(f'the driver ended with status {self.process.wait()}')
        return line.rstrip('\n')

    def __call__(self, command):
        self.process.stdin.write(command + '\n')
        self.process.stdin.flush()
        line = self.read_line()
        if line != 'ok' and not line.startswith('ok '):
            fail(f'{command}: driver said {line!r}')
        return line[3:]

    def close(self):
        if self.process.poll() is None:
            try:
                self('quit')
                self.process.wait(30)
            except Exception:
                self.process.kill()
                self.process.wait()


def start_browser(user_data, console_log=True):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--disable-default-apps', '--disable-extensions', '--user-data-dir=' + user_data,
                 f'--window-size={PHONE[0]},{PHONE[1]}'):
        options.add_argument(flag)
    if console_log:
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    browser.set_window_size(*PHONE)
    return browser


def end_run(browser, driver, work):
    """Closes what a run opened, whichever of them it got to."""
    if browser:
        browser.quit()
    if driver:
        driver.close()
    shutil.rmtree(work, ignore_errors=True)
