#!/usr/bin/env python3
# Writes the level 1 template (assets/levels/level_01.json) and its floating number: the board's
# bars and collectors are laid out here rather than by hand. Run from anywhere; re-record the
# solution replay afterwards if the ground, the fluid or the cameras changed (docs/level.md).
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from levelkit import box, from_root, mesh, node  # noqa: E402  the kit's node helpers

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
F = R + "/Feedback"
def bind(target, method="Play"): return [{"target": F + "/" + target, "method": method}]
feedback = node("Feedback", comps=[], children=[
    node("Dig", comps=[{"type": "DigFeedback", "clip": "dig", "volume": 0.55}]),
    node("Splash", comps=[{"type": "FeedbackCue", "clip": "splash", "volume": 0.8, "haptic": "Soft"}]),
    node("Burst", comps=[{"type": "FeedbackCue", "clip": "burst", "volume": 1.0, "haptic": "Heavy"}]),
    node("Tick", comps=[{"type": "FeedbackCue", "clip": "tick", "volume": 0.45, "haptic": "Light"}]),
    node("Pop", comps=[{"type": "FeedbackCue", "clip": "pop", "volume": 0.8, "haptic": "Medium"}]),
])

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
# the close-up camera and the shattered model.
B = R + "/Bottle"
balls = []
colors = ["JuicyRed", "JuicyOrange", "JuicyYellow", "JuicyGreen", "JuicyPurple"]
spots = [(-0.45, -1.7), (0.45, -1.7), (0.0, -1.05), (-0.45, -0.4), (0.45, -0.4)]
for i, (x, y) in enumerate(spots):
    balls.append(node("Ball %d" % (i + 1), (x, y, 0), tag="Jelly", scale=(0.22, 0.22, 0.22), comps=[
        {"type": "Rigidbody2D", "mass": 4, "gravityScale": 1.2, "angularDrag": 0.5},
        {"type": "CircleCollider2D", "radius": 1.0, "material": {"friction": 0.2, "bounciness": 0.45}},
        ] + mesh("JuicyBall", colors[i])))
# Each shard's node sits at the piece's centre, so it flies off and shrinks about itself.
cents = [[0.233, -0.744, 0.233], [-0.233, -0.744, 0.233], [-0.233, -0.744, -0.233], [0.233, -0.744, -0.233],
         [0.095, 0.640, 0.235], [-0.235, 0.640, 0.095], [-0.095, 0.640, -0.235], [0.235, 0.640, -0.095]]
spins = [[120, 60, 200], [-90, 150, -160], [140, -80, 120], [-160, -120, 90], [80, 200, -140], [-200, 90, 160], [100, -160, -90], [-120, 110, 180]]
shards = [node("Shard %d" % i, (2.2 * c[0], 2.2 * c[1], 0.2 + 2.2 * c[2]), scale=(2.2, 2.2, 2.2), comps=[
    {"type": "DebrisBody", "mass": 0.04, "radius": 0.25, "angularDrag": 0.1, "angularVelocity": spins[i]}],
    children=[node("Piece", (-c[0], -c[1], -c[2]), comps=[
        {"type": "MeshFilter", "mesh": "BottleShard%d" % i}, {"type": "MeshRenderer", "material": "Glass"}])])
    for i, c in enumerate(cents)]
bottle = node("Bottle", (0, -3.5, 0), comps=[
    {"type": "BottleController", "_materials": colors, "fracturedBottle": B + "/Fractured", "solver": R + "/Fluid",
     "vCam": B + "/Close-up Camera", "plincoCam": R + "/Plinko/Plinko Camera", "blocker": R + "/Plinko/Blocker",
     "plinkoController": R + "/Plinko", "line": B + "/Fill Line", "scaleSpeed": 1, "timeBeforeNextStage": 4,
     "timeToWait": 1, "explosionRadius": 4, "explosionForce": 8, "explosionUpward": 0.6, "waterToBrokeGlass": 100,
     "extent": {"enabled": True, "width": 2.2},
     "onFirstWater": bind("Splash"), "onBurst": bind("Burst")}],
  children=[
    node("Glass", (0, 0, 0.2), scale=(2.2, 2.2, 2.2), comps=mesh("Bottle", "Glass")),
    node("Juice", (0, -2.0, 0.25), scale=(1.85, 0.001, 1.85), comps=mesh("Cylinder", "Juice") + [
        {"type": "BottleJuice", "bottle": B, "bottom": -2.05, "maxHeight": 2.4}]),
    node("Wall L", (-1.02, -0.45, 0), comps=[box((0.14, 3.4))]),
    node("Wall R", (1.02, -0.45, 0), comps=[box((0.14, 3.4))]),
    node("Floor", (0, -2.12, 0), comps=[box((2.2, 0.14))]),
    node("Fill Line", (0, 1.7, 0)),
    node("Close-up Camera", (0, 0.6, -13), comps=[
        {"type": "VirtualCamera", "priority": 1, "damping": [0, 0, 0], "lens": {"fieldOfView": 50}},
        {"type": "CameraNoise", "amplitudeGain": 0, "frequencyGain": 0, "rotationAmplitude": [0.6, 0.6, 0.3], "frequency": 1}]),
  ] + balls + [node("Fractured", active=False, comps=[], children=shards)])

# --- Plinko board centred at (0, -12.5).
P = R + "/Plinko"
bars = []
rows = [4.8, 3.2, 1.6, 0.0, -1.6, -3.2, -4.8]
for r, y in enumerate(rows):
    xs = [-4.8, -2.4, 0.0, 2.4, 4.8] if r % 2 == 0 else [-3.6, -1.2, 1.2, 3.6]
    for c, x in enumerate(xs):
        tilt = 28 if (r + c) % 2 == 0 else -28
        bars.append(node("Bar %d-%d" % (r + 1, c + 1), (x, y, 0), rot=(0, 0, tilt), comps=[
            box((1.0, 0.14), bounce=0.35), {"type": "PlinkoBar", "flashColor": [1.0, 0.9, 0.35, 1], "onHit": bind("Tick")}] + mesh("PlinkoBar", "Peg")))
points = [2, 5, 10, 3, 1]
collectors = []
for i, pt in enumerate(points):
    x = -5.0 + 2.5 * i
    collectors.append(node("Collector %d" % (i + 1), (x, -7.3, -0.6), scale=(0.66412, 0.66412, 0.66412), comps=[
        box((3.2, 1.2), trigger=True, offset=(0, -0.6)),
        {"type": "BallCollector", "point": pt, "textPrefab": "floating_number", "onCollect": bind("Pop")},
        {"type": "TextMesh", "text": "x%d" % pt, "fontSize": 1.1, "color": [1, 1, 1, 1], "outlineColor": [0.1, 0.1, 0.25, 1], "outlineWidth": 0.08}],
      children=[node("Cup", (0, -1.0, 0.9), scale=(3.4, 1.6, 1.6), comps=mesh("Cup", "Cup"))]))
dividers = [node("Divider %d" % i, (-6.25 + 2.5 * i, -7.5, 0), scale=(0.16, 2.2, 1), comps=[box()] + mesh("Box", "BoardWall")) for i in range(6)]
plinko = node("Plinko", (0, -15.2, 0), comps=[
    box((12.6, 1.0), trigger=True, offset=(0, 7.7)),
    {"type": "PlinkoController", "canvas": P + "/Score", "pointText": P + "/Score/Total"}],
  children=[
    node("Back", (0, -0.4, 1.6), scale=(13.2, 17.8, 0.2), comps=mesh("Box", "BoardBack")),
    node("Wall L", (-6.45, -0.5, 0), scale=(0.3, 17.6, 1), comps=[box()] + mesh("Box", "BoardWall")),
    node("Wall R", (6.45, -0.5, 0), scale=(0.3, 17.6, 1), comps=[box()] + mesh("Box", "BoardWall")),
    node("Floor", (0, -8.8, 0), scale=(13.2, 0.3, 1), comps=[box()] + mesh("Box", "BoardWall")),
    node("Blocker", (0, 8.0, 0), scale=(12.6, 0.2, 1), comps=[box()] + mesh("Box", "Bar")),
    node("Plinko Camera", (0, -0.9, -21.5), comps=[
        {"type": "VirtualCamera", "priority": 1, "damping": [0, 0, 0], "lens": {"fieldOfView": 60}},
        {"type": "CameraNoise", "amplitudeGain": 0, "frequencyGain": 0}]),
    node("Score", (0, 7.2, -1.0), active=False, comps=[], children=[
        node("Total", comps=[{"type": "TextMesh", "text": "x0", "fontSize": 1.8, "color": [1, 0.9, 0.3, 1],
                             "outlineColor": [0.25, 0.1, 0.0, 1], "outlineWidth": 0.1}])]),
  ] + bars + collectors + dividers)

hint = node("Hint", (2.4, 9.7, -0.5), comps=[{"type": "TextMesh", "text": "Dig a path\nto the bottle!", "fontSize": 0.62,
    "color": [1, 1, 1, 1], "outlineColor": [0.15, 0.2, 0.45, 1], "outlineWidth": 0.06}])
splash = node("Burst Splash", (0, -3.5, -0.5), comps=[
    {"type": "ParticleEffect", "burstCount": 70, "lifetime": 1.1, "speed": 7, "speedJitter": 0.6, "spreadAngle": 360,
     "gravity": [0, -12, 0], "drag": 0.8, "startSize": 0.38, "endSize": 0.06,
     "startColor": [1, 0.55, 0.12, 1], "endColor": [1, 0.75, 0.2, 0]},
    {"type": "BurstSplash", "bottle": B}])
sky = node("Sky", (0, -8, 30), scale=(70, 90, 1), comps=mesh("Box", "Sky"))
level = node(R, comps=[{"type": "LevelObject"}], children=[sky, hint, feedback, fluid, walls, ground, hole, carver, tracker, marker, bottle, splash, plinko])
del level["position"]
json.dump(from_root(level, R), open(os.path.join(ROOT, "assets/levels/level_01.json"), "w"), indent=1)
json.dump({"name": "Floating Number", "components": [
    {"type": "TextMesh", "text": "0", "fontSize": 1.3, "color": [1, 0.92, 0.35, 1], "outlineColor": [0.3, 0.1, 0.0, 1], "outlineWidth": 0.1}]},
    open(os.path.join(ROOT, "assets/levels/floating_number.json"), "w"), indent=1)
