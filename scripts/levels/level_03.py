#!/usr/bin/env python3
# Level 3: two bottles, each under its own pool. One stroke fills one bottle; the level is won
# when both have burst.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(3)
L.ground(13, 8)
L.hole(-3.2, 8, 3.0)
L.hole(3.2, 8, 3.0)
L.emitter(-3.2, 10.6, capacity=300)
L.emitter(3.2, 10.6, capacity=300, color=(1.0, 0.28, 0.4, 1.0))
L.bottle(-3.2, -3.5)
L.bottle(3.2, -3.5)
L.board(values=[2, 5, 10, 5, 2])
L.view(3.0)
L.hint("Fill both\nbottles!", 0, 9.7, 0.5)
L.write()
