#!/usr/bin/env python3
# Level 8: two bottles, two pools. The right pool runs straight down; a shelf of rock lies under
# the left pool, so its juice must go round the shelf's open end.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(8)
L.ground(13, 8)
L.hole(-3.4, 8, 3.0)
L.hole(3.4, 8, 3.0)
L.emitter(-3.4, 10.6, capacity=300)
L.emitter(3.4, 10.6, capacity=300, color=(1.0, 0.28, 0.4, 1.0))
L.slab(-6.6, 3.6, -1.4, 4.6)
L.bottle(-3.4, -3.5)
L.bottle(3.4, -3.5)
L.board(values=[3, 10, 5, 10, 3])
L.view(3.0)
L.write()
