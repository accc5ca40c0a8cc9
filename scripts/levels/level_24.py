#!/usr/bin/env python3
# Level 24: two pools, two goals, a drain between them. The orange pool fills the bottle round a
# boulder; the red pool is too small for the creature, but it can open the gate whose green juice
# fills it. The drain waits under the gate's pocket for a channel that strays left.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(24)
L.ground(13, 8)
L.hole(-4.0, 8, 3.0)
L.hole(4.2, 8, 2.4)
L.emitter(-4.0, 10.6, capacity=220)
L.emitter(4.2, 10.6, capacity=72, color=(1.0, 0.28, 0.4, 1.0))
L.boulder(-3.9, 4.4, 1.3)
L.gate(1.4, 4.6, capacity=280)
L.drain(-0.6, 2.4, width=1.4)
L.bottle(-3.9, -3.5)
L.creature(3.4, -3.3, water=240)
L.board(values=[3, 10, 2, 5, 20], widths=[2, 2, 2, 2, 1.2])
L.view(3.0)
L.write()
