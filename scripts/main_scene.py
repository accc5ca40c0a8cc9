#!/usr/bin/env python3
# Writes the main scene (assets/scenes/main.json): the services and the interface of the level
# flow. The interface is laid out here rather than by hand; run from anywhere.
#
# Layout: a 1080 x 1920 reference canvas matched half by width and half by height, so from 9:16
# to 3:4 the canvas is 1080-1247 units wide and 1663-1920 high. The top bar hangs from the top
# edge, the end-of-level panels are centred and fit the shortest height. Node names are stable:
# other screens add their buttons under "Canvas/In Game/Top Bar/Left Slots" and ".../Right Slots".
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
C = "Canvas"

def rect(pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), pivot=None, anchor_max=None):
    return {"type": "RectNode", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot or (0.5, 0.5)), "anchoredPosition": list(pos), "sizeDelta": list(size)}
def stretch(): return rect((0, 0), (0, 0), (0, 0), (0.5, 0.5), (1, 1))
def image(sprite=None, color="#FFFFFF", sliced=False, aspect=False, ray=True):
    c = {"type": "Image", "color": color}
    if sprite: c["sprite"] = sprite
    if sliced: c["imageType"] = "Sliced"
    if aspect: c["preserveAspect"] = True
    if not ray: c["raycastTarget"] = False
    return c
def text(t, size, color="#FFFFFF", align="MiddleCenter", outline="#1A1F45", width=None):
    return {"type": "Text", "text": t, "fontSize": size, "color": color, "alignment": align,
            "outlineColor": outline, "outlineWidth": width if width is not None else max(3, size * 0.09)}
def node(name, comps=None, children=None, active=None):
    n = {"name": name}
    if active is not None: n["active"] = active
    n["components"] = comps or []
    if children: n["children"] = children
    return n
def cue_binding(cue): return [{"target": "Interface Feedback/" + cue, "method": "Play"}]
def button(name, pos, size, color, anchor=(0.5, 0.5), pivot=None, children=None, cue="Click", target=None):
    b = {"type": "Button", "onClick": cue_binding(cue), "pressedColor": [0.8, 0.8, 0.8, 1]}
    if target: b["targetGraphic"] = target
    return node(name, [rect(pos, size, anchor, pivot), image("panel", color, sliced=True), b], children)
def icon(name, sprite, size, pos=(0, 0), color="#FFFFFF", active=None):
    return node(name, [rect(pos, (size, size)), image(sprite, color, aspect=True, ray=False)], active=active)

# ---- In game: top bar, tutorial hint, prompt.
TB = C + "/In Game/Top Bar"
settings = node("Settings", [rect((100, -100), (130, 130), (0, 1))], [
    button("Sound Button", (0, -160), (120, 120), "#3D4C8FE6", cue="Click Sound", target=TB + "/Settings/Sound Button/Icon",
           children=[icon("Icon", "speaker_on", 84)]),
    button("Vibration Button", (0, -300), (120, 120), "#3D4C8FE6", cue="Click Sound",
           children=[icon("Off Icon", "vibration", 84, color="#FFFFFF55"), icon("On Icon", "vibration", 84)]),
    button("Settings Button", (0, 0), (120, 120), "#3D4C8FE6", cue="Click Sound", children=[icon("Icon", "gear", 84)]),
])
# Opens the upgrade menu (scenes/upgrade_menu.json); under the money counter, clear of the settings
# dropdown that opens below the gear.
upgrade_button = button("Upgrade Button", (-214, 0), (104, 104), "#3FA9F5F2", anchor=(1, 0.5), pivot=(1, 0.5),
                        children=[icon("Icon", "upgrade_arrow", 78)])
upgrade_button["components"][2]["onClick"].insert(0, {"target": "UpgradeController", "component": "UpgradeController",
                                                       "method": "OpenUpgradeMenu"})
# Opens the level select (game/level's LevelSelect finds it by name and listens to it).
levels_button = {"name": "Levels Button", "components": [
    {"type": "RectNode", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "pivot": [1, 0.5], "anchoredPosition": [0, 0],
     "sizeDelta": [200, 104]},
    {"type": "Image", "sprite": "panel", "imageType": "Sliced", "color": [0.25, 0.45, 0.85, 1]},
    {"type": "Button"}], "children": [
    {"name": "Label", "components": [{"type": "RectNode", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                     {"type": "Text", "text": "Levels", "fontSize": 44}]}]}
top_bar = node("Top Bar", [rect((0, 0), (0, 220), (0, 1), (0.5, 1), (1, 1))], [
    settings,
    button("Restart Button", (240, -100), (120, 120), "#FF9F1CF2", anchor=(0, 1), children=[icon("Icon", "restart", 80)]),
    node("Level Panel", [rect((0, -100), (380, 112), (0.5, 1)), image("panel", "#1B2350C8", sliced=True, ray=False)], [
        node("Level Text", [rect((0, 0), (380, 112)), text("LEVEL 1", 58)])]),
    node("Money Counter", [rect((-40, -100), (300, 104), (1, 1), (1, 0.5)), image("panel", "#1B2350C8", sliced=True, ray=False)], [
        icon("Coin Icon", "coin", 92, (-95, 0)),
        node("Money Text", [rect((40, 0), (190, 104)), text("x0", 56, align="MiddleLeft")])]),
    # Room for other screens' buttons (upgrades, level select).
    node("Left Slots", [rect((40, -250), (260, 140), (0, 1), (0, 0.5))]),
    node("Right Slots", [rect((-40, -250), (260, 140), (1, 1), (1, 0.5))], [levels_button, upgrade_button]),
])
tutorial = node("Tutorial", [stretch()], [
    node("Hand", [rect((120, -40), (190, 190)), image("hand", aspect=True, ray=False),
                  {"type": "JoystickTutorial", "speed": 2.2, "xScale": 14, "yScale": 6}]),
    node("Swirl", [rect((0, -40), (190, 190)), image("hand", aspect=True, ray=False),
                   {"type": "JoystickTutorial", "speed": 3, "xScale": 10, "yScale": 10}], active=False),
])
tap_to_play = node("Tap To Play", [rect((0, 250), (1000, 130), (0.5, 0))], [
    node("Label", [rect((0, 0), (1000, 130)), text("DRAG TO DIG!", 88, "#FFFFFF", outline="#1A1F45", width=9)])])
in_game = node("In Game", [stretch()], [tutorial, tap_to_play, top_bar])

# ---- Level end: dimmer, win screen, lose screen.
LE = C + "/Level End"
def star(i, x, y, size):
    path = LE + "/Win Screen/Panel/Stars/Star %d" % i
    return node("Star %d" % i, [rect((x, y), (size, size)), {"type": "Star", "_fill": path + "/Fill", "_outline": path + "/Outline"}], [
        icon("Outline", "star_outline", size, active=False), icon("Fill", "star", size, active=False)])
win = node("Win Screen", [stretch()], [
    node("Panel", [rect((0, 20), (880, 1080)), image("panel", "#2F3F8CF5", sliced=True)], [
        node("Header", [rect((0, 430), (760, 150)), image("panel", "#FFB327", sliced=True, ray=False)], [
            node("Title", [rect((0, 0), (760, 150)), text("LEVEL COMPLETE!", 72, outline="#9A4A00", width=7)])]),
        node("Stars", [rect((0, 210), (720, 240))], [star(1, -230, -20, 190), star(2, 0, 20, 240), star(3, 230, -20, 190)]),
        node("Reward Panel", [rect((0, -40), (460, 140)), image("panel", "#1B2350C8", sliced=True, ray=False)], [
            icon("Reward Icon", "coin", 110, (-110, 0)),
            node("Reward Text", [rect((60, 0), (240, 140)), text("+0", 76, "#FFD35A", align="MiddleLeft", outline="#3A2500")])]),
        button("Continue Button", (0, -330), (560, 170), "#4CC25A", children=[
            node("Label", [rect((0, 0), (560, 170)), text("CONTINUE", 72, outline="#1F5A25", width=7)])]),
    ]),
])
lose = node("Lose Screen", [stretch()], [
    node("Panel", [rect((0, 20), (880, 860)), image("panel", "#2F3F8CF5", sliced=True)], [
        node("Header", [rect((0, 320), (760, 150)), image("panel", "#FF5E5B", sliced=True, ray=False)], [
            node("Title", [rect((0, 0), (760, 150)), text("OUT OF JUICE!", 72, outline="#7A1A18", width=7)])]),
        node("Message", [rect((0, 100), (760, 200)), text("The juice never burst\nthe bottle. Try a new path!", 50, "#DDE3FF", outline="#141A3A", width=4)]),
        button("Restart Button", (0, -220), (560, 170), "#FF9F1C", children=[
            icon("Icon", "restart", 84, (-200, 0)),
            node("Label", [rect((55, 0), (400, 170)), text("TRY AGAIN", 64, outline="#7A4300", width=7)])]),
    ]),
])
level_end = node("Level End", [stretch()], [
    node("Dim", [stretch(), image(None, "#0A0F2A99")]), win, lose], active=False)

fps = node("FPS Text", [rect((24, 24), (300, 60), (0, 0), (0, 0)), text("FPS: 0", 36, align="LowerLeft", width=3),
                        {"type": "DevelopmentOnly"}])
# The level select's grid, built by LevelSelect when its button is pressed.
level_menu = {"name": "Level Menu", "components": [
    {"type": "RectNode", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    {"type": "LevelSelect", "openButton": C + "/In Game/Top Bar/Right Slots/Levels Button", "columns": 5}]}
fade = node("Fade", [stretch(), image(None, "#10183A00", ray=False)])
canvas = node(C, [{"type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5}],
              [in_game, level_end, fps, level_menu, fade])

# ---- The services of the interface.
IG = C + "/In Game"
W = LE + "/Win Screen/Panel"
services = [
    node("UIController", [{"type": "UIController", "tutorialType": "TapToPlay",
        "tutorials": [{"tutorial": "TapToPlay", "tutorialScene": IG + "/Tutorial/Hand"},
                      {"tutorial": "Swirl", "tutorialScene": IG + "/Tutorial/Swirl"}],
        "fadeOnComplete": True, "inGameUIObjects": IG, "levelEndUIObjects": LE, "winScreen": LE + "/Win Screen",
        "loseScreen": LE + "/Lose Screen", "tapToPlay": IG + "/Tap To Play", "levelEndFadeImage": C + "/Fade",
        "moneyText": TB + "/Money Counter/Money Text", "tutorialParent": IG + "/Tutorial",
        "hapticImage": TB + "/Settings/Vibration Button/Off Icon", "restartButton": TB + "/Restart Button",
        "levelText": TB + "/Level Panel/Level Text"}]),
    node("UIButtonController", [{"type": "UIButtonController", "continueButton": W + "/Continue Button",
                                 "restartButton": LE + "/Lose Screen/Panel/Restart Button"}]),
    node("DropdownController", [{"type": "DropdownController", "_dropdownButton": TB + "/Settings/Settings Button",
        "_buttons": [TB + "/Settings/Sound Button", TB + "/Settings/Vibration Button"], "_animationDuration": 0.25}]),
    node("DropdownSound", [{"type": "DropdownSound", "_soundButton": TB + "/Settings/Sound Button",
                            "_soundOn": "speaker_on", "_soundOff": "speaker_off"}]),
    node("DropdownHaptic", [{"type": "DropdownHaptic", "_hapticButton": TB + "/Settings/Vibration Button",
                             "hapticImage": TB + "/Settings/Vibration Button/On Icon"}]),
    node("StarController", [{"type": "StarController", "_animationDuration": 0.35,
        "_stars": [W + "/Stars/Star 1", W + "/Stars/Star 2", W + "/Stars/Star 3"]}]),
    node("MoneyParticleController", [{"type": "MoneyParticleController", "moneyPrefab": "ui/coin", "canvas": C,
        "moneyHolderTransform": TB + "/Money Counter/Coin Icon", "moneyHolderParent": TB + "/Money Counter",
        "burstCount": 8, "minDesiredLength": 90, "maxDesiredLength": 230, "speedMin": 500, "speedMax": 900,
        "scaleMin": 0.6, "scaleMax": 1.0, "moneyMoveHolderSpeed": 90}]),
    node("LevelRewards", [{"type": "LevelRewards", "rewardIcon": W + "/Reward Panel/Reward Icon",
                           "rewardText": W + "/Reward Panel/Reward Text", "burstDelay": 0.9}]),
    node("OutOfJuice", [{"type": "OutOfJuice", "restSeconds": 3, "restSpeed": 0.35}]),
    node("Interface Feedback", [], [
        node("Click", [{"type": "FeedbackCue", "clip": "click", "volume": 0.7, "haptic": "Selection"}]),
        # The settings buttons tick a selection vibration themselves.
        node("Click Sound", [{"type": "FeedbackCue", "clip": "click", "volume": 0.7}]),
    ]),
]

game = [
    node("GameController", [{"type": "GameController", "moneyPerLevel": "MoneyPerLevel"}]),
    node("LevelController", [{"type": "LevelController", "useLevelOrder": True, "levelOrder": "Main", "loadingType": "StartOver"}]),
    node("FPSController", [{"type": "FPSController", "targetFPS": 60, "fpsText": C + "/FPS Text"}]),
    node("TarvoPellix", [{"type": "TarvoPellix", "muteInDebug": True}]),
    dict(node("Main Camera", [{"type": "Camera", "fieldOfView": 60, "backgroundColor": [0.36, 0.62, 0.86, 1]}, {"type": "CameraBrain"}]),
         tag="MainCamera", position=[0, 4, -20]),
    dict(node("Sun", [{"type": "Light", "color": [1, 0.97, 0.92, 1], "intensity": 1.0, "ambientColor": [0.5, 0.52, 0.6, 1]}]),
         position=[0, 10, -10], rotation=[35, 20, 0]),
    dict(node("Level Camera", [
        {"type": "VirtualCamera", "priority": 10, "followOffset": [0, -4.4, -20], "damping": [0.6, 0.6, 0.6], "lens": {"fieldOfView": 60}},
        {"type": "CameraNoise", "amplitudeGain": 0, "frequencyGain": 0}]), position=[0, 4, -20]),
    node("CameraController", [{"type": "CameraController", "virtualCameras": [{"status": "Camera1", "camera": "Level Camera"}]}]),
    node("SoundController", [{"type": "SoundController", "mute": False, "muteInDebug": True}], [
        node("Audio Source 1", [{"type": "AudioSource"}]), node("Audio Source 2", [{"type": "AudioSource"}])]),
    node("HapticFeedbackController", [{"type": "HapticFeedbackController", "continuesHapticIntensity": 0.45,
        "continuesHapticSharpness": 0.3, "minimumDurationBetweenHaptics": 0.05}]),
    node("InputController", [{"type": "InputController"}]),
    node("Level End Feedback", [], [
        node("Win", [{"type": "FeedbackCue", "clip": "win", "volume": 0.9, "delay": 0.3, "haptic": "Success", "playOn": "LevelComplete"}]),
        node("Lose", [{"type": "FeedbackCue", "clip": "whoosh", "volume": 0.8, "haptic": "Failure", "playOn": "LevelFail"}])]),
]
# Menus kept in files of their own, included as they stand.
includes = [{"include": "scenes/upgrade_menu.json"}]
json.dump({"nodes": game + services + [canvas] + includes}, open(os.path.join(ROOT, "assets/scenes/main.json"), "w"), indent=1)
