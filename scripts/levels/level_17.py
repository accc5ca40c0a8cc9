#!/usr/bin/env python3
# Level 17: a hill of earth with a boulder in it; the bottle waits under the far side, and the
# juice runs short (a smaller emitter): a long detour spends too much of it.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(17)
L.ground(13, 9, outline=[(-6.5, 0), (6.5, 0), (6.5, 5.5), (2.5, 8.0), (0.5, 9.0), (-1.5, 8.6), (-6.5, 6.5)])
L.hole(-4.2, 6.6, 3.0)
L.emitter(-4.2, 9.2, capacity=300)
L.boulder(-1.2, 4.6, 1.3)
L.bottle(3.0, -3.5)
L.board(values=[1, 5, 10, 5, 1])
L.view(3.0)
L.write()
