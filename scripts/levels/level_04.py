#!/usr/bin/env python3
# Level 4: two rocks. One lies under the pool; the way round it on the left runs onto the second.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(4)
L.ground(13, 8)
L.hole(0, 8, 3.4)
L.emitter(0, 10.6)
L.slab(-2.7, 4.1, 2.7, 5.3)
L.slab(-6.6, 1.2, -0.9, 2.4)
L.bottle(0.4, -3.5)
L.board(values=[3, 5, 10, 2, 1])
L.view(3.0)
L.write()
