#!/usr/bin/python3
"""The host's part of tests/windows/e2e_test.sh: real clicks and key presses
(xdotool, through the X server's test extension) on trivora.exe under Wine.

The console's buttons are found on a screenshot by their own colours, in the
console's window: no coordinates are written down here. Every wait is for a
condition, with a deadline.
"""
import argparse
import csv
import json
import os
import re
import subprocess
import sys
import time

import openpyxl
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'phones_browser'))
from show_driver import start_browser  # noqa: E402

WAIT_S = 30
# The console's colours (src/ui/palette.h).
PURPLE = (0x93, 0x33, 0xEA)
PINK = (0xEC, 0x48, 0x99)
CYAN = (0x06, 0xB6, 0xD4)
PHASES = ['QUESTION', 'CLUE1', 'CLUE2', 'REVEAL']


def fail(message):
    raise AssertionError(message)


def say(message):
    print(f'e2e_host: {message}', flush=True)


def wait_for(what, probe, timeout=WAIT_S, every=0.1):
    """Calls probe until it answers something true; that answer."""
    deadline = time.monotonic() + timeout
    while True:
        answer = probe()
        if answer:
            return answer
        if time.monotonic() > deadline:
            fail(f'no {what} within {timeout} s')
        time.sleep(every)


def xdotool(*args):
    return subprocess.run(['xdotool', *args], capture_output=True, text=True, timeout=20).stdout


def windows_named(title):
    """The visible windows whose title is exactly title."""
    ids = xdotool('search', '--onlyvisible', '--name', f'^{re.escape(title)}$').split()
    return [int(i) for i in ids]


def all_windows():
    return {int(i) for i in xdotool('search', '--onlyvisible', '--class', 'trivora').split()}


def geometry(window):
    out = xdotool('getwindowgeometry', '--shell', str(window))
    values = dict(line.split('=', 1) for line in out.split())
    return int(values['X']), int(values['Y']), int(values['WIDTH']), int(values['HEIGHT'])


def click(x, y):
    xdotool('mousemove', '--sync', str(x), str(y), 'click', '1')


def key(*keys):
    xdotool('key', '--delay', '50', *keys)


def type_text(text):
    xdotool('type', '--delay', '30', text)


def screen_image(path):
    subprocess.run(['import', '-window', 'root', path], check=True, timeout=30)
    return Image.open(path).convert('RGB')


def boxes_of(image, colour, area, step=3):
    """The bounding boxes (x0, y0, x1, y1) of the patches of exactly colour
    within area (x0, y0, x1, y1), sampled every step pixels."""
    x0, y0, x1, y1 = area
    pixels = image.load()
    seen = set()
    boxes = []
    for y in range(y0, y1, step):
        for x in range(x0, x1, step):
            if (x, y) in seen or pixels[x, y] != colour:
                continue
            stack, box, count = [(x, y)], [x, y, x, y], 0
            seen.add((x, y))
            while stack:
                px, py = stack.pop()
                count += 1
                box = [min(box[0], px), min(box[1], py), max(box[2], px), max(box[3], py)]
                for nx, ny in ((px + step, py), (px - step, py), (px, py + step), (px, py - step)):
                    if x0 <= nx < x1 and y0 <= ny < y1 and (nx, ny) not in seen and pixels[nx, ny] == colour:
                        seen.add((nx, ny))
                        stack.append((nx, ny))
            if count >= 40:  # a button, not a letter's edge
                boxes.append(tuple(box))
    return boxes


def centre(box):
    return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2


def width(box):
    return box[2] - box[0]


class Host:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.shots = args.screenshots
        self.console = None
        self.data = os.path.join(args.desktop, 'Trivora', 'Trivora_Data')

    def running(self):
        try:
            with open(f'/proc/{self.args.pid}/stat') as stat:
                return stat.read().rsplit(')', 1)[1].split()[0] not in ('Z', 'X')
        except FileNotFoundError:
            return False

    def check_running(self):
        if not self.running():
            fail('trivora.exe ended')

    def shot(self, name, keep=True):
        """A screenshot of the whole display; kept when --screenshots."""
        keep = keep and self.shots
        path = os.path.join(self.shots if keep else self.work, f'{name}.png')
        image = screen_image(path)
        if keep:
            say(f'screenshot {path}')
        return image

    def left_column(self):
        x, y, w, h = geometry(self.console)
        return (max(x, 0), max(y, 0), min(x + w * 3 // 10, 1920), min(y + h, 1080))

    def console_button(self, name, colour, pick):
        """Finds a button of the console's left column on a fresh screenshot."""
        image = self.shot(f'find_{name}', keep=False)
        boxes = boxes_of(image, colour, self.left_column())
        if not boxes:
            fail(f'no {name} button on the console')
        return centre(pick(boxes))

    def focus_console(self):
        # The console's header: a click there gives the console the keyboard.
        x, y, w, _ = geometry(self.console)
        click(x + w // 2, y + 30)

    def start(self):
        def joined():
            self.check_running()
            with open(self.args.output, encoding='utf-8') as out:
                found = re.search(r'Phones join at (\S+)', out.read())
            return found and found.group(1)

        t0 = time.monotonic()
        self.join_url = wait_for('join address', joined, timeout=60)
        if not self.join_url.startswith(f'http://127.0.0.1:{self.args.port}/'):
            fail(f'join address {self.join_url} is not on loopback')
        self.console = wait_for('console window', lambda: windows_named('Trivora Bingo'))[0]
        say(f'console up {time.monotonic() - t0:.1f} s after start, phones at {self.join_url}')
        self.shot('console_start')

    # Packs ----------------------------------------------------------------

    def library(self):
        try:
            with open(os.path.join(self.data, 'quiz_library.json'), encoding='utf-8') as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return {}

    def import_pack(self, path, expected):
        name = os.path.basename(path)
        before = all_windows()
        load = self.console_button('load_pack', PURPLE, lambda boxes: min(boxes, key=lambda b: b[1]))
        click(*load)
        # The file dialog (Wine's own, untitled) takes the keyboard in its
        # file name box.
        dialog = wait_for('file dialog', lambda: [w for w in all_windows() - before if geometry(w)[2] > 300])
        # xdotool types a letter the keyboard map lacks (ë) by remapping a
        # key on the fly, which Wine does not always follow: the names typed
        # are ASCII (the profile's path is not).
        type_text('Z:' + path.replace('/', '\\'))
        key('Return')
        wait_for('the file dialog to close', lambda: not set(dialog) & all_windows())
        pack = wait_for(f'{name} in the library', lambda: self.library().get(name))
        got = [(q['q'], q['a'], q['c1'], q['c2']) for q in pack]
        if got != expected:
            fail(f'{name} was imported as {got[:3]}..., not {expected[:3]}...')
        say(f'imported {name}: {len(got)} questions')

    # Cards ----------------------------------------------------------------

    def print_cards(self, pack_name, pack, count):
        pick_widest = lambda boxes: max(boxes, key=width)
        print_button = self.console_button('print', PINK, pick_widest)
        click(*print_button)
        dialog = wait_for('card count dialog', lambda: windows_named('Production'))[0]
        x, y, w, h = geometry(dialog)
        type_text(str(count))
        key('Return')
        sheet = os.path.join(self.args.desktop, 'PRINTED_CARDS', f'Trivora_{os.path.splitext(pack_name)[0]}.pdf')
        # No PDF viewer in the prefix: the program says where the sheet is.
        told = wait_for('word that the cards are printed', lambda: windows_named('Cards Printed'))[0]
        self.shot('cards_printed')
        if not os.path.isfile(sheet):
            fail(f'no card sheet at {sheet}: {os.listdir(os.path.dirname(sheet))}')
        xdotool('windowfocus', '--sync', str(told))
        key('Return')
        wait_for('the message to close', lambda: not windows_named('Cards Printed'))
        text = subprocess.run(['pdftotext', '-layout', sheet, '-'], capture_output=True, text=True, check=True,
                              timeout=30).stdout
        pages = [p for p in text.split('\f') if p.strip()]
        if len(pages) != count:
            fail(f'{len(pages)} pages for {count} cards')
        answers = {a.upper() for _, a, _, _ in pack}
        for number, page in enumerate(pages, start=1):
            if f'Card #{number} | Pack: {pack_name}' not in page:
                fail(f'page {number} is not card {number} of {pack_name}: {page[:200]!r}')
            squares = page.split('\n', 2)[2].split()
            if len(squares) != 25 or len(set(squares)) != 25 or not set(squares) <= answers:
                fail(f'card {number} squares are not 25 answers of the pack: {squares}')
        say(f'printed {count} cards: {sheet}')

    # The show -------------------------------------------------------------

    def open_tv(self):
        tv_button = self.console_button(
            'open_tv', CYAN, lambda boxes: max((b for b in boxes if width(b) > 200), key=lambda b: b[1]))
        click(*tv_button)
        self.tv = wait_for('TV window', lambda: windows_named('GUEST VIEW BROADCAST'))[0]
        say(f'TV window at {geometry(self.tv)}')

    def play_one_question(self, browser, pack):
        read = """const t = (id) => document.getElementById(id);
            const shown = (id) => { const e = t(id); return !!e && e.getClientRects().length > 0; };
            return {state: t('state').dataset.state || '', question: t('question').textContent,
                    clue1: shown('clue1-line') ? t('clue1').textContent : null,
                    clue2: shown('clue2-line') ? t('clue2').textContent : null,
                    answer: shown('answer') ? t('answer').textContent : null};"""
        browser.get(self.join_url)
        wait_for('phone page', lambda: browser.execute_script(read)['state'] != '')
        by_question = {q: (q, a, c1, c2) for q, a, c1, c2 in pack}
        seen = []

        def phase(expected):
            """Waits until the phone shows expected (or a later phase of the
            same question) and notes each phase seen."""
            def probe():
                self.check_running()
                page = browser.execute_script(read)
                if page['state'] in PHASES and (not seen or seen[-1][0] != page['state']):
                    seen.append((page['state'], page))
                return page['state'] in PHASES[PHASES.index(expected):] and page
            # The timed cycle moves on by itself: 40 s for the whole question.
            return wait_for(f'{expected} on the phone', probe, timeout=60, every=0.05)

        self.focus_console()
        key('space')
        page = phase('QUESTION')
        question = by_question.get(page['question'])
        if not question:
            fail(f'the phone asks {page["question"]!r}, no question of the pack')
        self.shot('question')
        # From here the show's own clock plays the question, as it does for a
        # host who lets it run: a step key pressed as the clock steps too
        # would take the show two steps on.
        for step in PHASES[1:]:
            current = browser.execute_script(read)['state']
            if current not in PHASES or PHASES.index(current) < PHASES.index(seen[-1][0]):
                fail(f'the phone went from {seen[-1][0]} to {current!r}')
            phase(step)
        self.shot('reveal')
        q, a, c1, c2 = question
        states = [s for s, _ in seen]
        if states != PHASES:
            fail(f'the phone saw the phases {states}, not {PHASES}')
        shown = {s: p for s, p in seen}
        if shown['CLUE1']['clue1'] != c1 or shown['CLUE2']['clue2'] != c2 or shown['REVEAL']['answer'] != a.upper():
            fail(f'the phone showed {seen} for {question}')
        say(f'the phone followed {q!r}: {" -> ".join(states)}, answer {shown["REVEAL"]["answer"]}')

    def follow_on_a_tv(self, browser):
        """A TV mirror in a browser window of its own gets frames of its size
        from the Windows build (its painting thread then runs until the end)."""
        browser.switch_to.new_window('window')
        browser.set_window_size(1280, 720)
        browser.get(self.join_url.replace('/j/', '/tv/'))
        framed = """const i = document.getElementById('frame');
            const w = Math.max(320, Math.min(1920, innerWidth)), h = Math.max(180, Math.min(1080, innerHeight));
            return i.complete && i.naturalWidth === w && i.naturalHeight === h
                && document.getElementById('status').textContent === '' && [w, h];"""
        size = wait_for('a TV mirror frame of its size', lambda: browser.execute_script(framed))
        browser.save_screenshot(os.path.join(self.args.screenshots or self.args.work, 'tv_mirror.png'))
        say(f'a TV mirror got frames of {size[0]}x{size[1]}')

    def close(self):
        """The window's close button, as the host ends the evening: Wine
        turns Alt+F4 into the window's close. A show is running, so the
        program asks first."""
        self.focus_console()
        key('alt+F4')
        asked = wait_for('question before quitting', lambda: windows_named('Quit'))[0]
        self.shot('quit_question')
        xdotool('windowfocus', '--sync', str(asked))
        key('Return')  # Yes is the default
        t0 = time.monotonic()
        try:
            wait_for('end of trivora.exe', lambda: not self.running(), timeout=30)
        except AssertionError:
            hang = subprocess.run(['tail', '-n', '25', self.args.trace], capture_output=True, text=True).stdout
            fail(f'trivora.exe did not end within 30 s of its window closing; the last module trace:\n{hang}')
        say(f'trivora.exe ended {time.monotonic() - t0:.1f} s after the close was confirmed')


def csv_pack(path):
    rows = [
        ('Tallest animal?', 'Giraffe', 'Long neck', 'Savanna'),
        ('Fastest land animal?', 'Cheetah', 'Spotted cat', 'Up to 110 km/h'),
        ('Author of "Faust"?', 'Goethe', 'Weimar', 'Johann Wolfgang'),
        ('Largest ocean?', 'Pacific', 'Calm by name', 'Biggest of five'),
        ('Café drink with milk foam?', 'Cappuccino', 'Italian', 'Espresso, milk, foam'),
    ]
    with open(path, 'w', newline='', encoding='utf-8') as f:
        writer = csv.writer(f)
        writer.writerow(['Question', 'Answer', 'Hint 1', 'Hint 2'])
        writer.writerows(rows)
    return rows


def xlsx_pack(path):
    sheet = openpyxl.load_workbook(path, read_only=True).active
    return [tuple('' if v is None else str(v) for v in row[:4]) for row in sheet.iter_rows(min_row=2, values_only=True)]


def main():
    parser = argparse.ArgumentParser()
    for option in ('--pid', '--port'):
        parser.add_argument(option, type=int, required=True)
    for option in ('--output', '--trace', '--desktop', '--work', '--repo'):
        parser.add_argument(option, required=True)
    parser.add_argument('--screenshots')
    args = parser.parse_args()
    packs = os.path.join(args.work, 'packs')
    os.makedirs(packs)
    csv_path = os.path.join(packs, 'Zoe pack.csv')
    csv_rows = csv_pack(csv_path)
    xlsx_path = os.path.join(packs, 'Quiz Night.xlsx')
    with open(os.path.join(args.repo, 'tests', 'fixtures', 'e2e', 'Quiz Night.xlsx'), 'rb') as src:
        with open(xlsx_path, 'wb') as dst:
            dst.write(src.read())
    xlsx_rows = xlsx_pack(xlsx_path)

    host = Host(args)
    try:
        play(host, args, csv_path, csv_rows, xlsx_path, xlsx_rows)
    except AssertionError:
        host.shot('failure')
        raise


def play(host, args, csv_path, csv_rows, xlsx_path, xlsx_rows):
    host.start()
    host.import_pack(csv_path, csv_rows)
    host.import_pack(xlsx_path, xlsx_rows)
    host.shot('console_packs')
    host.print_cards('Quiz Night.xlsx', xlsx_rows, 3)
    host.open_tv()
    browser = start_browser(os.path.join(args.work, 'chromium'), console_log=False)
    try:
        host.play_one_question(browser, xlsx_rows)
        browser.save_screenshot(os.path.join(args.screenshots or args.work, 'phone_reveal.png'))
        host.follow_on_a_tv(browser)
    finally:
        browser.quit()
    host.close()


if __name__ == '__main__':
    main()
