#!/usr/bin/env python3
# Level 20: a chain of gates. The orange pool opens the green gate, the green juice opens the
# purple one, and the bottle needs both. Under the green gate a shelf of rock: the short way
# round it runs into a paddle spinning over a drain, the long way reaches the purple gate.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(20)
L.ground(13, 10)
L.hole(0.4, 10, 2.8)
L.emitter(0.4, 12.4, capacity=120)
L.gate(-4.0, 7.4, capacity=200)
L.slab(-4.4, 4.4, 1.2, 5.2)
L.turner(-4.9, 2.8, size=2.0, speed=160)
L.drain(-4.9, 1.45, width=1.6)
L.gate(3.6, 2.8, capacity=200, color=(0.7, 0.35, 1.0, 1.0))
L.bottle(-1.0, -3.5, water=230)
L.board(values=[2, 10, 5, 3, 1], tilt=30)
L.view(4.8)
L.write()
