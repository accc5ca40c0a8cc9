#!/usr/bin/env python3
# Level 22: two pools, two goals, a spine of rock between them. Each side has a drain on its
# straight way down; below the spine the two channels must stay apart, or the first goal to
# burst takes both juices with it.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from levelkit import Level

L = Level(22)
L.ground(13, 9)
L.hole(-3.8, 9, 2.8)
L.hole(3.8, 9, 2.8)
L.emitter(-3.8, 11.4, capacity=220)
L.emitter(3.8, 11.4, capacity=340, color=(0.95, 0.2, 0.45, 1.0))
L.slab(-0.4, 2.6, 0.4, 9.1)
L.drain(-3.7, 5.0)
L.boulder(3.7, 6.0, 1.1)
L.drain(5.3, 3.4, width=1.4)
L.bottle(-3.0, -3.5)
L.creature(3.2, -3.3, water=280, juice=(0.95, 0.2, 0.45))
L.board(values=[5, 2, 10, 2, 5], layout="funnel")
L.view(4.4)
L.write()
