#!/usr/bin/env python3
# Level 30: everything once. A hill of ground parted by a wall of rock. On the left the orange
# juice goes round a boulder to the bottle. On the right the red pool is too small for the
# creature: it must open the gate, and the gate's green juice must go down past a turner that
# spins over a drain.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(30)
L.ground(13, 9, outline=[(-6.5, 0), (6.5, 0), (6.5, 7.6), (3.0, 8.1), (-1.0, 8.6), (-6.5, 8.3)])
L.hole(-4.2, 8.4, 3.0)
L.hole(4.4, 7.9, 2.4)
L.emitter(-4.2, 11.0, capacity=240)
L.emitter(4.4, 10.5, capacity=72, color=(1.0, 0.28, 0.4, 1.0))
L.boulder(-3.7, 4.8, 1.15)
L.slab(-0.9, 0.0, -0.4, 6.2)
L.gate(1.4, 4.5, capacity=280)
L.turner(4.6, 3.0, size=2.2, speed=-160)
L.drain(4.6, 1.1, width=1.5)
L.bottle(-3.8, -3.5)
L.creature(2.2, -3.3, water=240)
L.board(values=[5, 20, 1, 20, 5], widths=[2, 1.4, 2, 1.4, 2], tilt=30)
L.view(3.3)
L.write()
