#!/usr/bin/env python3
# Level 25: two pools, two bottles. The orange juice must go round the open end of a shelf and
# back under it; under the red pool a turner spins over a drain, so the red juice goes round it,
# close to the orange way: the two channels must not meet, or one bottle takes both juices.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(25)
L.ground(13, 8)
L.hole(-0.4, 8, 3.0)
L.hole(4.4, 8, 2.6)
L.emitter(-0.4, 10.6, capacity=240)
L.emitter(4.4, 10.6, capacity=200, color=(1.0, 0.28, 0.4, 1.0))
L.slab(-6.6, 3.6, -1.4, 4.4)
L.turner(4.4, 3.9, size=2.2, speed=-150)
L.drain(4.4, 1.9, width=1.6)
L.bottle(-3.8, -3.5)
L.bottle(3.0, -3.5)
L.board(values=[10, 2, 5, 2, 10], layout="funnel", tilt=26)
L.view(3.0)
L.write()
