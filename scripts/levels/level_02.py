#!/usr/bin/env python3
# Level 2: the bottle is off to the side; dig a slope from the pool down to it.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(2)
L.ground(13, 8)
L.hole(-3.5, 8, 3.4)
L.emitter(-3.5, 10.6)
L.bottle(3.6, -3.5)
L.board(values=[1, 3, 10, 3, 1])
L.view(3.0)
L.hint("Dig downhill\nto the bottle!", 2.6, 9.7)
L.write()
