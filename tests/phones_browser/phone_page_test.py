#!/usr/bin/python3
"""The phone page and the TV mirror in a real browser.

Starts phone_show_driver (the whole application with its guest server on
127.0.0.1), opens the join address in headless Chromium at a phone's size and
steps a show through the driver: each step waits until the page shows exactly
the texts of the pack, as text (the pack is full of markup), and the browser's
console stays free of errors. The phone holds cards meanwhile: it asks for a
digital card, follows a printed one (and is told off for numbers that are no
card), sees exactly the program's squares with marks for the answers revealed
so far (never one before the reveal), claims BINGO, and shows the verdict of
the host's check; a reload brings the same cards back. Then the server is
stopped, the show moves on and the server comes back: the page must find the
new state by itself. Last, the TV mirror must show frames of exactly its
window's size.

  phone_page_test.py DRIVER [--screenshots DIR]

With --screenshots it saves a PNG of the page at each step (and of the TV
mirror), for looking at.
"""
import argparse
import csv
import json
import os
import re
import shutil
import tempfile

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from show_driver import PHONE, Driver, end_run, fail, start_browser

WAIT_S = 20

MARKUP = '<img src=x onerror=alert(1)>'
PACK_FILE = 'Pub <b>Night & ' + MARKUP + '.csv'  # the pack is named after its file (no / possible)
# Windows allows none of < > " | in a file name: the Windows driver's pack is
# named with the rest of what a page must not take for markup.
WINDOWS_PACK_FILE = "Pub &lt;b&gt;Night & 'x' onerror=alert(1) &amp;.csv"
QUESTIONS = [
    # question, answer, clue 1, clue 2
    ('Which tag makes <b>bold</b> text?', '<b>', MARKUP, '<script>alert(2)</script> & &amp;'),
    ('Is Donaudampfschifffahrtsgesellschaftskapitänskajütentür one word?', 'Straße', 'It is German', ''),
] + [(f'Filler question {n}?', f'Answer {n}', f'Hint {n}a', f'Hint {n}b') for n in range(3, 31)]
# A long answer, which a card square must wrap on the narrowest phone.
LONG_ANSWER = 'Rindfleischetikettierungsüberwachungsaufgabenübertragungsgesetz'
QUESTIONS[3] = ('Filler question 4?', LONG_ANSWER, 'Hint 4a', 'Hint 4b')
NARROW = (320, 640)

NEW_CODE = 'The code has changed: scan the code on the TV again'
LOST = 'Scan the QR code on the TV again to join.'
# The guest's name as typed (markup, spaces before, more than 24
# characters), and as the page and the host keep it: the box takes 24.
TYPED_NAME = '  <b>Quiz</b> & Co of the Long Table Bar'
GUEST_NAME = TYPED_NAME[:24].strip()


def confirmed(card):
    return f'Card {card}: BINGO! Confirmed'


def not_yet(card):
    return f'Card {card}: not yet'

# Card numbers the server must refuse with a word to the guest.
BAD_NUMBERS = ('07', 'abc')
NOT_A_NUMBER = 'Type the number printed on your card, like 12'
# The five rows, the five columns and the two diagonals of a card.
LINES = ([[5 * r + c for c in range(5)] for r in range(5)] + [[5 * r + c for r in range(5)] for c in range(5)]
         + [[6 * i for i in range(5)], [4 * (i + 1) for i in range(5)]])
TV_NEW_CODE = 'The code has changed: open the new TV address'

# What the browser logs by itself for each retry while the server is down.
REFUSED = re.compile(r"WebSocket connection to 'ws://127\.0\.0\.1:\d+/ws/[^']*' failed")


def shown_answer(text):
    return text.upper()


def normalised(text):
    return text.upper().strip()


class Console:
    """The browser's console log, read after every step."""

    def __init__(self, browser):
        self.browser = browser
        self.server_down = False

    def check(self, step):
        for entry in self.browser.get_log('browser'):
            if entry['level'] != 'SEVERE':
                continue
            if self.server_down and REFUSED.search(entry['message']):
                continue
            fail(f'console error at {step}: {entry["message"]}')


# The page, read in one script so that a wait sees one consistent moment.
READ_PAGE = """
const t = (id) => document.getElementById(id);
const shown = (id) => { const e = t(id); return !!e && e.getClientRects().length > 0; };
// A square's text as the server sent it: the page may add soft hyphens.
const text = (s) => s.textContent.replace(/\u00ad/g, '');
return {
  status: t('status').textContent, pack: t('pack').textContent, mode: t('mode').textContent,
  state: t('state').dataset.state || '',
  views: ['idle', 'scene', 'gap', 'intermission', 'verify'].filter(shown),
  number: t('number').textContent, question: t('question').textContent,
  clue1: shown('clue1-line') ? t('clue1').textContent : null,
  clue2: shown('clue2-line') ? t('clue2').textContent : null,
  answer: shown('answer') ? t('answer').textContent : null,
  countdown: shown('clock') ? t('countdown').textContent : null,
  gap: t('gap-count').textContent, gap_label: t('gap-label').textContent, pause: t('break-clock').textContent,
  card_number: t('card-number').textContent,
  squares: [...document.querySelectorAll('#card .sq')].map((s) => [text(s), s.classList.contains('hit')]),
  my: [...document.querySelectorAll('#cards .my-card')].map((c) => ({
    card: c.dataset.card, kind: c.dataset.kind, head: c.querySelector('h3').textContent,
    squares: [...c.querySelectorAll('.sq')].map((s) => [text(s), s.classList.contains('hit')]),
    bingo: [c.querySelector('.bingo').textContent, !c.querySelector('.bingo').disabled],
    unfollow: !!c.querySelector('.unfollow') })),
  my_cards: shown('my-cards'), ask: shown('ask-card'),
  winner: shown('winner') ? [t('winner-card').textContent, t('winner-name').textContent,
    t('winner-pattern').textContent] : null,
  called: shown('called') ? [...t('called-list').children].map((li) => li.textContent) : [],
  compact: document.body.classList.contains('compact'),
  say: t('say').textContent, buzz: window.buzz || 0,
  called_count: shown('called') ? t('called-count').textContent : '',
  note: t('cards-note').textContent, verdict: t('verdict').textContent, verdict_ok: t('verdict').classList.contains('ok'),
  name: t('guest-name').value, token: localStorage.getItem('trivora.guest'), follows: (JSON.parse(localStorage.getItem('trivora.cards') || 'null') || {}).cards,
  markup: document.querySelectorAll('#state *:not(section):not(p):not(span):not(div):not(h2), header *:not(p):not(h1), '
    + '#my-cards *:not(h2):not(h3):not(form):not(label):not(input):not(button):not(p):not(span):not(div):not(article), '
    + '#called-list *:not(li), #winner *:not(p)').length,
  overflow: document.documentElement.scrollWidth > innerWidth, width: innerWidth,
  squares_fit: [...document.querySelectorAll('.my-card .sq')].every(
    (s) => s.scrollWidth <= s.clientWidth + 1 && s.scrollHeight <= s.clientHeight + 1),
};
"""


# The squares' text against their words on the rendered page: a word breaks
# only where it is too long even at 11 px (the page put soft hyphens in it),
# no text is smaller than 11 px and none runs out of its square. And where
# the strip and the first card are on the screen, at the top of the page.
READ_LAYOUT = """
scrollTo(0, 0);
const faults = [];
for (const sq of document.querySelectorAll('.sq')) {
  if (!sq.getClientRects().length) continue;
  const px = parseFloat(getComputedStyle(sq).fontSize);
  const where = (sq.closest('[data-card]') || {dataset: {card: 'verify'}}).dataset.card;
  if (px < 10.99) faults.push(`${where}: ${sq.textContent} at ${px}px`);
  if (sq.scrollWidth > sq.clientWidth + 1) faults.push(`${where}: ${sq.textContent} runs out sideways`);
  if (sq.scrollHeight > sq.clientHeight + 1) faults.push(`${where}: ${sq.textContent} runs out below`);
  const node = sq.firstChild;
  if (!node) continue;
  let at = 0;
  for (const word of node.textContent.split(' ')) {
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + word.length);
    const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
    if (lines.size > 1 && (!word.includes('\\u00ad') || px > 11.01))
      faults.push(`${where}: ${word.replace(/\\u00ad/g, '')} broken at ${px}px`);
    at += word.length + 1;
  }
}
// Nothing reaches past the screen's edges (what is only read out aside).
for (const e of document.body.querySelectorAll('*')) {
  const r = e.getBoundingClientRect();
  if (r.width && !e.closest('.vh') && (r.left < -1 || r.right > innerWidth + 1))
    faults.push(`${e.id || e.className || e.tagName} reaches past the screen`);
}
const box = (e) => e && e.getBoundingClientRect();
const card = box(document.querySelector('#cards .my-card'));
const strip = box(document.getElementById('scene'));
return {faults, height: innerHeight, strip_top: strip && strip.top, card_top: card && card.top,
        card_bottom: card && card.bottom};
"""


VIBRATES = """Object.defineProperty(navigator, 'vibrate', {configurable: true,
  value: () => { window.buzz = (window.buzz || 0) + 1; return true; }});"""
# The contrast between a hit square's fill and a plain one's, from the
# computed colours (WCAG's relative luminance).
CONTRAST = """
const hit = document.querySelector('#card .sq.hit'), plain = document.querySelector('#card .sq:not(.hit)');
if (!hit || !plain) return null;
const lum = (e) => {
  const [r, g, b] = getComputedStyle(e).backgroundColor.match(/\\d+/g).slice(0, 3).map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const [a, b] = [lum(hit), lum(plain)].sort((x, y) => y - x);
return (a + 0.05) / (b + 0.05);
"""
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'node_modules', 'axe-core', 'axe.min.js')
RUN_AXE = """
const done = arguments[0];
axe.run(document, {resultTypes: ['violations']}).then(
  (r) => done(r.violations.map((v) => [v.id, v.impact, v.help, v.nodes.slice(0, 5).map((n) => n.target.join(' '))])),
  (e) => done([['axe failed', String(e)]]));
"""


def check_accessibility(browser, step):
    """axe-core's rules over the page as it stands: no violation."""
    if not browser.execute_script('return typeof axe !== "undefined"'):
        with open(AXE, encoding='utf-8') as script:
            browser.execute_script(script.read())
    violations = browser.execute_async_script(RUN_AXE)
    if violations:
        fail(f'accessibility at {step}: {json.dumps(violations, indent=1)}')


def squares_in_accessibility_tree(browser):
    """The grid cells Chromium's accessibility tree holds, by name."""
    tree = browser.execute_cdp_cmd('Accessibility.getFullAXTree', {})
    return [node.get('name', {}).get('value', '') for node in tree['nodes']
            if node.get('role', {}).get('value') == 'gridcell' and not node.get('ignored')]


class Phone:
    def __init__(self, browser, console, shots):
        self.browser = browser
        self.console = console
        self.shots = shots
        self.last = None

    def read(self):
        return self.browser.execute_script(READ_PAGE)

    def click(self, selector):
        self.browser.find_element(By.CSS_SELECTOR, selector).click()

    def follow(self, number):
        # With a card on the phone the follow box is folded behind "+ card".
        if self.browser.find_element(By.ID, 'add-card').is_displayed():
            self.click('#add-card')
        box = self.browser.find_element(By.ID, 'follow-number')
        box.clear()
        box.send_keys(number)
        self.click('#follow')

    def expect(self, step, **wanted):
        """Waits until every wanted field (a value, or a test on the value) holds."""

        def holds(_):
            self.last = self.read()
            for key, want in wanted.items():
                have = self.last[key]
                if not (want(have) if callable(want) else have == want):
                    return False
            return True

        try:
            WebDriverWait(self.browser, WAIT_S, poll_frequency=0.05).until(holds)
        except Exception:
            fail(f'{step}: the page shows {json.dumps(self.last, ensure_ascii=False, indent=1)}\n'
                 f'wanted {wanted}')
        if self.last['markup']:
            fail(f'{step}: pack markup became elements')
        if self.last['overflow']:
            fail(f'{step}: the page is wider than the phone')
        self.console.check(step)
        if self.shots:
            self.browser.save_screenshot(os.path.join(self.shots, f'phone_{step}.png'))


def seconds_up_to(limit):
    return lambda text: text is not None and text.isdigit() and 0 <= int(text) <= limit


def run(driver_program, shots, pack_file=PACK_FILE):
    if not os.path.exists(AXE):
        fail(f'no {AXE}: install what the tests need with scripts/install-deps.sh --tests')
    work = tempfile.mkdtemp(prefix='phone_page_test_')
    driver = None
    browser = None
    bystander_browser = None
    try:
        pack = os.path.join(work, pack_file)
        with open(pack, 'w', encoding='utf-8', newline='') as out:
            rows = csv.writer(out)
            rows.writerow(['Question', 'Answer', 'Clue 1', 'Clue 2'])
            rows.writerows(QUESTIONS)
        pack_name = pack_file[:-len('.csv')]  # guests read the pack's name without its file's ending
        os.makedirs(os.path.join(work, 'home'))
        driver = Driver(driver_program, os.path.join(work, 'home'))
        driver(f'load {pack}')
        printed_cards = json.loads(driver('print 6'))

        browser = start_browser(os.path.join(work, 'chromium'))
        console = Console(browser)
        phone = Phone(browser, console, shots)
        browser.get(driver.join_url)
        # A phone that can vibrate, counted.
        browser.execute_script(VIBRATES)

        # The page's own files, the icon among them, load without a complaint.
        icon = browser.execute_async_script("""
          const done = arguments[0];
          fetch('/s/icon.svg').then((r) => r.text().then((body) => done([r.status, r.headers.get('content-type'), body.length])),
                                    (e) => done([0, String(e), 0]));""")
        if icon[0] != 200 or 'svg' not in (icon[1] or '') or icon[2] == 0:
            fail(f'icon: {icon}')

        phone.expect('idle', status='', views=['idle'], pack=pack_name, mode='SINGLE BINGO', state='IDLE')

        played = set()
        revealed = set()  # answers the room has seen: the only ones a phone may mark
        called = []  # the answers called so far as the phone lists them, newest first

        # The phone's own cards: one digital card, asked for while the host
        # offers them; then no more offer, since a phone may hold one.
        driver('digital on')
        phone.expect('offer', my_cards=True, ask=True, my=[], note='', verdict='')
        check_accessibility(browser, 'join')
        phone.click('#ask-card')
        phone.expect('digital_card', ask=False, my=lambda my: len(my) == 1 and my[0]['kind'] == 'digital')
        digital = phone.last['my'][0]['card']
        token = phone.last['token']
        cards = json.loads(driver('cards'))
        if digital not in cards or digital in printed_cards:
            fail(f'digital card {digital} is not a new card of the registry: {sorted(cards)}')

        # A printed card that holds the first answer, so that its mark shows,
        # and the long one if any does.
        def holds(card, answer):
            return normalised(answer) in map(normalised, cards[card])

        printed = min((c for c in printed_cards if holds(c, QUESTIONS[0][1])),
                      key=lambda c: (not holds(c, LONG_ANSWER), int(c)))
        follows = []

        def card_view(number, kind):
            squares = [[shown_answer(s), normalised(s) in revealed] for s in cards[number]]
            return {'card': number, 'kind': kind, 'head': f'{kind.upper()} CARD#{number}', 'squares': squares,
                    'bingo': ['BINGO!', True], 'unfollow': kind == 'printed'}

        def my_cards():
            return [card_view(digital, 'digital')] + [card_view(n, 'printed') for n in follows]

        # The number as the card prints it; then every other way of typing
        # it names the same card.
        phone.follow(f'Card #{printed}')
        follows.append(printed)
        phone.expect('follow', my=my_cards(), follows=follows)
        # A name for the host, kept on the phone and sent with each connect.
        name_box = browser.find_element(By.ID, 'guest-name')
        name_box.send_keys(TYPED_NAME)
        name_box.send_keys('\n')
        browser.execute_script("document.getElementById('guest-name').blur()")
        phone.expect('name', name=GUEST_NAME)
        for typed in (printed, f'#{printed}', f'card {printed}', f'CARD # {printed}', f' {printed} '):
            browser.execute_script("document.getElementById('cards-note').textContent = ''")
            phone.follow(typed)
            phone.expect(f'follow_again_{typed.strip()}', note=f'You follow card {printed} already', follows=follows)

        # The narrowest phone: the cards fit (long answers wrap in their
        # squares), nothing is wider than the screen.
        browser.set_window_size(*NARROW)
        phone.expect('narrow', my=my_cards(), width=NARROW[0], squares_fit=True)
        if not any(holds(c, LONG_ANSWER) for c in (digital, printed)):
            fail(f'no card of the phone holds {LONG_ANSWER}')
        browser.set_window_size(*PHONE)

        # Numbers that are no card of the pack: a word from the server, no
        # card, and nothing kept.
        for bad in BAD_NUMBERS + ('99',):
            browser.execute_script("document.getElementById('cards-note').textContent = ''")
            phone.follow(bad)
            phone.expect(f'follow_{bad}', note=NOT_A_NUMBER if bad in BAD_NUMBERS else 'No card 99 in this pack',
                         my=my_cards(), follows=follows)
        # A card followed next clears the word; removing it leaves the rest.
        second = min(c for c in printed_cards if c != printed)
        phone.follow(second)
        phone.expect('follow_second', note='', follows=follows + [second],
                     my=my_cards() + [card_view(second, 'printed')])
        phone.click(f'.my-card[data-card="{second}"] .unfollow')
        phone.expect('unfollow_second', follows=follows, my=my_cards())
        # Junk typed again and again: the page sends it in turn, the socket
        # stays up and nothing is kept.
        for n in range(50):
            phone.follow(f'junk {n}')
        phone.expect('junk', note=NOT_A_NUMBER, status='', follows=follows, my=my_cards())

        def play(number, steps):
            q, a, c1, c2 = QUESTIONS[number - 1]
            played.add(normalised(a))
            driver('next')
            phone.expect(f'q{number}_question', views=['scene'], state='QUESTION', number=str(len(played)), question=q,
                         clue1=None, clue2=None, answer=None, countdown=seconds_up_to(40), my=my_cards(),
                         say=f'Question {len(played)}: {q}')
            if number == 1:
                check_accessibility(browser, 'question')
            if 'clue1' in steps:
                driver('clue1')
                phone.expect(f'q{number}_clue1', state='CLUE1', question=q, clue1=c1, clue2=None, answer=None,
                             my=my_cards(), say=f'Clue 1: {c1}')
            # With cards on the phone the scene is a strip: the current clue
            # alone, then the answer alone.
            if 'clue2' in steps:
                driver('clue2')
                phone.expect(f'q{number}_clue2', state='CLUE2', question=q, clue1=None, clue2=c2, answer=None,
                             compact=True, my=my_cards(), say=f'Clue 2: {c2}')
            if 'reveal' in steps:
                buzz = phone.read()['buzz']
                driver('reveal')
                revealed.add(normalised(a))
                called.insert(0, shown_answer(a))
                phone.expect(f'q{number}_reveal', state='REVEAL', question=q, clue1=None, clue2=None,
                             answer=shown_answer(a), compact=True, my=my_cards(), called=called,
                             called_count=str(len(called)), say=f'The answer is {shown_answer(a)}')
                # New marks on the guest's cards: one nudge.
                marked = any(normalised(a) in map(normalised, cards[c]) for c in [digital] + follows)
                if phone.read()['buzz'] != buzz + marked:
                    fail(f'q{number}: {phone.read()["buzz"] - buzz} nudges for {int(marked)} frame of new marks')

        play(1, ['clue1', 'clue2', 'reveal'])
        driver('gap')
        phone.expect('gap', views=['gap'], state='BETWEEN_QUESTIONS', gap=lambda n: n in ('1', '2', '3', '4'),
                     gap_label='Next question in')
        play(2, ['clue1', 'clue2', 'reveal'])

        driver('break')
        phone.expect('intermission', views=['intermission'], state='BREAK',
                     pause=lambda t: re.fullmatch(r'10:00|09:[0-5]\d', t) is not None)
        check_accessibility(browser, 'intermission')

        # The card with the most hits so far is checked (the question of the
        # reveal stays current through the intermission).
        def hits(card):
            return [normalised(square) in played for square in cards[card]]

        card = max(printed_cards, key=lambda c: (sum(hits(c)), -int(c)))
        driver(f'verify {card}')
        phone.expect('verify', views=['verify'], card_number=card,
                     squares=[[shown_answer(s), h] for s, h in zip(cards[card], hits(card))])
        # The card being checked follows the same rule for its words; a hit
        # stands apart from a plain square by more than its colour's 3:1.
        try:
            WebDriverWait(browser, WAIT_S, poll_frequency=0.1).until(
                lambda b: not b.execute_script(READ_LAYOUT)['faults'])
        except Exception:
            fail(f'words in the checked card: {browser.execute_script(READ_LAYOUT)["faults"]}')
        contrast = browser.execute_script(CONTRAST)
        if contrast is None or contrast < 3:
            fail(f'a hit against a plain square: {contrast}:1')
        driver('resume')
        phone.expect('resumed', views=['intermission'], state='BREAK')

        def claim(step, number, verdict, ok):
            """Claims BINGO for a card; the host checks the oldest claim with
            the key V and the phone shows the verdict."""
            view = f'.my-card[data-card="{number}"] .bingo'

            def sent(_):
                # One claim every 10 s: a refused tap is tapped again later.
                mine = [c for c in phone.read()['my'] if c['card'] == number]
                if mine and mine[0]['bingo'] == ['WAITING', False]:
                    return True
                if mine and mine[0]['bingo'] == ['BINGO!', True]:
                    phone.click(view)
                return False

            try:
                WebDriverWait(browser, WAIT_S, poll_frequency=0.5).until(sent)
            except Exception:
                fail(f'{step}: the claim for card {number} was not taken: {json.dumps(phone.read(), indent=1)}')
            phone.expect(f'{step}_sent', note=f'Claim sent: the host will check card {number}')
            claims = json.loads(driver('claims'))
            if [(c['card'], c['name']) for c in claims] != [(number, GUEST_NAME)]:
                fail(f'{step}: the host lists the claims {claims}')
            checked = json.loads(driver('claim-verify'))
            if checked['card'] != number or checked['wins'] != ok:
                fail(f'{step}: the host checked {checked}')
            phone.expect(f'{step}_verdict', views=['verify'], card_number=number, verdict=verdict, verdict_ok=ok,
                         note='', say=verdict, my=lambda my: all(c['bingo'][0] == 'BINGO!' for c in my))
            check_accessibility(browser, f'{step}_verdict')
            if json.loads(driver('claims')):
                fail(f'{step}: a checked claim is still listed')

        # A second phone in the room, which claims nothing: it hears of a win,
        # never of a NOT YET.
        bystander_browser = start_browser(os.path.join(work, 'bystander'))
        bystander = Phone(bystander_browser, Console(bystander_browser), None)
        bystander_browser.get(driver.join_url)
        bystander.expect('bystander', status='', views=['intermission'], winner=None)

        # Two answers are out: no card can be complete yet.
        claim('claim_digital', digital, not_yet(digital), False)
        driver('resume')
        phone.expect('claim_resumed', views=['intermission'], state='BREAK', my=my_cards())

        # A reload finds the same token, the same digital card and the
        # followed printed card again.
        browser.refresh()
        phone.expect('reload', status='', views=['intermission'], token=token, follows=follows, my=my_cards(),
                     called=called, name=GUEST_NAME)
        # The code typed in small letters is the same game.
        code = driver.join_url.rsplit('/', 1)[1]
        browser.get(driver.join_url[:-len(code)] + code.lower())
        phone.expect('lower_case_code', status='', views=['intermission'], token=token, follows=follows,
                     my=my_cards())
        # Any other address, the bare one or an old code, gets our own page
        # saying what to do, and nothing of the real code.
        for path in ('/', '/j/ACDEFGHJ', '/j/', '/favicon.ico'):
            answer = browser.execute_async_script('''
              const done = arguments[1];
              fetch(arguments[0]).then((r) => r.text().then((body) => done([r.status, body])),
                                       (e) => done([0, String(e)]));''', path)
            if answer[0] != 404 or LOST not in answer[1] or code in answer[1].upper():
                fail(f'the address {path} answered {answer}')
        browser.get(driver.join_url[:-len(code) - 3])
        if LOST not in browser.find_element(By.TAG_NAME, 'body').text:
            fail('the bare address does not say what to do')
        # The browser logs each 404 itself; nothing else may be there.
        for entry in browser.get_log('browser'):
            if entry['level'] == 'SEVERE' and '404 (Not Found)' not in entry['message']:
                fail(f'console error at lost_page: {entry["message"]}')
        browser.get(driver.join_url)
        phone.expect('back_from_lost', status='', views=['intermission'], my=my_cards())
        driver('mode DOUBLE BINGO')
        phone.expect('mode', mode='DOUBLE BINGO', views=['intermission'])

        # The server goes away; the show moves on meanwhile; the server comes
        # back and the page catches up by itself.
        console.server_down = True
        driver('stop-server')
        # While the server is away, nothing can be claimed.
        phone.expect('server_stopped', status='reconnecting',
                     my=lambda my: len(my) == 2 and not any(c['bingo'][1] for c in my))
        driver('next')
        driver('start-server')
        q3 = QUESTIONS[2]
        played.add(normalised(q3[1]))
        phone.expect('server_back', status='', views=['scene'], state='QUESTION', number=str(len(played)),
                     question=q3[0], mode='DOUBLE BINGO', pack=pack_name, my=my_cards())
        console.check('server_back')
        console.server_down = False

        # The show plays on until one of the phone's cards has a line; its
        # claim is confirmed.
        driver('mode SINGLE BINGO')
        phone.expect('single', mode='SINGLE BINGO')

        def line_done(number):
            return any(all(normalised(cards[number][i]) in revealed for i in line) for line in LINES)

        question = 3
        while not (line_done(digital) or line_done(printed)):
            if question > len(QUESTIONS):
                fail('the pack ran out before a card had a line')
            if question > 3:
                driver('next')
                played.add(normalised(QUESTIONS[question - 1][1]))
            driver('reveal')
            revealed.add(normalised(QUESTIONS[question - 1][1]))
            called.insert(0, shown_answer(QUESTIONS[question - 1][1]))
            phone.expect(f'q{question}_marks', state='REVEAL', answer=shown_answer(QUESTIONS[question - 1][1]),
                         my=my_cards(), called=called)
            if question == 4:
                # Screen readers hear each square's state; axe finds nothing
                # with hits on the cards.
                check_accessibility(browser, 'reveal_with_hits')
                heard = squares_in_accessibility_tree(browser)
                hits = sum(h for c in my_cards() for _, h in c['squares'])
                if (sum(name.endswith(': hit') for name in heard) != hits or hits == 0
                        or sum(name.endswith(': not yet') for name in heard) != 25 * len(my_cards()) - hits):
                    fail(f'the accessibility tree tells {heard}, the cards have {hits} hits')
                # Card first, and every word whole, at three phones' sizes.
                for size in ((390, 844), (360, 740), (320, 640)):
                    # The page's own size, as on a phone (a window's size
                    # includes the browser's frame).
                    browser.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                        'width': size[0], 'height': size[1], 'deviceScaleFactor': 1, 'mobile': True})
                    phone.expect(f'card_first_{size[0]}x{size[1]}', width=size[0], compact=True, my=my_cards())
                    # The page fits its squares again in the frame after a
                    # change of size: wait for that, on a slow build too.
                    layout = {}

                    def fitted(_):
                        layout.update(browser.execute_script(READ_LAYOUT))
                        in_view = layout['card_top'] >= 0 and layout['card_bottom'] <= layout['height']
                        if size != (320, 640):
                            in_view = in_view and layout['strip_top'] >= 0
                        return not layout['faults'] and in_view

                    try:
                        WebDriverWait(browser, WAIT_S, poll_frequency=0.1).until(fitted)
                    except Exception:
                        fail(f'words whole, and the strip and the first card in view, at {size}: {layout}')
                    if shots:
                        browser.save_screenshot(os.path.join(shots, f'card_first_{size[0]}x{size[1]}.png'))
                # Text at twice the size: nothing cut off or wider than the phone.
                browser.execute_script("document.documentElement.style.fontSize = '200%'")
                try:
                    WebDriverWait(browser, WAIT_S, poll_frequency=0.1).until(
                        lambda b: not b.execute_script(READ_LAYOUT)['faults'] and not phone.read()['overflow'])
                except Exception:
                    fail(f'at 200 % text: {browser.execute_script(READ_LAYOUT)["faults"]}, '
                         f'wider than the phone: {phone.read()["overflow"]}')
                if shots:
                    browser.save_screenshot(os.path.join(shots, 'card_first_320x640_text_200.png'))
                browser.execute_script("document.documentElement.style.fontSize = ''")
                browser.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
                # A phone set to reduce motion: the countdown bar jumps.
                browser.execute_cdp_cmd('Emulation.setEmulatedMedia', {
                    'features': [{'name': 'prefers-reduced-motion', 'value': 'reduce'}]})
                moving = browser.execute_script("return getComputedStyle(document.getElementById('bar')).transitionDuration")
                browser.execute_cdp_cmd('Emulation.setEmulatedMedia', {'features': []})
                if moving != '0s':
                    fail(f'the countdown bar moves ({moving}) on a phone set to reduce motion')
            question += 1
        winner = digital if line_done(digital) else printed
        if bystander.read()['winner'] is not None:
            fail('a phone that did not claim heard of a NOT YET')
        claim('claim_line', winner, confirmed(winner), True)
        announced = [f'Card {winner} has BINGO!', GUEST_NAME, 'SINGLE BINGO']
        phone.expect('winner_banner', winner=announced)
        bystander.expect('bystander_winner', winner=announced)
        bystander_browser.quit()
        bystander_browser = None
        driver('resume')
        phone.expect('line_resumed', views=['scene'], my=my_cards())

        # Another pack armed: its cards are other cards. The digital card
        # stays with the pack it was drawn for, and the printed numbers
        # followed are dropped, on the phone too.
        other = os.path.join(work, 'Second Night.csv')
        shutil.copyfile(pack, other)
        driver(f'load {other}')
        phone.expect('other_pack', pack='Second Night', my=[], follows=[])

        # The TV mirror, in a window of its own, shows frames of its size, and
        # follows a change of size.
        tv_url = driver.join_url.replace('/j/', '/tv/')
        browser.switch_to.new_window('window')
        for size in ((1280, 720), (800, 600)):
            browser.set_window_size(*size)
            if browser.current_url != tv_url:
                browser.get(tv_url)

            def framed(_):
                return browser.execute_script("""
                  const i = document.getElementById('frame');
                  const w = Math.max(320, Math.min(1920, innerWidth)), h = Math.max(180, Math.min(1080, innerHeight));
                  return i.complete && i.naturalWidth === w && i.naturalHeight === h
                      && document.getElementById('status').textContent === '';""")

            try:
                WebDriverWait(browser, WAIT_S, poll_frequency=0.05).until(framed)
            except Exception:
                fail(f'TV mirror at {size}: ' + json.dumps(browser.execute_script(
                    "const i = document.getElementById('frame');"
                    "return [i.naturalWidth, i.naturalHeight, innerWidth, innerHeight, "
                    "document.getElementById('status').textContent]")))
            console.check(f'tv_{size[0]}x{size[1]}')
            if shots:
                browser.save_screenshot(os.path.join(shots, f'tv_{size[0]}x{size[1]}.png'))

        # A new join code sends both pages away for good: the phone says to
        # scan the code again and stops trying; the TV stops too.
        driver('new-code')
        try:
            WebDriverWait(browser, WAIT_S, poll_frequency=0.05).until(
                lambda b: b.execute_script("return document.getElementById('status').textContent") == TV_NEW_CODE)
        except Exception:
            fail('the TV mirror did not notice the new code')
        console.check('tv_new_code')
        browser.close()
        browser.switch_to.window(browser.window_handles[0])
        phone.expect('new_code', status=NEW_CODE, views=[], my_cards=False)
        print('phone page test passed')
    finally:
        if bystander_browser:
            bystander_browser.quit()
        end_run(browser, driver, work)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('driver', help='the phone_show_driver program')
    parser.add_argument('--screenshots', metavar='DIR', help='save a PNG of each step here')
    parser.add_argument('--windows-file-names', action='store_true',
                        help='the driver is a Windows program: name the pack as Windows allows')
    args = parser.parse_args()
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)
    run(os.path.abspath(args.driver), args.screenshots,
        WINDOWS_PACK_FILE if args.windows_file_names else PACK_FILE)


if __name__ == '__main__':
    main()
