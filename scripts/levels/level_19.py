#!/usr/bin/env python3
# Level 19: the orange pool is too small for the bottle; it must open the gate instead. Straight
# under the gate a paddle spins over a drain: the green juice must be led round its pocket.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(19)
L.ground(13, 10)
L.hole(-4, 10, 3.0)
L.emitter(-4, 12.6, capacity=150)
L.gate(3.4, 7.6, capacity=240)
L.turner(3.0, 3.4, speed=160)
L.drain(3.0, 1.85, width=1.8)
L.bottle(1.8, -3.5, water=180)
L.board(values=[1, 2, 5, 10, 3])
L.view(4.6)
L.write()
