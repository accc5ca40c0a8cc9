#!/usr/bin/env python3
# Level 29: two small pools on two steps of ground; neither alone fills the bottle. A shelf of
# rock under the lower pool sends its juice the long way round.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(29)
L.ground(13, 8, outline=[(-6.5, 0), (6.5, 0), (6.5, 5.5), (1.2, 5.5), (0.2, 8.0), (-6.5, 8.0)])
L.hole(-3.6, 8, 2.6)
L.emitter(-3.6, 10.6, capacity=88)
L.hole(3.6, 5.5, 2.6)
L.emitter(3.6, 8.1, capacity=88, color=(1.0, 0.25, 0.35, 1.0))
L.slab(-0.8, 2.4, 6.6, 3.2)
L.bottle(-2.6, -3.5, water=130, patience=6)
L.board(values=[5, 10, 2, 1, 3], tilt=30)
L.view(3.0)
L.write()
