#!/usr/bin/env python3
# Level 28: a shelf of rock with two windows. The near one opens into a cup of rock that keeps
# the juice; the far one leads round to the bottle, and there is juice enough for that way only.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(28)
L.ground(13, 8)
L.hole(-3.6, 8, 3.0)
L.emitter(-3.6, 10.6, capacity=208)
L.slab(-6.6, 3.8, -2.6, 4.6)
L.slab(-1.0, 3.8, 3.8, 4.6)
L.slab(5.2, 3.8, 6.6, 4.6)
L.rock([(-3.4, 0.9), (-0.2, 0.9), (-0.2, 3.82), (-0.6, 3.82), (-0.6, 1.3), (-3.0, 1.3), (-3.0, 3.82), (-3.4, 3.82)])
L.bottle(1.6, -3.5)
L.board(values=[1, 5, 20, 5, 1], rows=6, tilt=24)
L.view(3.0)
L.write()
