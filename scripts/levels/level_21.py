#!/usr/bin/env python3
# Level 21: two pools, one bottle that needs both. The right pool sits over a slab; the straight
# way from the left pool runs into a drain.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(21)
L.ground(13, 9)
L.hole(-4.2, 9, 2.8)
L.hole(3.4, 9, 2.8)
L.emitter(-4.2, 11.4, capacity=200)
L.emitter(3.4, 11.4, capacity=200, color=(0.95, 0.2, 0.45, 1.0))
L.slab(1.6, 5.6, 6.6, 6.6)
L.drain(-0.9, 4.3)
L.bottle(2.4, -3.5, water=220)
L.board(values=[1, 3, 10, 5, 2])
L.view(4.4)
L.write()
