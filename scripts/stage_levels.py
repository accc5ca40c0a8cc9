#!/usr/bin/env python3
# Writes the templates of the levels that teach the liquid stage's pieces, and the juicy ball
# templates the creature makes its balls from:
#   assets/levels/level_06.json  a drain beside the way to the bottle: keep the channel away
#   assets/levels/level_07.json  a creature that drinks more than one pool holds: bring both
#   assets/levels/level_11.json  a gate: the player's juice must open it to release the juice
#                                that fills the creature
# World units, y up, the main camera looks along +z. Run from anywhere; re-record the solution
# replays afterwards if the ground, the fluid or the cameras changed (docs/level.md).
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from levelkit import (BALL_COLOURS, bind, box, bottle_nodes, classic_board_node, creature_node, drain_node, edge, emitter_node, feedback_node,  # noqa: E402
                      fluid_node, from_root, hint_node, mesh, node)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")



def ground(R, holes):
    g = node("Ground", (-6.5, 0, 0), comps=[
        {"type": "DestructibleTerrain", "material": "Earth", "blockSize": 0.5, "simplifyEpsilonPercent": 2,
         "resolutionX": 26, "resolutionY": 16, "depth": 1.5},
        {"type": "DugEdgeRim", "width": 0.3, "material": "DugRim"}])
    hs = [node("Hole %d" % (i + 1), (x, y, 0), comps=[
        {"type": "AwakeCircleClipper", "terrain": R + "/Ground", "diameter": d, "segmentCount": 28}])
        for i, (x, y, d) in enumerate(holes)]
    carver = node("Touch Carver", comps=[
        {"type": "RuntimeCircleClipper", "terrain": R + "/Ground", "diameter": 1.2, "segmentCount": 10,
         "touchMoveDistance": 0.1, "onCut": bind("Dig", "Cut"), "onRelease": bind("Dig", "Release")}])
    walls = node("Side Walls", children=[
        node("Left", (-6.5, 0, 0), comps=edge(R + "/Side Walls/Left", [[0, 16], [0, 7.9]])),
        node("Right", (6.5, 0, 0), comps=edge(R + "/Side Walls/Right", [[0, 16], [0, 7.9]]))])
    return [g] + hs + [carver, walls]


def tracker(R, emitter_path):
    # The view: the nozzles and the goal on screen until the juice leaves them behind.
    return [node("Liquid Tracker", comps=[{"type": "FindMinimumYOfParticles", "solver": R + "/Fluid", "_emitter": emitter_path}]),
            node("Follow Marker", (0, 3, 0), comps=[{"type": "FollowLowestLiquid", "framed": True, "viewCenter": [0, 3.0],
                                                     "viewHeight": 23.1, "bottomMargin": 3}])]


def sky(material="Sky"):
    return node("Sky", (0, -8, 30), scale=(70, 90, 1), comps=mesh("Box", material))


def level(R, children):
    lv = node(R, comps=[{"type": "LevelObject"}], children=[feedback_node()] + children)
    del lv["position"]
    return lv


def write(name, data):
    with open(os.path.join(ROOT, "assets/levels", name), "w") as f:
        json.dump(from_root(data, data["name"]), f, indent=1)
        f.write("\n")


# --- Level 6: the drain lies on the straight way from the pool to the bottle.
R = "Level 06"
ORANGE = [1.0, 0.5, 0.12, 1.0]


def bottle_goal(x, y):
    return {"name": "Bottle", "x": x, "y": y, "water": 100, "balls": 5, "extent": 2.2, "patience": 4}


def creature_goal(x, y, water, juice=(1, 0.55, 0.12)):
    return {"name": "Creature", "x": x, "y": y, "water": water, "scale": 1.7, "grow": 1.45, "columns": 6, "rows": 2,
            "juice": list(juice)}


lv = level(R, [sky(), hint_node("Mind the drain!", 2.6, 9.9),
               fluid_node([emitter_node("Emitter", -3.5, 10.6, 420, ORANGE)])]
           + ground(R, [(-3.5, 8.0, 3.4)])
           + tracker(R, R + "/Fluid/Emitter")
           + [drain_node("Drain", 0.0, 3.6)]
           + bottle_nodes(bottle_goal(3.0, -3.5)) + [classic_board_node()])
write("level_06.json", lv)

# --- Level 7: the creature needs both pools.
R = "Level 07"
lv = level(R, [sky(), hint_node("Feed the creature:\nit drinks a lot!", 0, 9.7),
               fluid_node([emitter_node("Left Emitter", -3.8, 10.6, 230, ORANGE),
                           emitter_node("Right Emitter", 3.8, 10.6, 230, [1.0, 0.25, 0.35, 1.0])])]
           + ground(R, [(-3.8, 8.0, 3.0), (3.8, 8.0, 3.0)])
           + tracker(R, R + "/Fluid/Left Emitter")
           + [creature_node(creature_goal(0, -3.3, 330))] + [classic_board_node(blocker=False)])
write("level_07.json", lv)

# --- Level 11: the green juice is held in a gate until the player's juice reaches it.
R = "Level 11"
held = emitter_node("Held Emitter", 3.2, 4.6, 260, [0.35, 0.95, 0.3, 1.0], nozzle=False, gate="Fluid/Held Emitter/Gate")
lv = level(R, [sky(), hint_node("Open the gate\nwith your juice!", 2.4, 9.7),
               fluid_node([emitter_node("Emitter", -3.6, 10.6, 170, ORANGE), held])]
           + ground(R, [(-3.6, 8.0, 3.0), (3.2, 4.0, 3.1)])
           + tracker(R, R + "/Fluid/Emitter")
           + [creature_node(creature_goal(-0.5, -3.3, 300, juice=(0.4, 0.95, 0.3)))] + [classic_board_node(blocker=False)])
write("level_11.json", lv)

# --- The creature's balls.
for colour, material in zip(("red", "orange", "yellow", "green", "purple"), BALL_COLOURS):
    write("juicy_ball_%s.json" % colour, node("Juicy Ball", tag="Jelly", scale=(0.21, 0.21, 0.21), comps=[
        {"type": "Rigidbody2D", "mass": 4, "gravityScale": 1.2, "angularDrag": 0.5},
        {"type": "CircleCollider2D", "radius": 1.0, "material": {"friction": 0.2, "bounciness": 0.45}},
    ] + mesh("JuicyBall", material)))
