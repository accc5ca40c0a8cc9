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
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from levelkit import box, from_root, mesh, node  # noqa: E402  the kit's node helpers

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
BALL_COLOURS = ["JuicyRed", "JuicyOrange", "JuicyYellow", "JuicyGreen", "JuicyPurple"]


def bind(R, target, method="Play"): return [{"target": R + "/Feedback/" + target, "method": method}]


def feedback():
    """The sounds and vibrations of the level's moments, played through the services."""
    return node("Feedback", children=[
        node("Dig", comps=[{"type": "DigFeedback", "clip": "dig", "volume": 0.55}]),
        node("Splash", comps=[{"type": "FeedbackCue", "clip": "splash", "volume": 0.8, "haptic": "Soft"}]),
        node("Burst", comps=[{"type": "FeedbackCue", "clip": "burst", "volume": 1.0, "haptic": "Heavy"}]),
        node("Tick", comps=[{"type": "FeedbackCue", "clip": "tick", "volume": 0.45, "haptic": "Light"}]),
        node("Pop", comps=[{"type": "FeedbackCue", "clip": "pop", "volume": 0.8, "haptic": "Medium"}]),
    ])


def edge(path, points):
    """An edge collider that also holds fluid."""
    return [{"type": "EdgeCollider2D", "points": points}, {"type": "FluidCollider2D", "sourceCollider": path}]


def emitter(R, name, pos, capacity, colour, main=True, nozzle=True, extra=None, children=None):
    comps = [{"type": "FluidEmitter", "emissionSpeed": 4.0, "width": 0.4, "capacity": capacity, "color": colour},
             {"type": "EmitterController", "mainEmitter": main}] + (extra or [])
    kids = [node("Nozzle", (0, 0.45, 0.2), comps=mesh("Cylinder", "Nozzle"), scale=(0.7, 0.8, 0.7))] if nozzle else []
    return node(name, pos, comps=comps, children=kids + (children or []))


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
         "touchMoveDistance": 0.1, "onCut": bind(R, "Dig", "Cut"), "onRelease": bind(R, "Dig", "Release")}])
    walls = node("Side Walls", children=[
        node("Left", (-6.5, 0, 0), comps=edge(R + "/Side Walls/Left", [[0, 16], [0, 7.9]])),
        node("Right", (6.5, 0, 0), comps=edge(R + "/Side Walls/Right", [[0, 16], [0, 7.9]]))])
    return [g] + hs + [carver, walls]


def plinko(R, blocker=True):
    P = R + "/Plinko"
    bars = []
    rows = [4.8, 3.2, 1.6, 0.0, -1.6, -3.2, -4.8]
    for r, y in enumerate(rows):
        xs = [-4.8, -2.4, 0.0, 2.4, 4.8] if r % 2 == 0 else [-3.6, -1.2, 1.2, 3.6]
        for c, x in enumerate(xs):
            tilt = 28 if (r + c) % 2 == 0 else -28
            bars.append(node("Bar %d-%d" % (r + 1, c + 1), (x, y, 0), rot=(0, 0, tilt), comps=[
                box((1.0, 0.14), bounce=0.35), {"type": "PlinkoBar", "flashColor": [1.0, 0.9, 0.35, 1], "onHit": bind(R, "Tick")}]
                + mesh("PlinkoBar", "Peg")))
    points = [2, 5, 10, 3, 1]
    collectors = []
    for i, pt in enumerate(points):
        x = -5.0 + 2.5 * i
        collectors.append(node("Collector %d" % (i + 1), (x, -7.3, -0.6), scale=(0.66412, 0.66412, 0.66412), comps=[
            box((3.2, 1.2), trigger=True, offset=(0, -0.6)),
            {"type": "BallCollector", "point": pt, "textPrefab": "floating_number", "onCollect": bind(R, "Pop")},
            {"type": "TextMesh", "text": "x%d" % pt, "fontSize": 1.1, "color": [1, 1, 1, 1],
             "outlineColor": [0.1, 0.1, 0.25, 1], "outlineWidth": 0.08}],
            children=[node("Cup", (0, -1.0, 0.9), scale=(3.4, 1.6, 1.6), comps=mesh("Cup", "Cup"))]))
    dividers = [node("Divider %d" % i, (-6.25 + 2.5 * i, -7.5, 0), scale=(0.16, 2.2, 1), comps=[box()] + mesh("Box", "BoardWall"))
                for i in range(6)]
    return node("Plinko", (0, -15.2, 0), comps=[
        box((12.6, 1.0), trigger=True, offset=(0, 7.7)),
        {"type": "PlinkoController", "canvas": P + "/Score", "pointText": P + "/Score/Total"}],
        children=[
            node("Back", (0, -0.4, 1.6), scale=(13.2, 17.8, 0.2), comps=mesh("Box", "BoardBack")),
            node("Wall L", (-6.45, -0.5, 0), scale=(0.3, 17.6, 1), comps=[box()] + mesh("Box", "BoardWall")),
            node("Wall R", (6.45, -0.5, 0), scale=(0.3, 17.6, 1), comps=[box()] + mesh("Box", "BoardWall")),
            node("Floor", (0, -8.8, 0), scale=(13.2, 0.3, 1), comps=[box()] + mesh("Box", "BoardWall")),
        ] + ([node("Blocker", (0, 8.0, 0), scale=(12.6, 0.2, 1), comps=[box()] + mesh("Box", "Bar"))] if blocker else []) + [
            node("Plinko Camera", (0, -0.9, -21.5), comps=[
                {"type": "VirtualCamera", "priority": 1, "damping": [0, 0, 0], "lens": {"fieldOfView": 60}},
                {"type": "CameraNoise", "amplitudeGain": 0, "frequencyGain": 0}]),
            # The creature does not show the score display; the bottle does at the end of its slow motion.
            node("Score", (0, 7.2, -1.0), active=False, children=[
                node("Total", comps=[{"type": "TextMesh", "text": "x0", "fontSize": 1.8, "color": [1, 0.9, 0.3, 1],
                                      "outlineColor": [0.25, 0.1, 0.0, 1], "outlineWidth": 0.1}])]),
        ] + bars + collectors + dividers)


def tracker(R, emitter_path):
    # The view: the nozzles and the goal on screen until the juice leaves them behind.
    return [node("Liquid Tracker", comps=[{"type": "FindMinimumYOfParticles", "solver": R + "/Fluid", "_emitter": emitter_path}]),
            node("Follow Marker", (0, 3, 0), comps=[{"type": "FollowLowestLiquid", "framed": True, "viewCenter": [0, 3.0],
                                                     "viewHeight": 23.1, "bottomMargin": 3}])]


def hint(text, pos=(2.4, 9.7, -0.5)):
    return node("Hint", pos, comps=[{"type": "TextMesh", "text": text, "fontSize": 0.62, "color": [1, 1, 1, 1],
                                      "outlineColor": [0.15, 0.2, 0.45, 1], "outlineWidth": 0.06}])


def sky(material="Sky"):
    return node("Sky", (0, -8, 30), scale=(70, 90, 1), comps=mesh("Box", material))


def bottle(R, pos):
    """The bottle of level 1, at pos, counting only the juice over its body."""
    B = R + "/Bottle"
    balls = []
    spots = [(-0.45, -1.7), (0.45, -1.7), (0.0, -1.05), (-0.45, -0.4), (0.45, -0.4)]
    for i, (x, y) in enumerate(spots):
        balls.append(node("Ball %d" % (i + 1), (x, y, 0), tag="Jelly", scale=(0.22, 0.22, 0.22), comps=[
            {"type": "Rigidbody2D", "mass": 4, "gravityScale": 1.2, "angularDrag": 0.5},
            {"type": "CircleCollider2D", "radius": 1.0, "material": {"friction": 0.2, "bounciness": 0.45}},
        ] + mesh("JuicyBall", BALL_COLOURS[i])))
    cents = [[0.233, -0.744, 0.233], [-0.233, -0.744, 0.233], [-0.233, -0.744, -0.233], [0.233, -0.744, -0.233],
             [0.095, 0.640, 0.235], [-0.235, 0.640, 0.095], [-0.095, 0.640, -0.235], [0.235, 0.640, -0.095]]
    spins = [[120, 60, 200], [-90, 150, -160], [140, -80, 120], [-160, -120, 90], [80, 200, -140], [-200, 90, 160],
             [100, -160, -90], [-120, 110, 180]]
    shards = [node("Shard %d" % i, (2.2 * c[0], 2.2 * c[1], 0.2 + 2.2 * c[2]), scale=(2.2, 2.2, 2.2), comps=[
        {"type": "DebrisBody", "mass": 0.04, "radius": 0.25, "angularDrag": 0.1, "angularVelocity": spins[i]}],
        children=[node("Piece", (-c[0], -c[1], -c[2]), comps=[
            {"type": "MeshFilter", "mesh": "BottleShard%d" % i}, {"type": "MeshRenderer", "material": "Glass"}])])
        for i, c in enumerate(cents)]
    b = node("Bottle", pos, comps=[
        {"type": "BottleController", "_materials": BALL_COLOURS, "fracturedBottle": B + "/Fractured", "solver": R + "/Fluid",
         "vCam": B + "/Close-up Camera", "plincoCam": R + "/Plinko/Plinko Camera", "blocker": R + "/Plinko/Blocker",
         "plinkoController": R + "/Plinko", "line": B + "/Fill Line", "scaleSpeed": 1, "timeBeforeNextStage": 4,
         "timeToWait": 1, "explosionRadius": 4, "explosionForce": 8, "explosionUpward": 0.6, "waterToBrokeGlass": 100,
         "extent": {"enabled": True, "width": 2.2}, "onFirstWater": bind(R, "Splash"), "onBurst": bind(R, "Burst")}],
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
        ] + balls + [node("Fractured", active=False, children=shards)])
    splash = node("Burst Splash", (pos[0], pos[1], -0.5), comps=[
        {"type": "ParticleEffect", "burstCount": 70, "lifetime": 1.1, "speed": 7, "speedJitter": 0.6, "spreadAngle": 360,
         "gravity": [0, -12, 0], "drag": 0.8, "startSize": 0.38, "endSize": 0.06,
         "startColor": [1, 0.55, 0.12, 1], "endColor": [1, 0.75, 0.2, 0]},
        {"type": "BurstSplash", "bottle": B}])
    return [b, splash]


def creature(R, pos, water, scale=1.7, max_scale=1.45, columns=6, rows=2, juice=(1, 0.55, 0.12)):
    """A round creature with a face, drinking what falls into the bowl on its head."""
    C = R + "/Creature"
    pieces = []
    for i in range(6):
        a = -math.pi / 2 + i * 2 * math.pi / 6  # the piece's middle angle, from the face round
        d = (0.22 * math.cos(a), 0.0, 0.22 * math.sin(a))
        pieces.append(node("Piece %d" % i, (scale * d[0], scale * d[1], scale * d[2]), scale=(scale, scale, scale), comps=[
            {"type": "DebrisBody", "mass": 0.05, "radius": 0.3, "angularDrag": 0.1,
             "angularVelocity": [90 + 40 * i, -120 + 30 * i, 150 - 50 * i]},
            {"type": "Lifetime", "seconds": 1.4, "shrinkSeconds": 0.9}],
            children=[node("Mesh", (-d[0], -d[1], -d[2]), comps=mesh("CreaturePiece%d" % i, "Creature"))]))
    half = 0.56  # the bowl's rim, in the creature's own units (its body has radius 0.5)
    c = node("Creature", pos, scale=(scale, scale, scale), comps=[
        {"type": "AnimalWithWater", "columns": columns, "rows": rows, "vCam": C + "/Close-up Camera",
         "plinkoCam": R + "/Plinko/Plinko Camera", "waterForExplosion": water, "solver": R + "/Fluid",
         "minimumParticles": R + "/Liquid Tracker", "explosionForce": 0.6, "renderer": C + "/Body",
         "destroyeableMesh": C + "/Broken", "explosionParticle": C + "/Splash",
         "juicyBall": ["juicy_ball_%s" % k for k in ("red", "orange", "yellow", "green", "purple")],
         "maxScale": max_scale, "extent": {"enabled": True, "width": 1.0 * scale},
         "onFirstWater": bind(R, "Splash"), "onBurst": bind(R, "Burst")}],
        children=[
            node("Body", (0, 0, 0), rot=(0, 0, 0), comps=mesh("Creature", "Creature") + [
                {"type": "CreatureWobble", "creature": C}]),
            # The open mouth on top: juice that falls in sinks below the creature's middle.
            node("Bowl", (0, 0, 0), comps=edge(C + "/Bowl", [[-half, 0.62], [-0.3, -0.08], [0.3, -0.08], [half, 0.62]])),
            node("Close-up Camera", (0, 0.9 / scale, -13 / scale), comps=[
                {"type": "VirtualCamera", "priority": 1, "damping": [0, 0, 0], "lens": {"fieldOfView": 50}},
                {"type": "CameraNoise", "amplitudeGain": 0, "frequencyGain": 0, "rotationAmplitude": [0.6, 0.6, 0.3], "frequency": 1},
                {"type": "Lifetime", "seconds": 6}]),
            node("Broken", active=False, scale=(1 / scale, 1 / scale, 1 / scale), comps=[{"type": "Lifetime", "seconds": 1.5}],
                 children=pieces),
            node("Splash", (0, 0, -0.5 / scale), comps=[
                {"type": "ParticleEffect", "burstCount": 90, "lifetime": 1.2, "speed": 8, "speedJitter": 0.6, "spreadAngle": 360,
                 "gravity": [0, -12, 0], "drag": 0.8, "startSize": 0.42, "endSize": 0.06,
                 "startColor": [juice[0], juice[1], juice[2], 1], "endColor": [1, 0.8, 0.3, 0]},
                {"type": "Lifetime", "seconds": 3}]),
        ])
    return c


def drain(R, name, pos, width=1.6, depth=0.7):
    """A pit with a grate that swallows the juice that touches it and stops its emitter."""
    D = R + "/" + name
    w, h = width / 2, depth
    return node(name, pos, comps=edge(D, [[-w, 0.05], [-w, -h], [w, -h], [w, 0.05]]) + [
        {"type": "TryDestroy", "solver": R + "/Fluid"},
        {"type": "DrainVisual", "drain": D, "splash": D + "/Gurgle", "grate": D + "/Grate"}],
        children=[
            node("Pit", (0, -h / 2, -0.05), scale=(width, h * 2, 1), comps=mesh("DrainPit", "DrainPit")),
            node("Grate", (0, 0.02, -0.3), scale=(width * 1.08, 0.55, 1.5), comps=mesh("DrainGrate", "DrainGrate")),
            node("Gurgle", (0, 0, -0.6), comps=[
                {"type": "ParticleEffect", "burstCount": 6, "lifetime": 0.45, "speed": 1.6, "speedJitter": 0.5,
                 "spreadAngle": 70, "direction": [0, 1, 0], "gravity": [0, -4, 0], "drag": 1.5, "startSize": 0.16,
                 "endSize": 0.03, "startColor": [0.25, 0.18, 0.3, 0.9], "endColor": [0.1, 0.08, 0.12, 0]}]),
            node("Label", (0, 0.65, -0.5), comps=[{"type": "TextMesh", "text": "DRAIN", "fontSize": 0.34, "color": [1, 0.85, 0.85, 1],
                                                  "outlineColor": [0.3, 0.05, 0.1, 1], "outlineWidth": 0.05}]),
        ])


def level(R, children):
    lv = node(R, comps=[{"type": "LevelObject"}], children=[feedback()] + children)
    del lv["position"]
    return lv


def write(name, data):
    with open(os.path.join(ROOT, "assets/levels", name), "w") as f:
        json.dump(from_root(data, data["name"]), f, indent=1)
        f.write("\n")


def fluid(R, emitters, radius=0.11):
    return node("Fluid", comps=[
        {"type": "FluidSolver", "particleRadius": 0.05, "viscosity": 0.25, "cohesion": 0.05},
        {"type": "FluidLiquidView", "radius": radius}], children=emitters)


# --- Level 6: the drain lies on the straight way from the pool to the bottle.
R = "Level 06"
lv = level(R, [sky(), hint("Mind the drain!", (2.6, 9.9, -0.5)),
               fluid(R, [emitter(R, "Emitter", (-3.5, 10.6, 0), 420, [1.0, 0.5, 0.12, 1.0])])]
           + ground(R, [(-3.5, 8.0, 3.4)])
           + tracker(R, R + "/Fluid/Emitter")
           + [drain(R, "Drain", (0.0, 3.6, 0))]
           + bottle(R, (3.0, -3.5, 0)) + [plinko(R)])
write("level_06.json", lv)

# --- Level 7: the creature needs both pools.
R = "Level 07"
lv = level(R, [sky(), hint("Feed the creature:\nit drinks a lot!", (0, 9.7, -0.5)),
               fluid(R, [emitter(R, "Left Emitter", (-3.8, 10.6, 0), 230, [1.0, 0.5, 0.12, 1.0]),
                         emitter(R, "Right Emitter", (3.8, 10.6, 0), 230, [1.0, 0.25, 0.35, 1.0])])]
           + ground(R, [(-3.8, 8.0, 3.0), (3.8, 8.0, 3.0)])
           + tracker(R, R + "/Fluid/Left Emitter")
           + [creature(R, (0, -3.3, 0), 330)] + [plinko(R, blocker=False)])
write("level_07.json", lv)

# --- Level 11: the green juice is held in a gate until the player's juice reaches it.
R = "Level 11"
G = R + "/Fluid/Held Emitter/Gate"
gate = node("Gate", (0, -0.55, 0), rot=(0, 0, 90), scale=(0.5, 0.5, 0.5), layer=6, comps=[
    {"type": "EdgeCollider2D", "points": [[round(2.4 * math.cos(i * 2 * math.pi / 32), 5), round(2.4 * math.sin(i * 2 * math.pi / 32), 5)]
                                          for i in range(32)]},
    {"type": "FluidCollider2D", "sourceCollider": G},
    {"type": "TestCollision", "_feedback": G + "/Feedback", "NumEdges": 32},
    {"type": "GateVisual", "gate": G, "membrane": G + "/Membrane", "ring": G + "/Ring"}],
    children=[
        node("Ring", (0, 0, -0.1), scale=(2.4, 2.4, 2.4), comps=mesh("GateRing", "GateRing")),
        node("Membrane", (0, 0, 0.15), scale=(2.35, 2.35, 1), comps=mesh("GateMembrane", "GateMembrane")),
        node("Feedback", (0, 0, -0.3), scale=(2.6, 2.6, 1), comps=mesh("FeedbackRing", "FeedbackRing") + [{"type": "Feedback"}]),
    ])
held = emitter(R, "Held Emitter", (3.2, 4.6, 0), 260, [0.35, 0.95, 0.3, 1.0], nozzle=False,
               extra=[{"type": "FluidParticleRenderer"}], children=[gate])
lv = level(R, [sky(), hint("Open the gate\nwith your juice!", (2.4, 9.7, -0.5)),
               fluid(R, [emitter(R, "Emitter", (-3.6, 10.6, 0), 170, [1.0, 0.5, 0.12, 1.0]), held])]
           + ground(R, [(-3.6, 8.0, 3.0), (3.2, 4.0, 3.1)])
           + tracker(R, R + "/Fluid/Emitter")
           + [creature(R, (-0.5, -3.3, 0), 300, juice=(0.4, 0.95, 0.3))] + [plinko(R, blocker=False)])
write("level_11.json", lv)

# --- The creature's balls.
for colour, material in zip(("red", "orange", "yellow", "green", "purple"), BALL_COLOURS):
    write("juicy_ball_%s.json" % colour, node("Juicy Ball", tag="Jelly", scale=(0.21, 0.21, 0.21), comps=[
        {"type": "Rigidbody2D", "mass": 4, "gravityScale": 1.2, "angularDrag": 0.5},
        {"type": "CircleCollider2D", "radius": 1.0, "material": {"friction": 0.2, "bounciness": 0.45}},
    ] + mesh("JuicyBall", material)))
