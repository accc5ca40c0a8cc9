#!/usr/bin/env python3
# Level 9: three pools, a creature and a bottle. The creature drinks more than one pool holds:
# two pools must go to it, the third to the bottle.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(9)
L.ground(13, 8)
for x in (-4.4, 0, 4.4):
    L.hole(x, 8, 3.0)
L.emitter(-4.4, 10.6, capacity=200)
L.emitter(0, 10.6, capacity=200, color=(1.0, 0.75, 0.15, 1.0))
L.emitter(4.4, 10.6, capacity=200, color=(1.0, 0.28, 0.4, 1.0))
L.creature(-2.6, -3.3, water=330)
L.bottle(3.4, -3.5)
L.board(values=[5, 10, 3, 2, 1], layout="funnel")
L.view(3.0)
L.write()
