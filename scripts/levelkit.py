"""The level kit: the pieces of a level template, so that a level is a short file.

A level file (scripts/levels/level_NN.py) describes what is special about the level and calls
write(); everything else (the fluid, the touch carver, the tracker, the bottle with its balls and
shards, the plinko board and its cameras, the sounds) comes from here with the values level 1 was
tuned with. References inside a template start at its root ("Fluid/Emitter"), so no piece names
the level. Coordinates are world units of the level, y up; the view is 13 units wide.

    from levelkit import Level
    L = Level(2)
    L.ground(13, 8)                     # x from -6.5 to 6.5, y from 0 to 8
    L.hole(-3.5, 8, 3.4)                # the pool the juice pours into
    L.emitter(-3.5, 10.6)
    L.bottle(3.5, -3.5)
    L.board(values=[2, 5, 10, 3, 1])
    L.view(3, 23.1)
    L.write()
"""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# The looks of the chapters of ten: ground, rocks, sky, board.
CHAPTERS = [
    {"earth": "Earth", "rock": "Rock", "sky": "Sky", "back": "BoardBack", "wall": "BoardWall", "peg": "Peg"},
    {"earth": "EarthClay", "rock": "RockSand", "sky": "SkyDusk", "back": "BoardBackPlum", "wall": "BoardWallPlum", "peg": "PegGold"},
    {"earth": "EarthDark", "rock": "RockSlate", "sky": "SkyNight", "back": "BoardBackTeal", "wall": "BoardWallTeal", "peg": "PegMint"},
]
BALL_COLOURS = ["JuicyRed", "JuicyOrange", "JuicyYellow", "JuicyGreen", "JuicyPurple"]
BLOCK = 0.5


def node(name, pos=(0, 0, 0), comps=None, children=None, scale=None, rot=None, tag=None, active=None, layer=None):
    n = {"name": name, "position": list(pos)}
    if tag:
        n["tag"] = tag
    if active is not None:
        n["active"] = active
    if layer is not None:
        n["layer"] = layer
    if rot:
        n["rotation"] = list(rot)
    if scale:
        n["scale"] = list(scale)
    n["components"] = comps or []
    if children:
        n["children"] = children
    return n


def from_root(tree, root):
    """References written as paths from the level's own name, made relative to the template's
    root, so the template never names itself."""
    prefix = root + "/"
    if isinstance(tree, dict):
        return {k: from_root(v, root) for k, v in tree.items()}
    if isinstance(tree, list):
        return [from_root(v, root) for v in tree]
    if isinstance(tree, str) and tree.startswith(prefix):
        return tree[len(prefix):]
    return tree


def mesh(m, mat):
    return [{"type": "MeshFilter", "mesh": m}, {"type": "MeshRenderer", "material": mat}]


def box(size=(1, 1), trigger=False, offset=None, bounce=None):
    c = {"type": "BoxCollider2D", "size": list(size)}
    if trigger:
        c["isTrigger"] = True
    if offset:
        c["offset"] = list(offset)
    if bounce is not None:
        c["material"] = {"friction": 0.2, "bounciness": bounce}
    return c


def edge(path, points):
    """An edge collider that also holds fluid (path: its node, from the template's root)."""
    return [{"type": "EdgeCollider2D", "points": points}, {"type": "FluidCollider2D", "sourceCollider": path}]


def bind(target, method="Play"):
    return [{"target": "Feedback/" + target, "method": method}]


def off_seams(v):
    """Moves a coordinate that lies on a line between blocks a hair off it (an outline edge along
    such a line would get no collider)."""
    k = v / BLOCK
    return v + 0.02 if abs(k - round(k)) < 1e-6 else v


# --- Pieces shared by every template writer (paths in them are from the template's root) -------
def feedback_node():
    """The sounds and vibrations of the level's moments, played through the services."""
    return node("Feedback", children=[
        node("Dig", comps=[{"type": "DigFeedback", "clip": "dig", "volume": 0.55}]),
        node("Splash", comps=[{"type": "FeedbackCue", "clip": "splash", "volume": 0.8, "haptic": "Soft"}]),
        node("Burst", comps=[{"type": "FeedbackCue", "clip": "burst", "volume": 1.0, "haptic": "Heavy"}]),
        node("Tick", comps=[{"type": "FeedbackCue", "clip": "tick", "volume": 0.45, "haptic": "Light"}]),
        node("Pop", comps=[{"type": "FeedbackCue", "clip": "pop", "volume": 0.8, "haptic": "Medium"}]),
    ])


def hint_node(text, x, y, size=0.62):
    return node("Hint", (x, y, -0.5), comps=[{"type": "TextMesh", "text": text, "fontSize": size, "color": [1, 1, 1, 1],
                                              "outlineColor": [0.15, 0.2, 0.45, 1], "outlineWidth": 0.06}])


def emitter_node(name, x, y, capacity, color, speed=4.0, main=True, nozzle=True, gate=None):
    """An emitter with its nozzle; gate: the path of a gate that holds its juice (see gate_node)."""
    comps = [{"type": "FluidEmitter", "emissionSpeed": speed, "width": 0.4, "capacity": capacity, "color": list(color)},
             {"type": "EmitterController", "mainEmitter": main}]
    children = []
    if nozzle:
        children.append(node("Nozzle", (0, 0.45, 0.2), comps=mesh("Cylinder", "Nozzle"), scale=(0.7, 0.8, 0.7)))
    if gate:
        comps.append({"type": "FluidParticleRenderer"})
        children.append(gate_node(gate))
    return node(name, (x, y, 0), comps=comps, children=children)


def fluid_node(emitters, view_radius=0.11):
    return node("Fluid", comps=[
        {"type": "FluidSolver", "particleRadius": 0.05, "viscosity": 0.25, "cohesion": 0.05},
        {"type": "FluidLiquidView", "radius": view_radius}], children=emitters)


def gate_node(G):
    """The ring that holds an emitter's juice until juice of another emitter touches it (G: its path)."""
    import math
    ring = [[round(2.4 * math.cos(i * 2 * math.pi / 32), 5), round(2.4 * math.sin(i * 2 * math.pi / 32), 5)] for i in range(32)]
    return node("Gate", (0, -0.55, 0), rot=(0, 0, 90), scale=(0.5, 0.5, 0.5), layer=6, comps=[
        {"type": "EdgeCollider2D", "points": ring},
        {"type": "FluidCollider2D", "sourceCollider": G},
        {"type": "TestCollision", "_feedback": G + "/Feedback", "NumEdges": 32},
        {"type": "GateVisual", "gate": G, "membrane": G + "/Membrane", "ring": G + "/Ring"}],
        children=[
            node("Ring", (0, 0, -0.1), scale=(2.4, 2.4, 2.4), comps=mesh("GateRing", "GateRing")),
            node("Membrane", (0, 0, 0.15), scale=(2.35, 2.35, 1), comps=mesh("GateMembrane", "GateMembrane")),
            node("Feedback", (0, 0, -0.3), scale=(2.6, 2.6, 1), comps=mesh("FeedbackRing", "FeedbackRing") + [{"type": "Feedback"}]),
        ])


def drain_node(name, x, y, width=1.6, depth=0.7):
    """A pit with a grate whose rim is at (x, y): it swallows the juice that touches it."""
    w, h = width / 2, depth
    return node(name, (x, y, 0), comps=edge(name, [[-w, 0.05], [-w, -h], [w, -h], [w, 0.05]]) + [
        {"type": "TryDestroy", "solver": "Fluid"},
        {"type": "DrainVisual", "drain": name, "splash": name + "/Gurgle", "grate": name + "/Grate"}],
        children=[
            node("Pit", (0, -h / 2, -0.05), scale=(width, h * 2, 1), comps=mesh("DrainPit", "DrainPit")),
            node("Grate", (0, 0.02, -0.3), scale=(width * 1.08, 0.55, 1.5), comps=mesh("DrainGrate", "DrainGrate")),
            node("Gurgle", (0, 0, -0.6), comps=[
                {"type": "ParticleEffect", "burstCount": 6, "lifetime": 0.45, "speed": 1.6, "speedJitter": 0.5,
                 "spreadAngle": 70, "direction": [0, 1, 0], "gravity": [0, -4, 0], "drag": 1.5, "startSize": 0.16,
                 "endSize": 0.03, "startColor": [0.25, 0.18, 0.3, 0.9], "endColor": [0.1, 0.08, 0.12, 0]}]),
            node("Label", (0, 0.65, -0.5), comps=[{"type": "TextMesh", "text": "DRAIN", "fontSize": 0.34,
                                                  "color": [1, 0.85, 0.85, 1], "outlineColor": [0.3, 0.05, 0.1, 1],
                                                  "outlineWidth": 0.05}]),
        ])


def bottle_nodes(g):
    """A bottle and its burst splash (g: the kit's goal record: name, x, y, water, balls, extent,
    patience)."""
    balls = []
    spots = [(-0.45, -1.7), (0.45, -1.7), (0.0, -1.05), (-0.45, -0.4), (0.45, -0.4), (0.0, 0.25)][:g["balls"]]
    colours = [BALL_COLOURS[i % len(BALL_COLOURS)] for i in range(len(spots))]
    for i, (bx, by) in enumerate(spots):
        balls.append(node("Ball %d" % (i + 1), (bx, by, 0), tag="Jelly", scale=(0.22, 0.22, 0.22), comps=[
            {"type": "Rigidbody2D", "mass": 4, "gravityScale": 1.2, "angularDrag": 0.5},
            {"type": "CircleCollider2D", "radius": 1.0, "material": {"friction": 0.2, "bounciness": 0.45}},
        ] + mesh("JuicyBall", colours[i])))
    cents = [[0.233, -0.744, 0.233], [-0.233, -0.744, 0.233], [-0.233, -0.744, -0.233], [0.233, -0.744, -0.233],
             [0.095, 0.640, 0.235], [-0.235, 0.640, 0.095], [-0.095, 0.640, -0.235], [0.235, 0.640, -0.095]]
    spins = [[120, 60, 200], [-90, 150, -160], [140, -80, 120], [-160, -120, 90], [80, 200, -140], [-200, 90, 160],
             [100, -160, -90], [-120, 110, 180]]
    shards = [node("Shard %d" % i, (2.2 * c[0], 2.2 * c[1], 0.2 + 2.2 * c[2]), scale=(2.2, 2.2, 2.2), comps=[
        {"type": "DebrisBody", "mass": 0.04, "radius": 0.25, "angularDrag": 0.1, "angularVelocity": spins[i]}],
        children=[node("Piece", (-c[0], -c[1], -c[2]), comps=[
            {"type": "MeshFilter", "mesh": "BottleShard%d" % i}, {"type": "MeshRenderer", "material": "Glass"}])])
        for i, c in enumerate(cents)]
    B = g["name"]
    bottle = node(B, (g["x"], g["y"], 0), comps=[
        {"type": "BottleController", "_materials": colours, "fracturedBottle": B + "/Fractured", "solver": "Fluid",
         "vCam": B + "/Close-up Camera", "plincoCam": "Plinko/Plinko Camera", "blocker": "Plinko/Blocker",
         "plinkoController": "Plinko", "line": B + "/Fill Line", "scaleSpeed": 1, "timeBeforeNextStage": g["patience"],
         "timeToWait": 1, "explosionRadius": 4, "explosionForce": 8, "explosionUpward": 0.6,
         "waterToBrokeGlass": g["water"], "extent": {"enabled": True, "width": g["extent"]},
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
                {"type": "CameraNoise", "amplitudeGain": 0, "frequencyGain": 0, "rotationAmplitude": [0.6, 0.6, 0.3],
                 "frequency": 1}]),
        ] + balls + [node("Fractured", active=False, comps=[], children=shards)])
    splash = node("Burst Splash" if B == "Bottle" else B + " Burst Splash", (g["x"], g["y"], -0.5), comps=[
        {"type": "ParticleEffect", "burstCount": 70, "lifetime": 1.1, "speed": 7, "speedJitter": 0.6, "spreadAngle": 360,
         "gravity": [0, -12, 0], "drag": 0.8, "startSize": 0.38, "endSize": 0.06,
         "startColor": [1, 0.55, 0.12, 1], "endColor": [1, 0.75, 0.2, 0]},
        {"type": "BurstSplash", "bottle": B}])
    return [bottle, splash]


def creature_node(g):
    """A creature (g: the kit's goal record: name, x, y, water, scale, grow, columns, rows, juice)."""
    import math
    C, scale = g["name"], g["scale"]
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
    juice = g["juice"]
    return node(C, (g["x"], g["y"], 0), scale=(scale, scale, scale), comps=[
        {"type": "AnimalWithWater", "columns": g["columns"], "rows": g["rows"], "vCam": C + "/Close-up Camera",
         "plinkoCam": "Plinko/Plinko Camera", "waterForExplosion": g["water"], "solver": "Fluid",
         "minimumParticles": "Liquid Tracker", "explosionForce": 0.6, "renderer": C + "/Body",
         "destroyeableMesh": C + "/Broken", "explosionParticle": C + "/Splash",
         "juicyBall": ["juicy_ball_%s" % k for k in ("red", "orange", "yellow", "green", "purple")],
         "maxScale": g["grow"], "extent": {"enabled": True, "width": 1.0 * scale},
         "onFirstWater": bind("Splash"), "onBurst": bind("Burst")}],
        children=[
            node("Body", (0, 0, 0), rot=(0, 0, 0), comps=mesh("Creature", "Creature") + [{"type": "CreatureWobble", "creature": C}]),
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


def classic_board_node(blocker=True):
    """The board level 1 was tuned with: seven rows of bars over five collectors worth 2, 5, 10, 3
    and 1. blocker: the bar that holds the balls until a bottle starts the board."""
    P = "Plinko"
    bars = []
    rows = [4.8, 3.2, 1.6, 0.0, -1.6, -3.2, -4.8]
    for r, y in enumerate(rows):
        xs = [-4.8, -2.4, 0.0, 2.4, 4.8] if r % 2 == 0 else [-3.6, -1.2, 1.2, 3.6]
        for c, x in enumerate(xs):
            tilt = 28 if (r + c) % 2 == 0 else -28
            bars.append(node("Bar %d-%d" % (r + 1, c + 1), (x, y, 0), rot=(0, 0, tilt), comps=[
                box((1.0, 0.14), bounce=0.35), {"type": "PlinkoBar", "flashColor": [1.0, 0.9, 0.35, 1], "onHit": bind("Tick")}]
                + mesh("PlinkoBar", "Peg")))
    points = [2, 5, 10, 3, 1]
    collectors = []
    for i, pt in enumerate(points):
        x = -5.0 + 2.5 * i
        collectors.append(node("Collector %d" % (i + 1), (x, -7.3, -0.6), scale=(0.66412, 0.66412, 0.66412), comps=[
            box((3.2, 1.2), trigger=True, offset=(0, -0.6)),
            {"type": "BallCollector", "point": pt, "textPrefab": "floating_number", "onCollect": bind("Pop")},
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


class Level:
    def __init__(self, number, chapter=None):
        self.number = number
        self.name = "Level %02d" % number
        self.look = CHAPTERS[(number - 1) // 10 % len(CHAPTERS) if chapter is None else chapter]
        self.children = []
        self.ground_origin = None
        self.emitters = []
        self.goals = []
        self.board_spec = None
        self.view_spec = None
        self.hint_spec = None
        self.walls_top = None

    # --- Ground ------------------------------------------------------------------------------
    def ground(self, width=13, height=8, x=None, y=0, outline=None, depth=1.5):
        """A grid of diggable ground, width x height, its bottom-left corner at (x, y) (x defaults
        to centred). outline: points in level coordinates; only what lies inside is ground."""
        x = -width / 2 if x is None else x
        self.ground_origin = (x, y)
        comp = {"type": "DestructibleTerrain", "material": self.look["earth"], "blockSize": BLOCK,
                "simplifyEpsilonPercent": 2, "resolutionX": int(round(width / BLOCK)),
                "resolutionY": int(round(height / BLOCK)), "depth": depth}
        if outline:
            comp["outline"] = [[round(off_seams(px - x), 4), round(off_seams(py - y), 4)] for px, py in outline]
        self.children.append(node("Ground", (x, y, 0), comps=[comp, {"type": "DugEdgeRim", "width": 0.3, "material": "DugRim"}]))
        self.walls_top = y + height
        return self

    def hole(self, x, y, diameter=3.4):
        """A hole dug when the level starts (the pool under a nozzle, a pocket, a pre-cut tunnel)."""
        n = sum(1 for c in self.children if c["name"].startswith("Hole"))
        self.children.append(node("Hole %d" % (n + 1), (x, y, 0), comps=[
            {"type": "AwakeCircleClipper", "terrain": "Ground", "diameter": diameter, "segmentCount": 28}]))
        return self

    def tunnel(self, points, diameter=1.2):
        """A channel dug when the level starts, along points."""
        for i in range(len(points) - 1):
            (ax, ay), (bx, by) = points[i], points[i + 1]
            steps = max(1, int(((bx - ax) ** 2 + (by - ay) ** 2) ** 0.5 / 0.15))
            for k in range(steps + (1 if i == len(points) - 2 else 0)):
                t = k / steps
                self.hole(ax + (bx - ax) * t, ay + (by - ay) * t, diameter)
        return self

    def rock(self, points, name=None, material=None):
        """Ground that cannot be dug, as an outline in level coordinates."""
        n = sum(1 for c in self.children if c["name"].startswith("Rock"))
        self.children.append(node(name or "Rock %d" % (n + 1), (0, 0, -0.05), comps=[
            {"type": "RockOutline", "points": [[px, py] for px, py in points], "depth": 1.6,
             "material": material or self.look["rock"]}]))
        return self

    def slab(self, x0, y0, x1, y1, name=None):
        """A rectangular rock from (x0, y0) to (x1, y1)."""
        return self.rock([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], name)

    def boulder(self, x, y, r, sides=9, name=None):
        """A roundish rock of radius r."""
        import math
        pts = []
        for i in range(sides):
            a = 2 * math.pi * i / sides + 0.3
            k = 1.0 + 0.12 * math.sin(3.7 * i + x)
            pts.append((round(x + r * k * math.cos(a), 3), round(y + r * k * math.sin(a), 3)))
        return self.rock(pts, name)

    # --- Fluid -------------------------------------------------------------------------------
    def emitter(self, x, y, capacity=380, color=(1.0, 0.5, 0.12, 1.0), speed=4.0, main=True, name=None, nozzle=True):
        """An emitter pouring `capacity` particles. The first is "Emitter", the one the tracker
        follows. main=False: a secondary emitter, off until the tracked juice comes within 10
        units of it (then the tracker switches it on)."""
        self.emitters.append({"x": x, "y": y, "capacity": capacity, "color": list(color), "speed": speed, "main": main,
                              "name": name, "nozzle": nozzle})
        return self

    def gate(self, x, y, capacity=260, color=(0.35, 0.95, 0.3, 1.0), pocket=3.1, name=None):
        """Juice held in a ring (radius 1.2, centre (x, y)) until juice of another emitter touches
        it; the held juice shows black until then. The ring sits in a pocket dug at the start."""
        self.emitters.append({"x": x, "y": round(y + 0.55, 4), "capacity": capacity, "color": list(color), "speed": 4.0,
                              "main": False, "name": name or self._numbered("Held Emitter", self.emitters, "gate"),
                              "nozzle": False, "gate": True})
        return self.hole(x, round(y - 0.05, 4), pocket)

    def _numbered(self, base, items, key):
        n = sum(1 for i in items if i.get(key))
        return base if n == 0 else "%s %d" % (base, n + 1)

    # --- Things in the juice's way -----------------------------------------------------------
    def drain(self, x, y, width=1.6, depth=0.7, name=None):
        """A pit with a grate at (x, y) (its rim): juice that touches it is gone, and its emitter
        stops pouring. Put it inside the ground beside the way: digging into it loses the juice."""
        name = name or ("Drain" if not any(c["name"].startswith("Drain") for c in self.children) else
                        "Drain %d" % (1 + sum(1 for c in self.children if c["name"].startswith("Drain"))))
        self.children.append(drain_node(name, x, y, width, depth))
        return self

    def turner(self, x, y, size=2.4, speed=-90, pocket=None, name=None):
        """A paddle of two crossed blades, `size` from tip to tip, spinning at `speed` degrees a
        second (negative: clockwise) in a pocket dug at the start (diameter `pocket`, by default a
        little more than the paddle). Juice that runs into its pocket is thrown about."""
        n = sum(1 for c in self.children if c["name"].startswith("Turner"))
        name = name or ("Turner" if n == 0 else "Turner %d" % (n + 1))
        self.hole(x, y, pocket or round(size + 0.9, 3))
        half, t = size / 2, 0.09
        blades = []
        for k, angle in enumerate((0, 90)):
            path = "%s/Blade %d" % (name, k + 1)
            blades.append(node("Blade %d" % (k + 1), rot=(0, 0, angle), comps=edge(path, [
                [-half, -t], [half, -t], [half, t], [-half, t], [-half, -t]]) + [box((size, 2 * t))]))
        self.children.append(node(name, (x, y, -0.1), comps=[{"type": "Turner", "turnSpeed": speed}], children=[
            node("Paddle", (0, 0, 0), scale=(size, size, 1.2), comps=mesh("TurnerPaddle", "TurnerPaddle")),
        ] + blades))
        return self

    # --- Goals and board ---------------------------------------------------------------------
    def bottle(self, x, y, water=100, balls=5, extent=2.2, patience=4, name=None):
        """A bottle whose centre is at (x, y): it takes the juice that sinks below its fill line
        (1.7 above the centre) within its width, and bursts after `water` particles; `patience`
        seconds after its first juice it gives up (a thin trickle does not fill it). A level may
        have several goals: it is won when every one has burst."""
        name = name or self._numbered("Bottle", self.goals, "bottle")
        self.goals.append({"kind": "bottle", "bottle": True, "name": name, "x": x, "y": y, "water": water,
                           "balls": balls, "extent": extent, "patience": patience})
        return self

    def creature(self, x, y, water=300, scale=1.7, grow=1.45, columns=6, rows=2, juice=(1, 0.55, 0.12), name=None):
        """A round creature at (x, y) with a bowl on its head: it drinks the juice that falls in
        (below its middle, within its width) and bursts after `water` particles into
        columns x rows balls. It has no patience: a creature that never fills never ends the level."""
        name = name or self._numbered("Creature", self.goals, "creature")
        self.goals.append({"kind": "creature", "creature": True, "name": name, "x": x, "y": y, "water": water,
                           "scale": scale, "grow": grow, "columns": columns, "rows": rows, "juice": list(juice)})
        return self

    @property
    def goal(self):
        """The lowest goal: the board hangs under it and the view keeps it in sight."""
        return min(self.goals, key=lambda g: g["y"]) if self.goals else None

    def board(self, values=(2, 5, 10, 3, 1), rows=7, tilt=28, top=None, layout="grid", widths=None):
        """The plinko board under the lowest goal: rows of tilted bars over collectors worth values.
        layout: "grid" (bars tilted in turn), "funnel" (every bar slopes down to the middle),
        "split" (every bar slopes down to the sides), "sparse" (every other bar left out).
        widths: the collectors' relative widths (equal by default), e.g. a narrow cup for a big value."""
        self.board_spec = {"values": list(values), "rows": rows, "tilt": tilt, "top": top, "layout": layout,
                           "widths": list(widths) if widths else None}
        return self

    def view(self, center_y, height=23.1, center_x=0, bottom_margin=3):
        """What the level camera shows at the start: centre and height in world units."""
        self.view_spec = {"y": center_y, "h": height, "x": center_x, "m": bottom_margin}
        return self

    def hint(self, text, x, y, size=0.62):
        self.hint_spec = (text, x, y, size)
        return self

    # --- Writing -----------------------------------------------------------------------------
    def _fluid(self):
        kids = []
        for i, e in enumerate(self.emitters):
            name = e.get("name") or ("Emitter" if i == 0 else "Emitter %d" % (i + 1))
            kids.append(emitter_node(name, e["x"], e["y"], e["capacity"], e["color"], e["speed"], e["main"],
                                     e.get("nozzle", True), "Fluid/%s/Gate" % name if e.get("gate") else None))
        return fluid_node(kids)

    def _walls(self):
        # Keep the pool on screen: walls at the sides of the view above the ground.
        top = self.walls_top if self.walls_top is not None else 8
        return node("Side Walls", children=[
            node(side, (x, 0, 0), comps=[{"type": "EdgeCollider2D", "points": [[0, top + 8], [0, top - 0.1]]},
                                          {"type": "FluidCollider2D", "sourceCollider": "Side Walls/" + side}])
            for side, x in (("Left", -6.5), ("Right", 6.5))])

    def _board(self):
        spec = dict({"values": [2, 5, 10, 3, 1], "rows": 7, "tilt": 28, "top": None, "layout": "grid", "widths": None},
                    **(self.board_spec or {}))
        g = self.goal
        top = spec["top"] if spec["top"] is not None else g["y"] - 3.5
        cy = top - 8.2  # the board's centre: its trigger lies 7.7 above it
        values = spec["values"]
        n = len(values)
        cw = 12.5 / n  # collector width
        layout = spec["layout"]
        bars = []
        ys = [4.8 - 1.6 * r for r in range(spec["rows"])]
        for r, by in enumerate(ys):
            xs = [-4.8, -2.4, 0.0, 2.4, 4.8] if r % 2 == 0 else [-3.6, -1.2, 1.2, 3.6]
            for c, bx in enumerate(xs):
                if layout == "sparse" and (r + c) % 2 == 1:
                    continue
                t = spec["tilt"] if (r + c) % 2 == 0 else -spec["tilt"]
                if layout == "funnel" and bx != 0:
                    t = -spec["tilt"] if bx < 0 else spec["tilt"]  # low end towards the middle
                elif layout == "split" and bx != 0:
                    t = spec["tilt"] if bx < 0 else -spec["tilt"]  # low end towards the wall
                bars.append(node("Bar %d-%d" % (r + 1, c + 1), (bx, by, 0), rot=(0, 0, t), comps=[
                    box((1.0, 0.14), bounce=0.35), {"type": "PlinkoBar", "flashColor": [1.0, 0.9, 0.35, 1], "onHit": bind("Tick")}]
                    + mesh("PlinkoBar", self.look["peg"])))
        # Collector edges from the left wall (x -6.25) to the right one (6.25).
        if spec["widths"]:
            ws = spec["widths"]
            assert len(ws) == n, "one width per collector"
            edges = [-6.25]
            for w in ws:
                edges.append(edges[-1] + 12.5 * w / sum(ws))
        else:
            edges = [-6.25 + cw * i for i in range(n + 1)]
        collectors = []
        for i, pt in enumerate(values):
            w = edges[i + 1] - edges[i] if spec["widths"] else cw
            x = (edges[i] + edges[i + 1]) / 2 if spec["widths"] else -6.25 + cw * (i + 0.5)
            collectors.append(node("Collector %d" % (i + 1), (round(x, 3), -7.3, -0.6), scale=(0.66412, 0.66412, 0.66412), comps=[
                box((round(w * 0.85 / 0.66412, 3), 1.2), trigger=True, offset=(0, -0.6)),
                {"type": "BallCollector", "point": pt, "textPrefab": "floating_number", "onCollect": bind("Pop")},
                {"type": "TextMesh", "text": "x%d" % pt, "fontSize": (1.1 if n <= 5 else 0.9) if w > 1.9 else 0.75, "color": [1, 1, 1, 1],
                 "outlineColor": [0.1, 0.1, 0.25, 1], "outlineWidth": 0.08}],
                children=[node("Cup", (0, -1.0, 0.9), scale=(round(w * 0.9 / 0.66412, 3), 1.6, 1.6), comps=mesh("Cup", "Cup"))]))
        dividers = [node("Divider %d" % i, (round(e, 3), -7.5, 0), scale=(0.16, 2.2, 1), comps=[box()] + mesh("Box", self.look["wall"]))
                    for i, e in enumerate(edges)]
        # A bottle switches the blocker off when it starts; a level of creatures only has none.
        blocker = [node("Blocker", (0, 8.0, 0), scale=(12.6, 0.2, 1), comps=[box()] + mesh("Box", "Bar"))] \
            if any(x["kind"] == "bottle" for x in self.goals) else []
        P = "Plinko"
        return node("Plinko", (0, round(cy, 3), 0), comps=[
            box((12.6, 1.0), trigger=True, offset=(0, 7.7)),
            {"type": "PlinkoController", "canvas": P + "/Score", "pointText": P + "/Score/Total"}],
            children=[
                node("Back", (0, -0.4, 1.6), scale=(13.2, 17.8, 0.2), comps=mesh("Box", self.look["back"])),
                node("Wall L", (-6.45, -0.5, 0), scale=(0.3, 17.6, 1), comps=[box()] + mesh("Box", self.look["wall"])),
                node("Wall R", (6.45, -0.5, 0), scale=(0.3, 17.6, 1), comps=[box()] + mesh("Box", self.look["wall"])),
                node("Floor", (0, -8.8, 0), scale=(13.2, 0.3, 1), comps=[box()] + mesh("Box", self.look["wall"])),
            ] + blocker + [
                node("Plinko Camera", (0, -0.9, -21.5), comps=[
                    {"type": "VirtualCamera", "priority": 1, "damping": [0, 0, 0], "lens": {"fieldOfView": 60}},
                    {"type": "CameraNoise", "amplitudeGain": 0, "frequencyGain": 0}]),
                node("Score", (0, 7.2, -1.0), active=False, comps=[], children=[
                    node("Total", comps=[{"type": "TextMesh", "text": "x0", "fontSize": 1.8, "color": [1, 0.9, 0.3, 1],
                                          "outlineColor": [0.25, 0.1, 0.0, 1], "outlineWidth": 0.1}])]),
            ] + bars + collectors + dividers)

    def _goal_nodes(self):
        out = []
        for g in self.goals:
            if g["kind"] == "creature":
                out.append(creature_node(g))
                continue
            out += bottle_nodes(g)
        return out

    def template(self):
        assert self.emitters and self.goals and self.ground_origin, "a level needs ground, an emitter and a goal"
        g = self.goal
        v = self.view_spec or {"y": 3, "h": 23.1, "x": 0, "m": 3}
        kids = [node("Sky", (0, g["y"] - 4.5, 30), scale=(70, 90, 1), comps=mesh("Box", self.look["sky"]))]
        if self.hint_spec:
            text, hx, hy, size = self.hint_spec
            kids.append(hint_node(text, hx, hy, size))
        kids += [feedback_node(), self._fluid(), self._walls()]
        kids += [c for c in self.children]
        tracked = self.emitters[0].get("name") or "Emitter"
        kids += [
            node("Touch Carver", comps=[{"type": "RuntimeCircleClipper", "terrain": "Ground", "diameter": 1.2, "segmentCount": 10,
                                         "touchMoveDistance": 0.1, "onCut": bind("Dig", "Cut"), "onRelease": bind("Dig", "Release")}]),
            node("Liquid Tracker", comps=[{"type": "FindMinimumYOfParticles", "solver": "Fluid", "_emitter": "Fluid/" + tracked}]),
            # The goal's foot stays a unit above the bottom of the view.
            node("Follow Marker", (v["x"], v["y"], 0), comps=[{"type": "FollowLowestLiquid", "framed": True,
                 "viewCenter": [v["x"], v["y"]], "viewHeight": v["h"], "bottomMargin": v["m"],
                 "lowestCenter": round(min(v["y"], g["y"] - 3.2 + v["h"] / 2), 3)}]),
        ] + self._goal_nodes() + [self._board()]
        level = node(self.name, comps=[{"type": "LevelObject"}], children=kids)
        del level["position"]
        return level

    def write(self):
        path = os.path.join(ROOT, "assets/levels/level_%02d.json" % self.number)
        with open(path, "w") as f:
            json.dump(self.template(), f, indent=1)
            f.write("\n")
        return path
