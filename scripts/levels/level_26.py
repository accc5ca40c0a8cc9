#!/usr/bin/env python3
# Level 26: little juice. A wall of rock with a window; the short way goes through the window.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(26)
L.ground(13, 8)
L.hole(-4, 8, 3.0)
L.emitter(-4, 10.6, capacity=240)
L.rock([(-1.0, 0.9), (0.0, 0.9), (0.0, 4.1), (-1.0, 4.1)])
L.rock([(-1.0, 5.7), (0.0, 5.7), (0.0, 8.1), (-1.0, 8.1)])
L.slab(-6.6, 0.9, -1.0, 1.7)
L.bottle(3.4, -3.5, water=100)
L.board(values=[10, 3, 1, 3, 10], tilt=32)
L.view(3.0)
L.write()
