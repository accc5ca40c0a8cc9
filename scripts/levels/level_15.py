#!/usr/bin/env python3
# Level 15: two juices, two bottles, one gap. A shelf from the left wall leaves the orange juice
# only the gap in the middle; the red juice must go round the far end of its own shelf; if both
# go through the gap they run into one bottle, and its burst takes both away.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(15)
L.ground(13, 8)
L.hole(-3.4, 8, 3.0)
L.hole(2.6, 8, 3.0)
L.emitter(-3.4, 10.6, capacity=260)
L.emitter(2.6, 10.6, capacity=260, color=(1.0, 0.28, 0.4, 1.0))
L.slab(-6.6, 4.6, -0.6, 5.5)
L.slab(0.7, 4.6, 4.9, 5.5)
L.drain(1.5, 3.2, width=1.4)
L.bottle(-3.4, -3.5)
L.bottle(3.6, -3.5)
L.board(values=[10, 2, 5, 2, 10], widths=[1.3, 2, 2, 2, 1.3])
L.view(3.0)
L.write()
