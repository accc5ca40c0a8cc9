#!/usr/bin/env python3
# Level 16: a long way down. Two shelves of rock from either side: the juice must switch back
# under each one.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(16)
L.ground(13, 12)
L.hole(3.6, 12, 3.2)
L.emitter(3.6, 14.6)
L.slab(-6.6, 8.4, 2.4, 9.3)
L.slab(-2.4, 4.4, 6.6, 5.3)
L.bottle(2.8, -3.5, patience=6)
L.board(values=[2, 3, 5, 10, 20], tilt=24)
L.view(4.9, 23.4)
L.write()
