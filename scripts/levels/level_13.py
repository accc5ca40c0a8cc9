#!/usr/bin/env python3
# Level 13: a turner spins in a pocket under the pool, between two drains: juice that falls
# through the pocket is churned into them. Keep the juice away: take it round the pocket.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(13)
L.ground(13, 8)
L.hole(-1.8, 8, 3.0)
L.emitter(-1.8, 10.6, capacity=200)
L.turner(-1.8, 4.4, size=2.6, speed=-200)
L.drain(-0.3, 3.5, width=1.4)
L.drain(-3.3, 3.5, width=1.4)
L.bottle(2.7, -3.5)
L.board(values=[1, 5, 10, 20, 2], layout="sparse")
L.view(3.0)
L.write()
