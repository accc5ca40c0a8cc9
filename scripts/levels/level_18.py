#!/usr/bin/env python3
# Level 18: three ramps of rock, each leaning the other way: the juice runs down one, drops
# through the gap at its low end and back along the next. Less juice than usual, so a channel
# that wanders or dawdles on the flat runs dry before the bottle.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(18)
L.ground(13, 12)
L.hole(-3.6, 12, 3.0)
L.emitter(-3.6, 14.6, capacity=340)
L.rock([(-6.6, 10.6), (2.2, 8.2), (2.2, 7.4), (-6.6, 9.8)])
L.rock([(6.6, 7.2), (-2.2, 4.8), (-2.2, 4.0), (6.6, 6.4)])
L.rock([(-6.6, 3.8), (2.2, 1.4), (2.2, 0.6), (-6.6, 3.0)])
L.bottle(3.6, -3.5, patience=5)
L.board(values=[1, 3, 5, 10, 3], tilt=26)
L.view(4.9, 23.4)
L.write()
