#!/usr/bin/env python3
# Level 14: two turners spin over drains, and the creature sits under the left one. The juice
# must pass between the turners (or outside them) and keep out of their pockets.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(14)
L.ground(13, 8)
L.hole(-2.4, 8, 3.0)
L.emitter(-2.4, 10.6, capacity=300)
for x, spin in ((-2.7, -180), (2.7, 180)):
    L.turner(x, 4.1, size=2.4, speed=spin)
    L.drain(x, 2.95, width=1.6)
L.creature(-2.6, -3.3, water=240)
L.board(values=[5, 2, 10, 2, 5], tilt=24)
L.view(3.0)
L.write()
