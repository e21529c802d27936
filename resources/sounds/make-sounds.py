#!/usr/bin/python3
"""Synthesises Stillwick's own sounds: Glass (session end), Hero (break end), Tink (distraction).

Pure additive synthesis with the standard library, so anyone can regenerate the files:
    /usr/bin/python3 resources/sounds/make-sounds.py
Writes 16-bit mono WAV files at 22050 Hz beside this script.
"""
import math
import os
import struct
import wave

RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))


def envelope(t, attack, decay):
    """A short linear attack, then an exponential decay with time constant `decay`."""
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


def partials(t, base, tones):
    """Sum of (ratio, amplitude, decay) sine partials above `base` Hz."""
    return sum(amp * envelope(t, 0.004, decay) * math.sin(2 * math.pi * base * ratio * t)
               for ratio, amp, decay in tones)


def glass(t):
    # A struck glass: a clear fundamental with inharmonic upper modes that die away first.
    return partials(t, 1046.5, [(1.0, 1.0, 0.42), (2.76, 0.45, 0.16), (5.40, 0.22, 0.07), (8.93, 0.10, 0.04)])


def hero(t):
    # A small rising fanfare, G4 C5 E5, landing on a held G5 with a soft vibrato.
    notes = [(0.00, 392.00, 0.12), (0.11, 523.25, 0.12), (0.22, 659.25, 0.12), (0.33, 783.99, 0.55)]
    out = 0.0
    for start, freq, decay in notes:
        local = t - start
        if local < 0:
            continue
        vibrato = 1 + 0.004 * math.sin(2 * math.pi * 5.5 * local) * min(1.0, local / 0.2)
        body = sum(amp * math.sin(2 * math.pi * freq * vibrato * k * local)
                   for k, amp in ((1, 1.0), (2, 0.5), (3, 0.3), (4, 0.12)))
        out += body * envelope(local, 0.012, decay)
    return out


def tink(t):
    # A tiny metallic tap.
    return partials(t, 2637.0, [(1.0, 1.0, 0.045), (2.41, 0.35, 0.02)])


def render(name, voice, seconds):
    count = int(RATE * seconds)
    samples = [voice(i / RATE) for i in range(count)]
    fade = int(RATE * 0.03)  # end on silence, never on a click
    for i in range(fade):
        samples[count - 1 - i] *= i / fade
    peak = max(abs(s) for s in samples) or 1.0
    scale = 0.7 * 32767 / peak  # about -3 dBFS
    frames = b"".join(struct.pack("<h", int(round(s * scale))) for s in samples)
    with wave.open(os.path.join(HERE, name + ".wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    render("Glass", glass, 1.1)
    render("Hero", hero, 1.2)
    render("Tink", tink, 0.25)
