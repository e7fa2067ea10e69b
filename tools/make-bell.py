#!/usr/bin/env python3
"""Writes packaging/bell.wav: the new-order bell, a short two-tone chime made here (no download).

16-bit mono PCM at 22050 Hz, about 0.6 s: two partials of a small bell with an exponential decay.
Run it again only to change the sound; the file is kept in the repository.
"""
import math
import struct
import sys
import wave

RATE = 22050
SECONDS = 0.6


def sample(t):
    envelope = math.exp(-6.0 * t) * min(1.0, t * 400.0)  # 2.5 ms attack, no click
    tone = (0.6 * math.sin(2 * math.pi * 1318.5 * t) +   # E6
            0.3 * math.sin(2 * math.pi * 1975.5 * t) +   # B6
            0.1 * math.sin(2 * math.pi * 2637.0 * t))    # E7
    if t > 0.15:  # the second strike, a fourth lower
        t2 = t - 0.15
        tone += 0.7 * math.exp(-5.0 * t2) * min(1.0, t2 * 400.0) * math.sin(2 * math.pi * 987.8 * t2)
    return envelope * tone if t <= 0.15 else 0.5 * envelope * tone + 0.5 * tone * math.exp(-5.0 * (t - 0.15))


def main(path):
    frames = bytearray()
    count = int(RATE * SECONDS)
    for i in range(count):
        t = i / RATE
        fade = min(1.0, (count - i) / (RATE * 0.02))  # 20 ms fade-out to silence
        value = max(-1.0, min(1.0, 0.45 * sample(t) * fade))
        frames += struct.pack('<h', int(value * 32767))
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'packaging/bell.wav')
