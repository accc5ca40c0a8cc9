#!/usr/bin/env python3
# Level 27: little juice, and two caves: the straight way opens one, the easy curve the other,
# and juice that runs into a cave pools there. The way threads between them.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(27)
L.ground(13, 8)
L.hole(-4, 8, 3.0)
L.emitter(-4, 10.6, capacity=168)
L.hole(-0.8, 1.9, 3.2)
L.hole(2.6, 5.4, 2.6)
L.bottle(3.0, -3.5)
L.board(values=[10, 3, 1, 3, 10], tilt=32)
L.view(3.0)
L.write()
