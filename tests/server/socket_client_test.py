#!/usr/bin/python3
"""The guest server's sockets with a second, independent client.

Starts phone_show_driver (the whole application with its guest server on
127.0.0.1) and follows a show as a phone with Debian's python3-websockets,
which checks the server's handshake and framing itself: the phone reads each
step of a question (never the answer before the reveal), follows a printed
card with a message sent in fragments, pings and hears its pong, and closes
with the close handshake. A TV mirror gets pictures of the size it asks for.
Clients that break the rules are closed with the code RFC 6455 gives for
each, and the server going away (1001) and a new join code (4001) are told
to the phones in their close frames.

  socket_client_test.py DRIVER
"""
import argparse
import asyncio
import csv
import json
import os
import shutil
import sys
import tempfile

import websockets
from websockets.exceptions import ConnectionClosed

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'phones_browser'))
from show_driver import Driver, fail  # noqa: E402

WAIT_S = 20  # generous: a loaded machine is slow, never wrong

QUESTIONS = [
    # question, answer, clue 1, clue 2
    ('Which fish has stripes?', 'Zebrafish', 'It is a fish', 'Its name is an animal'),
    ('Which bird cannot fly?', 'Penguin', 'It swims', 'It lives in the cold'),
] + [(f'Filler question {n}?', f'Answer {n}', f'Hint {n}a', f'Hint {n}b') for n in range(3, 31)]  # enough for cards


def masked(first, payload):
    """A client frame by hand (FIN and opcode in `first`), for what the
    library would never send."""
    mask = b'\x37\xfa\x21\x3d'
    return bytes([first, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def jpeg_size(data):
    """The width and height in a JPEG's frame header."""
    if data[:2] != b'\xff\xd8':
        fail(f'not a JPEG: {data[:8]!r}')
    at = 2
    while at + 9 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(data[at + 7:at + 9], 'big'), int.from_bytes(data[at + 5:at + 7], 'big')
        at += 2 + int.from_bytes(data[at + 2:at + 4], 'big')
    fail('a JPEG without a frame header')
    return None


class Client:
    """One socket: every message it receives, in order, read as they come."""

    def __init__(self, socket):
        self.socket = socket
        self.messages = []
        self.changed = asyncio.Condition()
        self.reading = asyncio.ensure_future(self._read())

    @classmethod
    async def open(cls, server, query):
        socket = await asyncio.wait_for(
            websockets.connect(f'ws://{server.host}/ws/{server.code}?{query}', origin=server.origin,
                               ping_interval=None, close_timeout=WAIT_S, max_size=4 * 1024 * 1024), WAIT_S)
        return cls(socket)

    async def _read(self):
        try:
            async for message in self.socket:
                async with self.changed:
                    self.messages.append(message)
                    self.changed.notify_all()
        except ConnectionClosed:
            pass
        async with self.changed:
            self.changed.notify_all()

    def frames(self, kind):
        return [json.loads(m) for m in self.messages if isinstance(m, str) and json.loads(m).get('t') == kind]

    async def until(self, check, what):
        async with self.changed:
            try:
                await asyncio.wait_for(self.changed.wait_for(check), WAIT_S)
            except asyncio.TimeoutError:
                fail(f'{what}: not within {WAIT_S} s; last messages {self.messages[-3:]!r}')

    async def show(self, state):
        """Waits for the show frame of that state and gives it."""
        await self.until(lambda: self.frames('show') and self.frames('show')[-1]['state'] == state, f'state {state}')
        return self.frames('show')[-1]

    async def closed_with(self, code, what):
        """Waits until the server closed the socket, and checks the code of
        the close frame it sent (1006 when none came)."""
        try:
            await asyncio.wait_for(self.socket.wait_closed(), WAIT_S)
        except asyncio.TimeoutError:
            fail(f'{what}: the socket was not closed within {WAIT_S} s')
        if self.socket.close_code != code:
            fail(f'{what}: closed with {self.socket.close_code}, not {code}')


class Server:
    """Where the driver's guest server is, from its join address."""

    def __init__(self, join_url):
        address = join_url[len('http://'):]
        self.host, _, self.code = address.partition('/j/')
        self.origin = 'http://' + self.host


async def follow_a_show(driver, server, printed):
    step = lambda command: asyncio.to_thread(driver, command)  # noqa: E731
    phone = await Client.open(server, 'g=pythonpythonpython01')
    shown = await phone.show('IDLE')
    if shown['pack'] != 'Pub Night.csv':
        fail(f'pack {shown["pack"]!r}')
    await phone.until(lambda: phone.frames('cards'), 'the cards frame as it joins')

    question, answer, clue1, clue2 = QUESTIONS[0]
    await step('next')
    shown = await phone.show('QUESTION')
    if shown.get('question') != question or 'clue1' in shown or 'answer' in shown:
        fail(f'question: {shown}')
    await step('clue1')
    shown = await phone.show('CLUE1')
    if shown.get('clue1') != clue1 or 'answer' in shown:
        fail(f'clue 1: {shown}')
    await step('clue2')
    shown = await phone.show('CLUE2')
    if shown.get('clue2') != clue2:
        fail(f'clue 2: {shown}')
    if any(answer.lower() in m.lower() for m in phone.messages):
        fail('the answer reached the phone before its reveal')
    await step('reveal')
    shown = await phone.show('REVEAL')
    if shown.get('answer', '').lower() != answer.lower():
        fail(f'reveal: {shown}')
    await phone.until(lambda: phone.frames('answers') and phone.frames('answers')[-1]['list'], 'the answers called')
    if [a.lower() for a in phone.frames('answers')[-1]['list']] != [answer.lower()]:
        fail(f'answers called: {phone.frames("answers")[-1]}')

    # A message in three fragments, which the server puts together.
    card = printed[0]
    await phone.socket.send(['{"t":"fol', 'low","cards":', f'["{card}"]}}'])
    await phone.until(lambda: any(c.get('card') == card for f in phone.frames('cards') for c in f['cards']),
                      f'printed card {card} followed')
    pong = await phone.socket.ping(b'are you there')
    await asyncio.wait_for(pong, WAIT_S)

    await step('gap')
    await phone.show('BETWEEN_QUESTIONS')
    await step('next')
    shown = await phone.show('QUESTION')
    if shown.get('question') != QUESTIONS[1][0]:
        fail(f'second question: {shown}')

    # The close handshake: the server answers with the same code.
    await asyncio.wait_for(phone.socket.close(), WAIT_S)
    if phone.socket.close_code != 1000 or phone.socket.close_rcvd is None:
        fail(f'close: the server answered {phone.socket.close_rcvd}')


async def mirror(driver, server):
    tv = await Client.open(server, 'tv=1&w=640&h=360')
    pictures = lambda: [m for m in tv.messages if isinstance(m, bytes)]  # noqa: E731
    await asyncio.to_thread(driver, 'clue1')
    await tv.until(lambda: pictures(), 'a picture for the TV mirror')
    if jpeg_size(pictures()[-1]) != (640, 360):
        fail(f'picture of {jpeg_size(pictures()[-1])}')
    seen = len(pictures())
    await tv.socket.send('{"t":"size","w":800,"h":450}')
    await asyncio.to_thread(driver, 'clue2')
    await tv.until(lambda: any(jpeg_size(p) == (800, 450) for p in pictures()[seen:]), 'a picture of the new size')
    await asyncio.wait_for(tv.socket.close(), WAIT_S)


async def refusals(server):
    """Clients breaking the rules, each closed with the code for it."""
    cases = [
        ('a message over 4 KiB', lambda s: s.send('x' * 5000), 1009),
        ('a message it may not send', lambda s: s.send('{"t":"next_question"}'), 1008),
        ('a binary message', lambda s: s.send(b'\x00\x01'), 1008),
        ('an unmasked frame', lambda s: s.transport.write(b'\x81\x02hi'), 1002),
        ('a reserved bit', lambda s: s.transport.write(masked(0xC1, b'hi')), 1002),
        ('text that is no UTF-8', lambda s: s.transport.write(masked(0x81, b'\xce\xba\xed\xa0\x80')), 1007),
        ('a close code no peer may send', lambda s: s.transport.write(masked(0x88, b'\x03\xed')), 1002),
    ]
    for number, (what, send, code) in enumerate(cases):
        client = await Client.open(server, f'g=refusedrefusedrefused{number:02d}')
        await client.until(lambda: client.frames('show'), f'{what}: the show as it joins')
        result = send(client.socket)
        if asyncio.iscoroutine(result):
            await result
        await client.closed_with(code, what)


async def sent_away(driver, server):
    """The server stopping (1001) and a new join code (4001)."""
    phone = await Client.open(server, 'g=goingawaygoingaway01')
    await phone.until(lambda: phone.frames('show'), 'the show as it joins')
    await asyncio.to_thread(driver, 'stop-server')
    await phone.closed_with(1001, 'the server stopped')
    await asyncio.to_thread(driver, 'start-server')
    phone = await Client.open(server, 'g=goingawaygoingaway01')
    await phone.until(lambda: phone.frames('show'), 'the show after the restart')
    await asyncio.to_thread(driver, 'new-code')
    await phone.closed_with(4001, 'a new code')
    if not phone.frames('bye'):
        fail('no bye before the new code closed the socket')


async def run_all(driver, printed):
    server = Server(driver.join_url)
    await follow_a_show(driver, server, printed)
    await mirror(driver, server)
    await refusals(server)
    await sent_away(driver, server)


def run(driver_program):
    work = tempfile.mkdtemp(prefix='socket_client_test_')
    driver = None
    try:
        pack = os.path.join(work, 'Pub Night.csv')
        with open(pack, 'w', encoding='utf-8', newline='') as out:
            rows = csv.writer(out)
            rows.writerow(['Question', 'Answer', 'Clue 1', 'Clue 2'])
            rows.writerows(QUESTIONS)
        os.makedirs(os.path.join(work, 'home'))
        driver = Driver(driver_program, os.path.join(work, 'home'))
        driver(f'load {pack}')
        printed = sorted(json.loads(driver('print 2')), key=int)
        asyncio.run(run_all(driver, printed))
    finally:
        if driver:
            driver.close()
        shutil.rmtree(work, ignore_errors=True)
    print('socket client test passed')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('driver', help='the phone_show_driver program')
    args = parser.parse_args()
    run(os.path.abspath(args.driver))


if __name__ == '__main__':
    main()
