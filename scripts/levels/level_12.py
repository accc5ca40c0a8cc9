#!/usr/bin/env python3
# Level 12: two gates. The orange pool is too small for the bottle: it must open a gate (the green
# one, or the purple one lower down, which the green juice can open too) whose juice fills it.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(12)
L.ground(13, 8)
L.hole(-3.6, 8, 2.6)
L.emitter(-3.6, 10.6, capacity=80)
L.gate(2.8, 5.3, capacity=140)
L.gate(-2.6, 1.9, capacity=220, color=(0.7, 0.35, 1.0, 1.0))
L.bottle(2.6, -3.5, patience=5)
L.board(values=[1, 3, 5, 10, 5])
L.view(3.0)
L.write()
