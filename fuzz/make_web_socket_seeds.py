#!/usr/bin/env python3
"""Writes the seed corpus of web_socket_fuzz from the event sequences of the web display and
protocol tests, in the target's step format:
  step byte: step % 10 is the kind, step // 10 % 3 the browser
  0 raw fragment: flags (1 final, 2 already read), length (2 bytes), bytes
  1-3 message: kind byte (< 240: event type index; else a type word follows), field count,
      the fields (4 bytes each), where libwebsockets cuts it (byte)
  4-5 main loop pass   6 server thread's turn   7 time: milliseconds (2 bytes)
  8 open (odd byte) or close (even byte) a browser   9 a browser reads (odd) or not (even)
Run it from anywhere: python3 fuzz/make_web_socket_seeds.py"""
import os
import struct

TYPES = [1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1201, 1301, 1401, 1501]
DOWN, UP, MOVE, WHEEL, TSTART, TEND, TMOVE, TCANCEL, RESIZE, DEBUG, TEXTSIZE, GRAPHS = TYPES


def message(type_, fields, browser=0, cut=0):
    step = bytes([1 + 10 * browser])
    if type_ in TYPES:
        step += bytes([TYPES.index(type_)])
    else:
        step += bytes([240]) + struct.pack('<i', type_)
    step += bytes([len(fields)]) + b''.join(struct.pack('<i', f) for f in fields)
    return step + bytes([cut])


def touch(type_, points, browser=0):
    fields = [len(points)]
    for x, y in points:
        fields += [x, y]
    return message(type_, fields, browser)


def raw(data, final=True, browser=0):
    return bytes([10 * browser, 1 if final else 0]) + struct.pack('<H', len(data)) + data


PASS = bytes([4])
SERVE = bytes([6])


def wait(ms):
    return bytes([7]) + struct.pack('<H', ms)


def browser_opens():
    return bytes([8, 1])


def reading(browser, on):
    return bytes([9 + 10 * browser, 1 if on else 0])


seeds = {
    'mouse_press_drag_release_wheel': [
        message(MOVE, [5, 5]), message(DOWN, [10, 20, 0]), message(MOVE, [30, 40]),
        message(UP, [30, 40, 0]), message(WHEEL, [30, 40, 1]), PASS, SERVE],
    'tap': [touch(TSTART, [(100, 100)]), PASS, touch(TEND, []), PASS, SERVE],
    'hold_then_repeats': [touch(TSTART, [(40, 680)]), PASS, wait(600), PASS, wait(700), PASS,
                          wait(1200), PASS, touch(TEND, []), PASS, SERVE],
    'two_fingers_move': [touch(TSTART, [(100, 100), (300, 300)]),
                         touch(TMOVE, [(150, 150), (300, 300)]), PASS, touch(TEND, []), PASS],
    'touch_across_the_int_range': [touch(TSTART, [(-2147483640, 100)]), PASS, wait(600), PASS,
                                   touch(TMOVE, [(2147483647, 100)]), PASS],
    'press_nobody_takes': [message(DOWN, [10, 20, 0]), message(UP, [10, 20, 0]), PASS, wait(1100),
                           PASS, SERVE],
    'second_browser_claims': [browser_opens(), message(RESIZE, [800, 600], browser=1), PASS, SERVE,
                              message(DOWN, [10, 20, 0], browser=1), PASS, SERVE],
    'graph_count_and_text_size': [message(GRAPHS, [7]), message(TEXTSIZE, [0x42f7cccd, 20]),
                                  PASS, SERVE],
    'oversized_and_mismatched': [raw(struct.pack('<ii', DOWN, 999) + bytes(992)),
                                 raw(struct.pack('<ii', DOWN, 24) + bytes(8)),
                                 raw(bytes(600), final=False), raw(bytes(600)), PASS],
    'fragmented_event': [message(DOWN, [10, 20, 0], cut=6), PASS],
    'stops_reading': [reading(0, False), message(RESIZE, [1000, 700]), PASS, wait(3100), PASS,
                      SERVE],
    'resize_out_of_range': [message(RESIZE, [100, 20000]), PASS, SERVE],
    # Held in the run corner until the tenth repeat: the screen becomes a sketch pad.
    'run_corner_sketch': [touch(TSTART, [(40, 680)]), PASS, wait(600), PASS]
    + [wait(150), PASS] * 12 + [touch(TMOVE, [(400, 300)]), PASS, touch(TMOVE, [(-5, 99999)]),
                                 PASS, touch(TEND, []), PASS, SERVE],
    'menu_corner_then_tabs': [touch(TSTART, [(10, 10)]), touch(TEND, []), PASS, SERVE]
    + [message(DOWN, [x, y, 0]) + message(UP, [x, y, 0]) + PASS for x, y in
       [(60, 150), (60, 250), (60, 350), (60, 450), (400, 300), (700, 500)]] + [SERVE],
}

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'web_socket_fuzz')
os.makedirs(out, exist_ok=True)
for name, steps in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(b''.join(steps))
