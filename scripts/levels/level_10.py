#!/usr/bin/env python3
# Level 10: rocks, a drain and two bottles. A shelf lies under the left pool; the way round its
# open end passes a drain, so the channel must turn back under the shelf at once. A boulder sits
# under the right pool.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(10)
L.ground(13, 8)
L.hole(-3.6, 8, 3.0)
L.hole(3.6, 8, 3.0)
L.emitter(-3.6, 10.6, capacity=300)
L.emitter(3.6, 10.6, capacity=300, color=(1.0, 0.28, 0.4, 1.0))
L.slab(-6.6, 4.7, -1.6, 5.6)
L.drain(0.1, 3.3)
L.boulder(3.7, 4.3, 1.25)
L.bottle(-3.4, -3.5)
L.bottle(3.6, -3.5)
L.board(values=[2, 10, 3, 20, 3], widths=[3, 2, 3, 1.2, 3])
L.view(3.0)
L.write()
