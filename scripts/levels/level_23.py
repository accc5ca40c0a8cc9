#!/usr/bin/env python3
# Level 23: three pools, two goals. The orange pool is for the bottle, the other two for the
# creature. A paddle spins over a drain under the middle pool, between the ways of the others.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(23)
L.ground(13, 9)
for x in (-4.4, 0, 4.4):
    L.hole(x, 9, 2.6)
L.emitter(-4.4, 11.4, capacity=200)
L.emitter(0, 11.4, capacity=200, color=(1.0, 0.8, 0.15, 1.0))
L.emitter(4.4, 11.4, capacity=200, color=(0.95, 0.2, 0.45, 1.0))
L.slab(-6.6, 5.4, -2.8, 6.2)
L.turner(0.3, 4.6, size=2.0, speed=160)
L.drain(0.3, 3.25, width=1.5)
L.bottle(-4.0, -3.5)
L.creature(2.2, -3.3, water=290, juice=(1.0, 0.8, 0.15))
L.board(values=[3, 1, 10, 2, 20], widths=[3, 3, 3, 3, 1.4])
L.view(4.4)
L.write()
