#!/usr/bin/env python3
# Level 3: a rock lies between the pool and the bottle; dig around it.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(3)
L.ground(13, 8)
L.hole(0, 8, 3.4)
L.emitter(0, 10.6)
L.slab(-2.6, 2.2, 2.6, 5.2)
L.bottle(0, -3.5)
L.board(values=[2, 5, 10, 5, 2])
L.view(3.0)
L.hint("Rocks can't be dug:\ngo around!", 3.2, 10.3, 0.5)
L.write()
