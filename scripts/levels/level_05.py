#!/usr/bin/env python3
# Level 5: a shelf of rock with one narrow gap, away from the line between the nozzle and the bottle.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(5)
L.ground(13, 8)
L.hole(-3, 8, 3.4)
L.emitter(-3, 10.6)
L.rock([(-6.6, 3.0), (1.0, 3.0), (1.3, 3.7), (1.0, 4.6), (-6.6, 4.6)])
L.rock([(2.7, 3.0), (6.6, 3.0), (6.6, 4.6), (2.6, 4.6), (2.4, 3.8)])
L.bottle(-2.2, -3.5)
L.board(values=[1, 10, 5, 3, 2])
L.view(3.0)
L.write()
