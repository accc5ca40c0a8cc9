#!/usr/bin/env python3
# Writes the level 1 template (assets/levels/level_01.json) and its floating number: the board's
# bars and collectors are laid out here rather than by hand. Run from anywhere; re-record the
# solution replay afterwards if the ground, the fluid or the cameras changed (docs/level.md).
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from levelkit import (bind, bottle_nodes, classic_board_node, feedback_node, from_root, hint_node,  # noqa: E402
                      mesh, node)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
R = "Level 01"

# --- Fluid: solver, the main emitter above the ground, walls that keep the pool on screen.
fluid = node("Fluid", comps=[
    {"type": "FluidSolver", "particleRadius": 0.05, "viscosity": 0.25, "cohesion": 0.05,
     # Juice that leaves the level (below the board, beside the screen) is retired.
     "boundsMin": [-7.5, -25.0], "boundsMax": [7.5, 16.0]},
    {"type": "FluidLiquidView", "radius": 0.11}],
  children=[
    node("Emitter", (-2.5, 10.6, 0), comps=[
        {"type": "FluidEmitter", "emissionSpeed": 4.0, "width": 0.4, "capacity": 380, "color": [1.0, 0.5, 0.12, 1.0]},
        {"type": "EmitterController", "mainEmitter": True}],
      children=[node("Nozzle", (0, 0.45, 0.2), comps=mesh("Cylinder", "Nozzle"), scale=(0.7, 0.8, 0.7))]),
  ])
walls = node("Side Walls", comps=[], children=[
    node("Left", (-6.5, 0, 0), comps=[{"type": "EdgeCollider2D", "points": [[0, 16], [0, 7.9]]},
                                     {"type": "FluidCollider2D", "sourceCollider": R + "/Side Walls/Left"}]),
    node("Right", (6.5, 0, 0), comps=[{"type": "EdgeCollider2D", "points": [[0, 16], [0, 7.9]]},
                                      {"type": "FluidCollider2D", "sourceCollider": R + "/Side Walls/Right"}]),
])

# --- Ground 13 x 8 above y = 0, and the hole the water pours into.
ground = node("Ground", (-6.5, 0, 0), comps=[
    {"type": "DestructibleTerrain", "material": "Earth", "blockSize": 0.5, "simplifyEpsilonPercent": 2,
     "resolutionX": 26, "resolutionY": 16, "depth": 1.5},
    {"type": "DugEdgeRim", "width": 0.3, "material": "DugRim"}])
hole = node("Starter Hole", (-2.5, 8.0, 0), comps=[
    {"type": "AwakeCircleClipper", "terrain": R + "/Ground", "diameter": 3.4, "segmentCount": 28}])
# --- Feedback: the sounds and vibrations of the level's moments, played through the services.
feedback = feedback_node()

carver = node("Touch Carver", comps=[
    {"type": "RuntimeCircleClipper", "terrain": R + "/Ground", "diameter": 1.2, "segmentCount": 10, "touchMoveDistance": 0.1,
     "onCut": bind("Dig", "Cut"), "onRelease": bind("Dig", "Release")}])

# --- Tracker and marker.
tracker = node("Liquid Tracker", comps=[
    {"type": "FindMinimumYOfParticles", "solver": R + "/Fluid", "_emitter": R + "/Fluid/Emitter"}])
# The view: the nozzle and the bottle on screen until the juice reaches the bottle.
marker = node("Follow Marker", (0, 3, 0), comps=[{"type": "FollowLowestLiquid", "framed": True, "viewCenter": [0, 3.0],
                                                  "viewHeight": 23.1, "bottomMargin": 3, "lowestCenter": 3.0}])

# --- Bottle at (0, -3.5): glass 2.2 wide, walls and floor that hold the balls, the fill line,
# the close-up camera, the shattered model and the burst's splash.
bottle, splash = bottle_nodes({"name": "Bottle", "x": 0, "y": -3.5, "water": 100, "balls": 5, "extent": 2.2, "patience": 4})

# --- The board under the bottle.
plinko = classic_board_node()

hint = hint_node("Dig a path\nto the bottle!", 2.4, 9.7)
sky = node("Sky", (0, -8, 30), scale=(70, 90, 1), comps=mesh("Box", "Sky"))
level = node(R, comps=[{"type": "LevelObject"}], children=[sky, hint, feedback, fluid, walls, ground, hole, carver, tracker, marker, bottle, splash, plinko])
del level["position"]
json.dump(from_root(level, R), open(os.path.join(ROOT, "assets/levels/level_01.json"), "w"), indent=1)
json.dump({"name": "Floating Number", "components": [
    {"type": "TextMesh", "text": "0", "fontSize": 1.3, "color": [1, 0.92, 0.35, 1], "outlineColor": [0.3, 0.1, 0.0, 1], "outlineWidth": 0.1}]},
    open(os.path.join(ROOT, "assets/levels/floating_number.json"), "w"), indent=1)
