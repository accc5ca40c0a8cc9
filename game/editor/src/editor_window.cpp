/*
 * Runs the editor window. In each frame EditorApp::Run steps the script, the replay check, the
 * panels and the mouse, then advances a scene and draws the handles over it. The document is the
 * shared state: widgets and drags write JSON into it, its revision moves, and Scene rebuilds the
 * detached node tree and the frozen edit scene from it. A play-test gets a live scene of its own,
 * and the side panels and view editing are off until it stops. Widgets and overlay drawing have to
 * stay between the interface layer's BeginFrame and EndFrame.
 */
#include "game/editor/editor_window.h"

#include <filesystem>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "engine/camera/camera.h"
#include "engine/core/app.h"
#include "engine/core/component.h"
#include "engine/core/data_file.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/devgui/devgui.h"
#include "engine/input/input.h"
#include "engine/platform/events.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/runner/frame_driver.h"
#include "game/core/level_controller.h"
#include "game/core/level_data.h"
#include "game/core/scene_load.h"
#include "game/editor/replay_check.h"
#include "game/liquid/animal_with_water.h"
#include "game/liquid/bottle_controller.h"

namespace game::editor {

namespace {

// Width of the left panel. The inspector takes 60 more, so it is 390 wide.
constexpr float kPanelWidth = 330;

// Draws one component's fields from its own field description, with the values it loaded with,
// and writes every change into the document as a step of undo.
class Inspector : public jd::FieldVisitor {
  public:
    // Made anew for each open component in each frame. The document and the issue are held by
    // reference and must outlive the visit; the caller passes an empty issue when the level's
    // error is about another component.
    Inspector(LevelDocument& doc, const std::string& node, int component, const Issue& issue)
        : doc_(doc), node_(node), component_(component), issue_(issue) {}

    void Value(const char* n, bool& v) override {
        Row(
            n, [&] { return ImGui::Checkbox(Id(n).c_str(), &v); }, [&] { return Json::Bool(v); });
    }
    void Value(const char* n, int32_t& v) override {
        Row(
            n, [&] { return ImGui::DragInt(Id(n).c_str(), &v); }, [&] { return Json::Int(v); });
    }
    // ImGui's DragInt works on a signed int, so the value passes through one, and the drag range
    // of 0 to INT32_MAX keeps dragging out of the negatives.
    void Value(const char* n, uint32_t& v) override {
        int i = static_cast<int>(v);
        Row(
            n, [&] { return ImGui::DragInt(Id(n).c_str(), &i, 1, 0, INT32_MAX); },
            [&] { return Json::Int(i); });
    }
    void Value(const char* n, float& v) override {
        Row(
            n, [&] { return ImGui::DragFloat(Id(n).c_str(), &v, 0.01f, 0, 0, "%.4g"); },
            [&] { return Json::Float(Round(v)); });
    }
    void Value(const char* n, double& v) override {
        Row(
            n, [&] { return ImGui::InputDouble(Id(n).c_str(), &v); }, [&] { return Json::Float(v); });
    }
    void Value(const char* n, std::string& v) override {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s", v.c_str());
        Row(
            n, [&] { return ImGui::InputText(Id(n).c_str(), buf, sizeof buf); },
            [&] { return Json::Str(buf); });
    }
    // The address of x is used as an array of floats, so the members of these vector types must
    // lie one after another in memory.
    void Value(const char* n, jd::Vector2& v) override { Floats(n, &v.x, 2); }
    void Value(const char* n, jd::Vector3& v) override { Floats(n, &v.x, 3); }
    void Value(const char* n, jd::Vector4& v) override { Floats(n, &v.x, 4); }
    // Shown and written as three angles in degrees, not as the four quaternion members. The angles
    // are a local copy, so the node changes only when the tree is built again from the document.
    void Value(const char* n, jd::Quaternion& v) override {
        jd::Vector3 e = glm::degrees(glm::eulerAngles(v));
        Floats(n, &e.x, 3);
    }
    void Value(const char* n, jd::Color& v) override {
        Row(
            n, [&] { return ImGui::ColorEdit4(Id(n).c_str(), &v.r); },
            [&] {
                return Array({Round(v.r), Round(v.g), Round(v.b), Round(v.a)});
            });
    }
    // The document stores the name, not the index. The index is read back only after Combo has
    // changed it, so it lies within names. A field without names is drawn as a plain integer.
    void Enum(const char* n, int& v, std::span<const char* const> names) override {
        if (names.empty()) return Value(n, v);
        Row(
            n, [&] { return ImGui::Combo(Id(n).c_str(), &v, names.data(), static_cast<int>(names.size())); },
            [&] { return Json::Str(names[static_cast<size_t>(v)]); });
    }
    void Reference(const char* n, jd::RefAccess, const jd::RefType&) override { Text(n); }
    void Asset(const char* n, jd::AssetAccess a) override {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s", a.name->c_str());
        Row(
            n, [&] { return ImGui::InputText(Id(n).c_str(), buf, sizeof buf); },
            [&] { return Json::Str(buf); });
    }
    // Read-only: the count is taken from the document's list of bindings, and an absent field
    // counts as 0.
    void EventField(const char* n, jd::EventBase&) override {
        const Json* j = Current(n);
        Label(n);
        ImGui::TextDisabled("%zu binding(s)", j ? j->items.size() : size_t{0});
        Problem(n);
    }
    void List(const char* n, jd::ListAccess& list) override {
        const std::string path = Path(n);
        if (ImGui::TreeNode(Id(n).c_str(), "%s [%zu]", n, list.Size())) {
            for (size_t i = 0; i < list.Size(); ++i) {
                // Each element is visited under its own path, so field "x" of element 3 in
                // "points" is written to "points.3.x".
                prefix_.push_back(path + "." + std::to_string(i));
                list.VisitElement(i, *this);
                prefix_.pop_back();
            }
            // One more element (a copy of the last one), or one fewer.
            const Json* current = Current(n);
            std::string error;
            if (!hidden_ && ImGui::SmallButton(("+" + Id(n)).c_str())) {
                const size_t size = current ? current->items.size() : 0;
                // The new element is a copy because the inspector has no other pattern for one. An
                // empty or absent list has nothing to copy, so more stays Null and the button
                // changes nothing.
                Json more = current && size ? current->items.back() : Json();
                if (more.kind != Json::Kind::Null)
                    doc_.SetField(node_, component_, path + "." + std::to_string(size), more, &error);
            }
            ImGui::SameLine();
            if (!hidden_ && current && !current->items.empty() && ImGui::SmallButton(("-" + Id(n)).c_str()))
                doc_.RemoveField(node_, component_, path + "." + std::to_string(current->items.size() - 1),
                                 &error);
            ImGui::TreePop();
        }
        Problem(n);
    }
    // A closed struct cannot stop the visitor from receiving its fields, so hidden_ is raised and
    // the rows inside return early. The path is pushed in both cases, to stay in step with
    // EndStruct. hidden_ is a count and not a flag because closed structs can lie inside one
    // another.
    void BeginStruct(const char* n) override {
        const bool open = ImGui::TreeNode(Id(n).c_str(), "%s", n);
        open_.push_back(open);
        prefix_.push_back(Path(n));
        if (!open) ImGui::BeginDisabled(), hidden_++;
    }
    // Undoes exactly what BeginStruct did. ImGui wants TreePop only for a tree node that was open,
    // which is why each struct's state was kept in open_.
    void EndStruct() override {
        prefix_.pop_back();
        if (open_.back())
            ImGui::TreePop();
        else
            ImGui::EndDisabled(), hidden_--;
        open_.pop_back();
    }

  private:
    static double Round(float v) {
        // The widgets work in floats: the shortest decimal that reads back as the same float.
        char buf[32];
        // Nine significant digits tell any two floats apart, so a finite value matches by then.
        // For 0.35f one digit gives 0.3, which differs, and two give 0.35, which is written in
        // place of 0.349999994. A NaN equals nothing and falls through to the last return.
        for (int p = 1; p <= 9; ++p) {
            std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(v));
            if (std::strtof(buf, nullptr) == v) return std::strtod(buf, nullptr);
        }
        return v;
    }
    static Json Array(std::initializer_list<double> values) {
        Json a = Json::Array();
        for (double d : values) a.items.push_back(Json::Float(d));
        return a;
    }
    // List elements are visited with an empty name and take the path of the prefix itself, as in
    // "points.3". A named field is joined to the prefix with a dot.
    std::string Path(const char* n) const {
        const std::string base = prefix_.empty() ? "" : prefix_.back();
        if (!*n) return base;
        return base.empty() ? n : base + "." + n;
    }
    // ImGui hides what follows "##", so this is a pure identifier. The component index keeps equal
    // field names on two components of one node apart, as in "##0.size" and "##1.size".
    std::string Id(const char* n) const { return "##" + std::to_string(component_) + "." + Path(n); }
    // Reads the document and not the built node, so the result is what is written in the level and
    // is null for a field left at its default. The pointer lasts only until the document next
    // changes.
    const Json* Current(const char* n) const {
        const Json* node = doc_.FindNode(node_);
        const Json* comps = node ? node->Find("components") : nullptr;
        if (!comps || static_cast<size_t>(component_) >= comps->items.size()) return nullptr;
        return FindField(comps->items[static_cast<size_t>(component_)], Path(n));
    }
    void Label(const char* n) {
        if (hidden_) return;
        ImGui::TextUnformatted(*n ? n : "-");
        // Puts the widget in a column at 130; the width of -1 then stretches it to the right edge
        // of the panel.
        ImGui::SameLine(130);
        ImGui::SetNextItemWidth(-1);
    }
    // The common path of the editable fields: label, widget, and on a change the value from make
    // stored in the document. The merge key names the node, the component and the field, so a long
    // drag on one widget is one step of undo.
    template <class Widget, class Make>
    void Row(const char* n, Widget widget, Make make) {
        if (hidden_) return;
        Label(n);
        if (widget()) {
            std::string error;
            doc_.SetField(node_, component_, Path(n), make(), &error, node_ + "#" + Id(n));
        }
        // ImGui answers this for the item drawn last, so it has to follow the widget directly.
        // Ending the merge here makes the next drag on the same field a step of its own.
        if (ImGui::IsItemDeactivated()) doc_.EndMerge();
        Problem(n);
    }
    void Floats(const char* n, float* v, int count) {
        Row(
            n,
            [&] {
                return count == 2   ? ImGui::DragFloat2(Id(n).c_str(), v, 0.01f, 0, 0, "%.4g")
                       : count == 3 ? ImGui::DragFloat3(Id(n).c_str(), v, 0.01f, 0, 0, "%.4g")
                                    : ImGui::DragFloat4(Id(n).c_str(), v, 0.01f, 0, 0, "%.4g");
            },
            [&] {
                Json a = Json::Array();
                // The whole vector is written even when one number moved, as the field is a single
                // array in the document.
                for (int i = 0; i < count; ++i) a.items.push_back(Json::Float(Round(v[i])));
                return a;
            });
    }
    void Text(const char* n) {
        if (hidden_) return;
        const Json* j = Current(n);
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s", j && j->kind == Json::Kind::String ? j->text.c_str() : "");
        Label(n);
        // Taken on Enter only, so a half-typed reference does not reach the document and turn the
        // level into one with an error.
        if (ImGui::InputText(Id(n).c_str(), buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue)) {
            std::string error;
            doc_.SetField(node_, component_, Path(n), Json::Str(buf), &error);
        }
        Problem(n);
    }
    // The level's error line, beside the field it names.
    void Problem(const char* n) {
        // Compares full paths, so in a list only the element that the error names gets the
        // message.
        if (hidden_ || issue_.field.empty() || issue_.field != Path(n)) return;
        ImGui::PushTextWrapPos(0);
        ImGui::TextColored(ImVec4(1, 0.4f, 0.35f, 1), "%s", issue_.line.c_str());
        ImGui::PopTextWrapPos();
    }

    LevelDocument& doc_;
    std::string node_;
    int component_;
    const Issue& issue_;
    // Full paths of the structs and list elements around the current field, innermost last. Each
    // push needs its pop in the same visit, or later fields are written to the wrong place.
    std::vector<std::string> prefix_;
    // For each struct being visited, whether its tree node is open; EndStruct reads it to choose
    // between TreePop and EndDisabled.
    std::vector<bool> open_;
    // How many closed structs surround the current field. Above zero, rows draw nothing.
    int hidden_ = 0;
};

// Where the script of a window run is, and what it waits for.
struct ScriptState {
    std::vector<std::string> lines;
    // Moved on before a line is run, so during a command it is also that line's number counted
    // from 1, which Fail prints.
    size_t next = 0;
    int waitFrames = 0;
    int waitBurstUntil = -1;        // frame count at which waiting for the goals gives up
    std::vector<jd::Vector2> drag;  // world points still to move through, pressed
    // dragFrame runs from 0 to dragFrames + 1: the press comes at 1 and the release at the last
    // value.
    int dragFrames = 0, dragFrame = 0;
    std::string pressButton;  // a button to click (down this frame, up the next)
    // Runs from 0 to 4, one stage a frame; the button's name is cleared after the last.
    int pressStage = 0;
    bool failed = false;
    bool waitCheck = false;
    int waitCheckFrames = 0;
};

class EditorApp {
  public:
    // The session, the options, the window and the interface layer are kept by reference and must
    // outlive the app. A start selection that names no node leaves the session's selection as it
    // was.
    EditorApp(EditorSession& s, const WindowOptions& o, jd::platform::Window& w, jd::devgui::Layer& ui)
        : s_(s), o_(o), window_(w), ui_(ui) {
        std::istringstream in(o.script);
        for (std::string line; std::getline(in, line);) script_.lines.push_back(line);
        if (!o.select.empty()) s_.Select(o.select, nullptr);
    }

    // Returns 0 when the window is closed, the script is done or the picture is written, and 1
    // when a script line fails or the final picture cannot be written.
    int Run() {
        int frame = 0;
        const bool pictures = !o_.screenshot.empty();
        double last = jd::platform::Now();
        while (running_) {
            if (!jd::platform::PumpEvents()) break;
            ++frame;
            ui_.BeginFrame();
            // The script goes before the panels and the scene, so a change it makes to the
            // document shows in this same frame.
            Script(frame);
            // A scripted run starts no replay check by itself; only wait-check asks for one,
            // through forceCheck_.
            ReplayCheckStep(script_.lines.empty() || forceCheck_);
            const bool pending = pictures && CheckPending();  // as this frame's bar shows it
            Panels();
            ViewInput();
            const double now = jd::platform::Now();
            // Play-tests run in the game's fixed steps, so a recorded solution replays alike.
            const float dt = pictures || playing_ || !script_.lines.empty() ? jd::runner::kFixedStep
                                                                            : static_cast<float>(now - last);
            last = now;
            jd::Scene* scene = Scene();
            if (playing_) {
                // Loads are finished before the frame is counted, so a replay's frame numbers do
                // not depend on how fast the machine loads.
                game::WaitForPendingLoads(*scene);
                ++playFrame_;
            }
            scene->Frame(dt);
            // Follows the scene's frame, so the touch recorded is the one the game has just
            // handled, under the same frame number.
            if (playing_ && recording_) RecordTouch();
            Overlay();
            ui_.EndFrame();
            // Comes after EndFrame, so the picture has the panels and the overlay in it.
            if (!shot_.empty()) {
                jd::runner::WriteScreenshot(shot_);
                shot_.clear();
            }
            // A picture shows the replay's answer, not the wait for it.
            if (pictures && frame >= o_.frames && !(pending && frame < o_.frames + 60 * 60)) {
                // The wait for a pending check has a limit: with the default 3 frames, the picture
                // is taken at frame 3603 at the latest.
                if (!jd::runner::WriteScreenshot(o_.screenshot)) return 1;
                break;
            }
            window_.Present();
            if (script_.failed) return 1;
            // A scripted window closes by itself, but only when no command of the script still
            // needs frames.
            if (!script_.lines.empty() && script_.next >= script_.lines.size() && !Busy()) break;
        }
        play_.reset();
        edit_.reset();
        return 0;
    }

  private:
    // Gives the scene for this frame and brings it up to date first. The detached tree is rebuilt
    // at every new revision, so the handles follow a drag, while the costlier edit scene waits for
    // the drag to end. The tree has to come first, because RebuildEditScene reads the error that
    // building it leaves.
    jd::Scene* Scene() {
        if (playing_ && play_) return play_.get();
        if (builtRevision_ != s_.Doc().Revision()) RebuildBuilt();
        // While a drag goes on the view keeps the scene it has; the level is built again after it.
        if (!edit_ || (sceneRevision_ != s_.Doc().Revision() && grab_ == Grab::None)) RebuildEditScene();
        return edit_.get();
    }

    // The main scene with the level as it stands, as the game runs it. Frozen for editing (no time,
    // no touches, no screens); live for a play-test.
    std::unique_ptr<jd::Scene> LevelScene(bool live, std::string* error) {
        auto data = s_.LevelDataNow(error);
        if (!data) return nullptr;
        auto scene = std::make_unique<jd::Scene>();
        jd::Scene::SetActive(scene.get());
        jd::render::EnsureRenderer(*scene);
        if (!live)
            jd::input::System(*scene).SetSource(
                std::make_shared<jd::ReplaySource>(std::vector<jd::InputFrame>{}));
        if (!jd::LoadSceneFile(*scene, jd::AssetPath(SceneList().at(1)), error)) return nullptr;
        // Hands the controller the level as it now stands in the document, together with the place
        // in the main order that it stands in for.
        if (auto* lc = scene->FindObjectOfType<LevelController>()) {
            lc->setCurrentLevelManual = s_.Source().number;
            lc->testLevel = {data->levelName, data};
        }
        if (!live) {
            if (jd::Node* canvas = scene->Find("Canvas")) canvas->SetActive(false);
            scene->GetTime().timeScale = 0;
        }
        return scene;
    }

    // The level as detached nodes, for the inspector and the handles; the last one that loaded is
    // kept while the level has an error.
    void RebuildBuilt() {
        // Noted before the build, so a tree with an error is tried once for each revision and not
        // in every frame. After this method error_ is empty exactly when the build succeeded, and
        // other methods use it as the test for a sound level.
        builtRevision_ = s_.Doc().Revision();
        error_.clear();
        auto built = s_.Doc().Build(&error_);
        issue_ = ParseIssue(error_);
        if (built) built_ = std::move(built);
    }

    void RebuildEditScene() {
        sceneRevision_ = s_.Doc().Revision();
        // With no earlier scene the method goes on even when there is an error, as Scene has to
        // return something.
        if (!error_.empty() && edit_) return;  // keeps showing the last level that loaded
        std::string why;
        if (auto scene = LevelScene(false, &why)) edit_ = std::move(scene);
        // An empty scene stands in when none could be built, so the frame loop does not meet a
        // null one.
        if (!edit_) edit_ = std::make_unique<jd::Scene>();
        // LevelScene makes the scene it is building the active one even when it then fails, so the
        // scene that is kept has to be made active here.
        jd::Scene::SetActive(edit_.get());
    }

    void StartPlay(bool record) {
        std::string error;
        // The text is kept so that StopPlay can tell whether the document was changed during the
        // play-test.
        treeAtPlay_ = s_.Doc().Text();
        const double started = jd::platform::Now();
        play_ = LevelScene(true, &error);
        if (!play_) {
            // playing_ is still false at this point, so after a failed start the editor goes on as
            // before with the reason in the bar.
            status_ = "cannot play: " + error;
            return;
        }
        playing_ = true;
        recording_ = record;
        // The strokes, the frame count and the collected goals belong to the play before this one.
        // Frame numbers in a recording count from this reset.
        strokes_.clear();
        stroke_.reset();
        playFrame_ = 0;
        bottles_.clear();
        creatures_.clear();
        char text[96];
        std::snprintf(text, sizeof text, "%s (ready in %.2f s)", record ? "recording" : "playing",
                      jd::platform::Now() - started);
        status_ = text;
    }

    void StopPlay() {
        playing_ = false;
        bottles_.clear();
        creatures_.clear();
        // Remembered because SaveRecording has set a status of its own, which the "stopped" text
        // below must not replace.
        const bool recorded = recording_;
        if (recording_) SaveRecording();
        recording_ = false;
        play_.reset();
        // The play scene was the active one and is now gone, so the edit scene takes over again.
        if (edit_) jd::Scene::SetActive(edit_.get());
        if (!recorded)
            status_ = s_.Doc().Text() == treeAtPlay_ ? "stopped: the level is as it was" : "stopped";
    }

    // The play-test's finger as strokes in level coordinates, frame by frame.
    void RecordTouch() {
        if (!play_) return;
        const jd::InputFrame& f = jd::input::System(*play_).Current();
        jd::Camera* cam = jd::Camera::Main(*play_);
        if (!cam || f.touches.empty()) return;
        const jd::Touch& t = f.touches.front();
        // The third value is the depth from the camera to the plane z = 0: a camera at z = -10
        // gives 10. Strokes are therefore stored as level positions and not as pixels of this
        // window.
        const jd::Vector3 w =
            cam->ScreenToWorldPoint({t.position.x, t.position.y, -cam->GetNode()->Position().z});
        const jd::Vector2 p(std::round(w.x * 1000) / 1000, std::round(w.y * 1000) / 1000);
        // A press on the editor's own bar is not part of the solution, nor is the end of the press
        // that started the play-test.
        if (t.phase == jd::TouchPhase::Began) {
            stroke_.reset();
            if (!ui_.WantsMouse()) {
                stroke_ = ScriptedDrag{};
                stroke_->begin = playFrame_;
            }
        }
        // With no stroke open, the press began on the bar or before the recording did, and its
        // later frames are skipped until the next press.
        if (!stroke_) return;
        // A point within 0.05 of the last one kept is dropped, which keeps the replay short. The
        // end frame still moves, so a finger held still keeps its full time.
        if (stroke_->points.empty() || glm::length(stroke_->points.back() - p) > 0.05f)
            stroke_->points.push_back(p);
        stroke_->end = playFrame_;
        if (t.phase == jd::TouchPhase::Ended || t.phase == jd::TouchPhase::Canceled) {
            strokes_.push_back(*stroke_);
            stroke_.reset();
        }
    }

    void SaveRecording() {
        // The finger may still be down when the play-test stops; its stroke is closed as it
        // stands.
        if (stroke_) strokes_.push_back(*stroke_), stroke_.reset();
        if (strokes_.empty()) {
            status_ = "solution not recorded: no touches";
            return;
        }
        SolutionReplay replay;
        replay.strokes = strokes_;
        replay.extra = "{}";
        const std::string path = recordPath_.empty() ? s_.Source().replayPath : recordPath_;
        status_ = SaveSolutionReplay(path, replay) ? "solution recorded to " + path : "cannot write " + path;
        checkRevision_ = ~uint64_t{0};  // the replay changed: play it again
        std::printf("%s\n", status_.c_str());
        std::fflush(stdout);
    }

    // True while a command of the script is spread over frames. Run uses it to keep the window
    // open after the last line has been read.
    bool Busy() const {
        return script_.waitFrames > 0 || script_.waitBurstUntil >= 0 || !script_.drag.empty() ||
               script_.waitCheck || !script_.pressButton.empty();
    }

    // Every goal of the play-test has burst (a goal's node may be gone once it has).
    bool AllBurst() {
        if (!play_) return false;
        // The goals are collected once and then kept as references, so one whose node has since
        // been removed gives null and passes as burst.
        if (bottles_.empty() && creatures_.empty()) {
            for (auto* b : play_->FindObjectsOfType<BottleController>()) bottles_.emplace_back(b);
            for (auto* c : play_->FindObjectsOfType<AnimalWithWater>()) creatures_.emplace_back(c);
            // A scene with no goals yet is not a finished one; without this line the loops below
            // would have nothing to check and report success.
            if (bottles_.empty() && creatures_.empty()) return false;
        }
        for (auto& b : bottles_)
            if (b.Get() && !b->isBreaked) return false;
        for (auto& c : creatures_)
            if (c.Get() && !c->isBreaked) return false;
        return true;
    }

    // World to screen pixels with y growing upwards, as input events use them. ToView turns the
    // result over for ImGui, where y grows downwards.
    jd::Vector2 ToScreen(jd::Vector2 world) {
        jd::Camera* cam = jd::Camera::Main(*Scene());
        if (!cam) return {0, 0};
        const jd::Vector3 p = cam->WorldToScreenPoint({world.x, world.y, 0});
        return {p.x, p.y};
    }

    // The window's script: a line a frame, the window's own commands here, the others as the
    // scripted editor runs them.
    void Script(int frame) {
        // At most one unfinished command is served in a frame, and each block returns. New lines
        // are read only when a press, a drag and the waits are all over.
        ScriptState& st = script_;
        if (!st.pressButton.empty()) {
            auto it = buttons_.find(st.pressButton);
            if (it == buttons_.end()) {
                Fail("no button \"" + st.pressButton + "\" on screen");
                return;
            }
            // Button centres are kept in ImGui's coordinates, with y from the top, and mouse
            // events count from the bottom: in a view 800 high, 20 becomes 780.
            const jd::Vector2 at{it->second.x, static_cast<float>(jd::screen::Height()) - it->second.y};
            // The pointer arrives one frame before the press, so the button is already hovered.
            // The press comes at stage 1 and the release at stage 3, with an idle frame between
            // them and another at the end.
            if (st.pressStage == 0) jd::platform::PushMouseEvent(jd::platform::Event::Type::MouseMove, at);
            if (st.pressStage == 1) jd::platform::PushMouseEvent(jd::platform::Event::Type::MouseDown, at);
            if (st.pressStage == 3) jd::platform::PushMouseEvent(jd::platform::Event::Type::MouseUp, at);
            if (++st.pressStage > 4) st.pressButton.clear();
            return;
        }
        if (!st.drag.empty()) {
            // The part of the way done so far. A drag of 0 frames goes straight to its end and
            // avoids the division.
            const float t = st.dragFrames > 0 ? static_cast<float>(st.dragFrame) / st.dragFrames : 1.f;
            // Along the polyline at an even pace.
            float total = 0;
            for (size_t i = 1; i < st.drag.size(); ++i) total += glm::length(st.drag[i] - st.drag[i - 1]);
            // Distance to cover along the line. For points (0,0), (3,0), (3,4) and 7 frames the
            // total is 7; at frame 5 want is 5, the first leg uses up 3, and 2 of the second leg's
            // 4 are left, which gives (3,2).
            float want = total * std::min(t, 1.f);
            // The last point is the fallback for a single-point drag, which has no legs, and for
            // rounding that leaves want just past the end.
            jd::Vector2 p = st.drag.back();
            for (size_t i = 1; i < st.drag.size(); ++i) {
                const float len = glm::length(st.drag[i] - st.drag[i - 1]);
                if (want <= len && len > 0) {
                    p = st.drag[i - 1] + (st.drag[i] - st.drag[i - 1]) * (want / len);
                    break;
                }
                want -= len;
            }
            const jd::Vector2 screen = ToScreen(p);
            jd::platform::PushMouseEvent(jd::platform::Event::Type::MouseMove, screen);
            // Frame 0 only brings the pointer there; the press follows at frame 1. A click has
            // dragFrames 1, so it moves at 0, presses at 1 and releases at 2.
            if (st.dragFrame == 1) jd::platform::PushMouseEvent(jd::platform::Event::Type::MouseDown, screen);
            if (st.dragFrame >= st.dragFrames + 1) {
                jd::platform::PushMouseEvent(jd::platform::Event::Type::MouseUp, screen);
                st.drag.clear();
            }
            ++st.dragFrame;
            return;
        }
        if (st.waitFrames > 0) {
            --st.waitFrames;
            return;
        }
        if (st.waitCheck) {
            using S = ReplayCheck::State;
            // The answer counts only when it belongs to the current revision. Until a check of
            // this one has been started, it is treated as still running.
            const S state = checkRevision_ == s_.Doc().Revision() ? check_.Poll() : S::Running;
            if (state == S::Wins || state == S::Loses) {
                std::printf("%s\n", state == S::Wins ? "replay wins" : "replay does not win");
                std::fflush(stdout);
                st.waitCheck = false;
                forceCheck_ = false;
            } else if (state == S::Failed || --st.waitCheckFrames < 0) {
                Fail("the replay check did not end");
            }
            return;
        }
        if (st.waitBurstUntil >= 0) {
            if (AllBurst()) {
                st.waitBurstUntil = -1;
                std::printf("burst at frame %d\n", frame);
                std::fflush(stdout);
            } else if (frame > st.waitBurstUntil) {
                Fail("the goals did not burst");
            }
            return;
        }
        // Commands for the document are run one after another within this frame. A command for the
        // window leaves the loop, and its effect is played out from the next frame on.
        while (st.next < st.lines.size() && !st.failed) {
            const std::string line = st.lines[st.next++];
            std::istringstream in(line);
            std::string cmd;
            in >> cmd;
            if (cmd.empty() || cmd[0] == '#') continue;
            if (cmd == "press") {
                std::getline(in >> std::ws, st.pressButton);
                st.pressStage = 0;
            } else if (cmd == "wait-check") {
                // Checks the replay on the level as it stands and waits for the answer.
                in >> st.waitCheckFrames;
                forceCheck_ = true;
                // Makes the last change look long past, so a document already seen at this
                // revision need not sit out the quiet time before its check starts.
                lastChange_ = 0;
                st.waitCheck = true;
            } else if (cmd == "click") {
                // A press and release at a level point: a drag that does not move.
                float x = 0, y = 0;
                std::string p;
                in >> p;
                if (std::sscanf(p.c_str(), "%f,%f", &x, &y) != 2) Fail("click needs x,y");
                st.drag = {{x, y}};
                st.dragFrames = 1;
                st.dragFrame = 0;
            } else if (cmd == "record-to") {
                std::getline(in >> std::ws, recordPath_);
            } else if (cmd == "screenshot") {
                std::getline(in >> std::ws, shot_);
            } else if (cmd == "wait") {
                in >> st.waitFrames;
            } else if (cmd == "wait-burst") {
                int n = 0;
                in >> n;
                // An absolute frame number, so the wait ends by itself n frames from now.
                st.waitBurstUntil = frame + n;
            } else if (cmd == "drag") {
                // drag FRAMES x,y x,y ...
                in >> st.dragFrames;
                for (std::string p; in >> p;) {
                    float x = 0, y = 0;
                    if (std::sscanf(p.c_str(), "%f,%f", &x, &y) == 2) st.drag.push_back({x, y});
                }
                st.dragFrame = 0;
                if (st.drag.empty()) Fail("drag needs points");
            } else {
                // The line goes through the same interpreter as a windowless script, with its
                // output collected and passed on to stdout.
                std::ostringstream out, err;
                const int rc = RunScript(s_, line + "\n", o_.scriptName, out, err);
                std::fputs(out.str().c_str(), stdout);
                std::fflush(stdout);
                // The reason is already in err, so Fail gets no text and only marks the script as
                // failed.
                if (rc != 0) {
                    std::fputs(err.str().c_str(), stderr);
                    Fail("");
                }
                window_.SyncScreenSize();  // a headless play sets the screen to its own size
                // Running a replay can change which scene is active. Scene also rebuilds here when
                // the command has changed the document.
                jd::Scene::SetActive(Scene());
                continue;  // document commands take no frame
            }
            break;
        }
    }

    void Fail(const std::string& why) {
        if (!why.empty())
            std::fprintf(stderr, "%s:%zu: %s\n", o_.scriptName.c_str(), script_.next, why.c_str());
        script_.failed = true;
    }

    // The level's solution replay, played again (in a run of its own) a moment after each change.
    void ReplayCheckStep(bool automatic) {
        LevelDocument& doc = s_.Doc();
        const double now = jd::platform::Now();
        // Every new revision restarts the clock, so a row of quick edits leads to one check after
        // the last of them and not to one for each.
        if (doc.Revision() != seenRevision_) seenRevision_ = doc.Revision(), lastChange_ = now;
        // Due when this revision has no check yet, nothing is being played or dragged, the
        // document has been quiet for 0.8 seconds and there is a replay to run. With edits 0.3
        // seconds apart the clock keeps restarting, and the run begins 0.8 seconds after the last.
        const bool due = checkRevision_ != doc.Revision() && !playing_ && grab_ == Grab::None &&
                         now - lastChange_ > 0.8 && std::filesystem::exists(s_.Source().replayPath);
        if (automatic && due && error_.empty()) {
            // Noted before the start, so a run that fails to start is not tried again in every
            // frame.
            checkRevision_ = doc.Revision();
            check_.Start(jd::app::PersistentDataPath() + "/replay-check",
                         std::filesystem::path(doc.Path()).filename().string(), doc.Text(),
                         s_.Source().replayPath);
        }
        // Polled in every frame, also when nothing shows the answer, so that a finished run is
        // reaped.
        check_.Poll();
    }

    // Says whether a picture should still wait. Without a replay, or with an error in the level,
    // no answer will come, so there is nothing to wait for.
    bool CheckPending() {
        if (!std::filesystem::exists(s_.Source().replayPath) || !error_.empty()) return false;
        return checkRevision_ != s_.Doc().Revision() || check_.Poll() == ReplayCheck::State::Running;
    }

    void ReplayStatus() {
        if (!std::filesystem::exists(s_.Source().replayPath)) {
            ImGui::TextDisabled("no solution replay yet");
            return;
        }
        using S = ReplayCheck::State;
        // An answer for an earlier revision shows as still checking, so the bar does not claim a
        // win for a level that has since changed.
        const S state = checkRevision_ == s_.Doc().Revision() ? check_.Poll() : S::Running;
        if (!error_.empty())
            ImGui::TextDisabled("replay not played: the level has an error");
        else if (state == S::Wins)
            ImGui::TextColored(ImVec4(0.4f, 1, 0.5f, 1), "replay wins");
        else if (state == S::Loses)
            ImGui::TextColored(ImVec4(1, 0.5f, 0.4f, 1), "replay does not win");
        else if (state == S::Failed)
            ImGui::TextColored(ImVec4(1, 0.5f, 0.4f, 1), "replay check failed");
        else
            ImGui::TextDisabled("checking the replay...");
    }

    // A file of the assets folder by its path inside it.
    static std::string ShownPath(const std::string& path) {
        // The slash is part of the prefix, so a sibling folder whose name only begins like the
        // assets folder is left in full.
        const std::string assets = jd::AssetsDir() + "/";
        return path.rfind(assets, 0) == 0 ? path.substr(assets.size()) : path;
    }

    // Draws the button and notes its centre under its label, which is how the script's press
    // command finds it. A button drawn with ImGui directly, such as those of the palette, cannot
    // be pressed from a script.
    bool Button(const char* label, ImVec2 size = {0, 0}) {
        const bool pressed = ImGui::Button(label, size);
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        buttons_[label] = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        return pressed;
    }

    // Walks the document's JSON and not the built nodes, so the tree also shows a level that does
    // not load. The path serves as ImGui's identifier, and only the name is shown.
    void TreeNode(const Json& node, const std::string& path) {
        const Json* name = node.Find("name");
        const Json* children = node.Find("children");
        const bool leaf = !children || children->items.empty();
        ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
        if (leaf) flags |= ImGuiTreeNodeFlags_Leaf;
        if (path == s_.Selected()) flags |= ImGuiTreeNodeFlags_Selected;
        if (path == ".") flags |= ImGuiTreeNodeFlags_DefaultOpen;
        const bool open = ImGui::TreeNodeEx(path.c_str(), flags, "%s", name ? name->text.c_str() : "?");
        // A click on the arrow opens or closes the node and leaves the selection alone.
        if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) s_.Select(path, nullptr);
        if (open) {
            if (children)
                for (const Json& c : children->items) {
                    const Json* cn = c.Find("name");
                    TreeNode(c, LevelDocument::ChildPath(path, cn ? cn->text : "?"));
                }
            ImGui::TreePop();
        }
    }

    void Panels() {
        const float w = static_cast<float>(window_.PointWidth()),
                    h = static_cast<float>(window_.PointHeight());
        LevelDocument& doc = s_.Doc();
        // The bar: play, stop, undo, redo, save, and what the level says.
        ImGui::SetNextWindowPos({0, 0});
        // A height of 0 lets ImGui fit the bar to its content; the height it gets is read below to
        // place the side panels.
        ImGui::SetNextWindowSize({w, 0});
        ImGui::Begin(
            "##bar", nullptr,
            ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        if (!playing_) {
            if (Button("Play")) StartPlay(false);
            ImGui::SameLine();
            if (Button("Record solution")) StartPlay(true);
        } else if (Button("Stop")) {
            StopPlay();
        }
        // Keys: F5 plays and stops; ctrl+Z, ctrl+Y, ctrl+S undo, redo and save; Delete removes.
        const bool typing = ui_.WantsKeys();
        if (jd::devgui::Layer::FunctionKeyPressed(5)) playing_ ? StopPlay() : StartPlay(false);
        const bool undo = !typing && !playing_ && jd::devgui::Layer::LetterPressed('z', true);
        const bool redo = !typing && !playing_ && jd::devgui::Layer::LetterPressed('y', true);
        const bool save = !typing && !playing_ && jd::devgui::Layer::LetterPressed('s', true);
        if (!typing && !playing_ && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), false) &&
            s_.Selected() != ".") {
            std::string error;
            if (doc.RemoveNode(s_.Selected(), &error)) s_.Select(".", nullptr);
        }
        ImGui::SameLine();
        // The button is the first operand on purpose: with the key first, a key press would skip
        // drawing the button in that frame.
        if (Button("Undo") || undo) doc.Undo();
        ImGui::SameLine();
        if (Button("Redo") || redo) doc.Redo();
        ImGui::SameLine();
        if (Button("Save") || save) {
            std::string error;
            status_ = doc.Save(doc.Path(), &error) ? "saved " + doc.Path() : error;
        }
        ImGui::SameLine();
        ReplayStatus();
        ImGui::SameLine();
        ImGui::TextUnformatted(status_.c_str());
        const float top = ImGui::GetWindowHeight();
        ImGui::End();
        // playing_ may have changed in the bar just above, so the side panels disappear in the
        // same frame that starts a play.
        if (playing_) return;

        // Left: the node tree and the palette.
        ImGui::SetNextWindowPos({0, top});
        ImGui::SetNextWindowSize({kPanelWidth, h - top});
        ImGui::Begin("Level", nullptr,
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
        ImGui::TextDisabled("%s", ShownPath(doc.Path()).c_str());
        if (ImGui::CollapsingHeader("Palette", ImGuiTreeNodeFlags_DefaultOpen)) {
            int i = 0;
            for (const Piece& p : s_.Palette()) {
                // Three buttons to a row: the first of each three starts a new line and the other
                // two stay on it.
                if (i++ % 3) ImGui::SameLine();
                if (ImGui::Button(p.name.c_str(), {96, 0})) {
                    std::string added, error;
                    // An empty set of parameters leaves the piece at the position written in the
                    // palette.
                    Json at = Json::Object();
                    if (AddPiece(doc, p, at, &added, &error))
                        s_.Select(added, nullptr);
                    else
                        status_ = error;
                }
            }
        }
        const char* paintLabel = paint_ == Paint::Out  ? "Painting ground out"
                                 : paint_ == Paint::In ? "Painting ground in"
                                                       : "Paint ground";
        // Each click goes one step round: off, out, in, and off again.
        if (Button(paintLabel, {150, 0}))
            paint_ = paint_ == Paint::Out ? Paint::In : paint_ == Paint::In ? Paint::Off : Paint::Out;
        ImGui::SameLine();
        if (paint_ != Paint::Off && Button("Done", {-1, 0})) paint_ = Paint::Off;
        // With painting off no "Done" button follows, so the line that SameLine kept open has to
        // be ended here.
        if (paint_ == Paint::Off) ImGui::NewLine();
        if (!drawingRock_) {
            // Corners from a drawing that was dropped or cut short are cleared here, at the start
            // of the next one.
            if (Button("Draw a rock", {-1, 0})) drawingRock_ = true, rockPoints_.clear();
        } else {
            ImGui::TextWrapped("Click the rock's corners in the view; Enter ends it, Escape drops it.");
            if (Button("Finish the rock", {-1, 0})) FinishRock();
        }
        if (ImGui::CollapsingHeader("Nodes", ImGuiTreeNodeFlags_DefaultOpen)) TreeNode(doc.Root(), ".");
        ImGui::End();

        // Right: the inspector of the selected node.
        ImGui::SetNextWindowPos({w - kPanelWidth - 60, top});
        ImGui::SetNextWindowSize({kPanelWidth + 60, h - top});
        ImGui::Begin("Inspector", nullptr,
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
        if (!error_.empty()) {
            ImGui::PushTextWrapPos(0);
            ImGui::TextColored(ImVec4(1, 0.4f, 0.35f, 1), "%s", error_.c_str());
            ImGui::PopTextWrapPos();
            ImGui::Separator();
        }
        Inspect();
        ImGui::End();
    }

    // A node's name, active flag, rotation and scale (its position follows).
    void NodeFields(const std::string& path, const Json& node) {
        std::string error;
        LevelDocument& doc = s_.Doc();
        const Json* name = node.Find("name");
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s", name ? name->text.c_str() : "");
        ImGui::TextUnformatted("name");
        ImGui::SameLine(130);
        ImGui::SetNextItemWidth(-1);
        // A node is addressed by its name, so a rename moves its path and the selection has to
        // follow. Waiting for Enter keeps half-typed names out of the document, and an empty name
        // is ignored.
        if (ImGui::InputText("##name", buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue) && *buf &&
            doc.SetNodeField(path, "name", Json::Str(buf), &error))
            s_.Select(LevelDocument::ChildPath(LevelDocument::ParentPath(path), buf), nullptr);
        const Json* active = node.Find("active");
        // A node without the field is active, so the box is ticked.
        bool on = !active || active->boolean;
        ImGui::TextUnformatted("active");
        ImGui::SameLine(130);
        if (ImGui::Checkbox("##active", &on)) doc.SetNodeField(path, "active", Json::Bool(on), &error);
        // Draws one three-number field. The fallback stands for missing numbers: 0 for rotation
        // and 1 for scale, which leave the node unturned and at its own size. Values are written
        // to thousandths, and a drag is one step of undo.
        auto three = [&](const char* key, float fallback) {
            const Json* v = node.Find(key);
            float f[3] = {fallback, fallback, fallback};
            for (size_t i = 0; v && i < 3 && i < v->items.size(); ++i)
                f[i] = static_cast<float>(v->items[i].Number());
            ImGui::TextUnformatted(key);
            ImGui::SameLine(130);
            ImGui::SetNextItemWidth(-1);
            if (ImGui::DragFloat3((std::string("##") + key).c_str(), f, 0.01f, 0, 0, "%.4g")) {
                Json a = Json::Array();
                for (float x : f) a.items.push_back(Json::Float(std::round(x * 1000) / 1000));
                doc.SetNodeField(path, key, a, &error, path + "#" + key);
            }
            if (ImGui::IsItemDeactivated()) doc.EndMerge();
        };
        three("rotation", 0);
        three("scale", 1);
    }

    void Inspect() {
        const std::string& path = s_.Selected();
        const Json* node = s_.Doc().FindNode(path);
        if (!node) return;
        ImGui::Text("%s", path.c_str());
        if (path != ".") {
            ImGui::SameLine();
            if (ImGui::SmallButton("Remove")) {
                std::string error;
                if (s_.Doc().RemoveNode(path, &error)) s_.Select(".", nullptr);
                // The node pointer went with the removed node, so nothing more may be drawn from
                // it in this frame.
                return;
            }
        }
        NodeFields(path, *node);
        Json pos = node->Find("position") ? *node->Find("position") : Json::Array();
        float p[3] = {0, 0, 0};
        for (size_t i = 0; i < 3 && i < pos.items.size(); ++i)
            p[i] = static_cast<float>(pos.items[i].Number());
        ImGui::TextUnformatted("position");
        ImGui::SameLine(130);
        ImGui::SetNextItemWidth(-1);
        if (ImGui::DragFloat3("##position", p, 0.01f, 0, 0, "%.4g")) {
            Json v = Json::Array();
            for (float f : p) v.items.push_back(Json::Float(std::round(f * 1000) / 1000));
            std::string error;
            s_.Doc().SetNodeField(path, "position", v, &error, path + "#position");
        }
        if (ImGui::IsItemDeactivated()) s_.Doc().EndMerge();
        // From here on the values come from the built tree, which may be the last one that loaded.
        // A node it does not have shows only its own fields above.
        if (!built_) return;
        const std::string rootName = built_->Name();
        jd::Node* live = path == "." ? built_.get() : built_->Find(path);
        if (!live) return;
        const Json* comps = node->Find("components");
        for (size_t i = 0; i < live->ComponentCount(); ++i) {
            jd::Component* c = live->GetComponentAt(i);
            // Built components and the document's entries are matched by position, so both must
            // keep the same order. The index is also what SetField gets as the component's
            // address.
            const Json* type = comps && i < comps->items.size() ? comps->items[i].Find("type") : nullptr;
            // The suffix is not shown; it keeps two components of the same type on one node apart
            // for ImGui.
            const std::string label = (type ? type->text : std::string("?")) + "##c" + std::to_string(i);
            if (!ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
            // The error line starts its paths at the root's own name, and the document's paths
            // leave it out: with a root "Level", "Fluid/Emitter" becomes "Level/Fluid/Emitter" for
            // the comparison.
            const std::string nodeInLine = path == "." ? rootName : rootName + "/" + path;
            Issue none;
            const bool here = issue_.node == nodeInLine && type && issue_.component == type->text;
            Inspector v(s_.Doc(), path, static_cast<int>(i), here ? issue_ : none);
            c->Visit(v);
        }
    }

    // --- The view: what the level's nodes look like to the mouse ---------------------------

    enum class Grab { None, Move, Rotate, Scale, Diameter, Point, Paint };
    // Out adds cells to the terrain's list of empty blocks and In takes them off it. In Off the
    // mouse selects and moves nodes.
    enum class Paint { Off, Out, In };

    // The ground being painted: the selected node's terrain, or the level's first one.
    std::string TerrainPath() {
        const Json* sel = s_.Doc().FindNode(s_.Selected());
        if (sel && ComponentJson(*sel, "DestructibleTerrain")) return s_.Selected();
        // A depth-first search with its own stack. Children are pushed last to first, so they come
        // off in the document's order and the first terrain found is the topmost in the tree
        // panel. An empty result means that the level has none.
        std::vector<std::pair<const Json*, std::string>> stack{{&s_.Doc().Root(), "."}};
        while (!stack.empty()) {
            auto [n, path] = stack.back();
            stack.pop_back();
            if (ComponentJson(*n, "DestructibleTerrain")) return path;
            if (const Json* children = n->Find("children"))
                for (auto it = children->items.rbegin(); it != children->items.rend(); ++it)
                    if (const Json* name = it->Find("name"))
                        stack.push_back({&*it, LevelDocument::ChildPath(path, name->text)});
        }
        return "";
    }

    // A terrain's cells as the painter sees them. Cell (x, y) covers the square from origin + (x,
    // y) * block to origin + (x + 1, y + 1) * block, so origin is the lower left corner. ok has to
    // be tested before the rest is used.
    struct Grid {
        bool ok = false;
        std::string path;
        int component = -1;
        jd::Vector2 origin{0, 0};
        float block = 0;
        int columns = 0, rows = 0;
        std::vector<std::pair<int, int>> empty;
    };

    Grid GridOf(const std::string& path) {
        Grid g;
        const Json* node = s_.Doc().FindNode(path);
        jd::Node* n = BuiltNode(path);
        const Json* t = node ? ComponentJson(*node, "DestructibleTerrain", &g.component) : nullptr;
        if (!t || !n) return g;
        const Json *b = t->Find("blockSize"), *x = t->Find("resolutionX"), *y = t->Find("resolutionY");
        g.block = b ? static_cast<float>(b->Number()) : 0.f;
        // An absent resolution counts as 10 cells on that axis, while an absent block size gives 0
        // and so a grid that is not ok.
        g.columns = x ? static_cast<int>(x->Number()) : 10;
        g.rows = y ? static_cast<int>(y->Number()) : 10;
        const jd::Vector3 p = n->Position();
        g.origin = {p.x, p.y};
        if (const Json* e = t->Find("emptyBlocks"))
            for (const Json& cell : e->items)
                if (cell.items.size() == 2)
                    g.empty.push_back({static_cast<int>(std::lround(cell.items[0].Number())),
                                       static_cast<int>(std::lround(cell.items[1].Number()))});
        g.path = path;
        // Only a positive block size counts, which also spares PaintAt a division by zero.
        g.ok = g.block > 0;
        return g;
    }

    void PaintAt(jd::Vector2 world) {
        Grid g = GridOf(TerrainPath());
        if (!g.ok) return;
        // floor and not a plain cast, which would turn -0.2 into cell 0. With origin (-2, 0) and
        // blocks of 0.5, the point (0.3, 1.2) gives 4.6 and 2.4, so cell (4, 2).
        const int cx = static_cast<int>(std::floor((world.x - g.origin.x) / g.block));
        const int cy = static_cast<int>(std::floor((world.y - g.origin.y) / g.block));
        if (cx < 0 || cy < 0 || cx >= g.columns || cy >= g.rows) return;
        const auto cell = std::make_pair(cx, cy);
        const auto it = std::find(g.empty.begin(), g.empty.end(), cell);
        // Only a real change of the cell goes on. Holding the mouse over a cell already painted
        // writes nothing, so the revision does not move in every frame.
        if (paint_ == Paint::Out && it == g.empty.end())
            g.empty.push_back(cell);
        else if (paint_ == Paint::In && it != g.empty.end())
            g.empty.erase(it);
        else
            return;
        Json list = Json::Array();
        for (const auto& [x, y] : g.empty) {
            Json pair = Json::Array();
            pair.items = {Json::Int(x), Json::Int(y)};
            list.items.push_back(pair);
        }
        std::string error;
        // The list is written whole each time. The shared merge key makes all the cells of one
        // stroke a single step of undo, and ViewInput ends the merge at the press and at the
        // release.
        s_.Doc().SetField(g.path, g.component, "emptyBlocks", list, &error, "paint " + g.path);
    }

    // A component's JSON on a node of the document, by type; nullptr when it has none.
    static const Json* ComponentJson(const Json& node, const char* type, int* index = nullptr) {
        const Json* comps = node.Find("components");
        if (!comps) return nullptr;
        for (size_t i = 0; i < comps->items.size(); ++i)
            if (const Json* t = comps->items[i].Find("type"); t && t->text == type) {
                // Written only on a match, so a caller that starts with -1 can tell that the
                // component is absent.
                if (index) *index = static_cast<int>(i);
                return &comps->items[i];
            }
        return nullptr;
    }

    // The detached node for a document path, or null when nothing has been built or the last tree
    // that loaded has no such node. Callers have to test for that while the level has an error.
    jd::Node* BuiltNode(const std::string& path) const {
        if (!built_) return nullptr;
        return path == "." ? built_.get() : built_->Find(path);
    }

    ImVec2 ToView(jd::Vector2 world) {
        const jd::Vector2 s = ToScreen(world);
        return {s.x, static_cast<float>(jd::screen::Height()) - s.y};
    }

    jd::Vector2 ToWorld(ImVec2 view) {
        jd::Camera* cam = jd::Camera::Main(*Scene());
        if (!cam) return {0, 0};
        const float distance = -cam->GetNode()->Position().z;  // to the ground's plane, z = 0
        const jd::Vector3 w =
            cam->ScreenToWorldPoint({view.x, static_cast<float>(jd::screen::Height()) - view.y, distance});
        return {w.x, w.y};
    }

    // Where a node's handles lie in the view. ViewInput tests the mouse against the same values
    // that Overlay draws, so what is seen is what can be grabbed.
    struct Handles {
        bool any = false;
        ImVec2 centre, rotate, scale, rim;
        bool carver = false;
        float diameter = 0;
        std::vector<ImVec2> points;  // a rock's outline, in view pixels
    };

    Handles HandlesOf(const std::string& path) {
        Handles h;
        jd::Node* n = BuiltNode(path);
        const Json* node = s_.Doc().FindNode(path);
        // The root gets no handles, so it can be neither dragged nor turned in the view.
        if (!n || !node || path == ".") return h;
        h.any = true;
        const jd::Vector3 p = n->Position();
        h.centre = ToView({p.x, p.y});
        // The turning handle sits 1.6 units along the node's own up direction and so goes round
        // with it. The scaling handle stays at a fixed offset to the lower right, whatever the
        // node's rotation.
        const jd::Vector3 up = n->TransformDirection({0, 1, 0});
        h.rotate = ToView(jd::Vector2(p.x, p.y) + jd::Vector2(up.x, up.y) * 1.6f);
        h.scale = ToView({p.x + 1.1f, p.y - 1.1f});
        if (const Json* carver = ComponentJson(*node, "AwakeCircleClipper")) {
            const Json* d = carver->Find("diameter");
            h.carver = true;
            h.diameter = d ? static_cast<float>(d->Number()) : 0.f;
            // The rim handle lies half a diameter to the right of the centre: a diameter of 3 puts
            // it 1.5 units away.
            h.rim = ToView({p.x + h.diameter / 2, p.y});
        }
        if (const Json* rock = ComponentJson(*node, "RockOutline"))
            if (const Json* pts = rock->Find("points"))
                for (const Json& q : pts->items)
                    if (q.items.size() == 2) {
                        // Corners are stored in the node's own space, so they go through its
                        // transform before they can be drawn or hit.
                        const jd::Vector3 w = n->TransformPoint({static_cast<float>(q.items[0].Number()),
                                                                 static_cast<float>(q.items[1].Number()), 0});
                        h.points.push_back(ToView({w.x, w.y}));
                    }
        return h;
    }

    static float Distance(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

    // The node nearest the pointer (within a unit and a half); on a tie the shallower one, then the
    // earlier sibling.
    std::string Pick(jd::Vector2 world) {
        std::string best;
        float bestDistance = 1.5f;
        std::vector<jd::Node*> queue;
        for (size_t i = 0; built_ && i < built_->ChildCount(); ++i) queue.push_back(built_->GetChild(i));
        // The queue grows while it is walked, which visits the tree level by level: children of
        // the root first, then theirs.
        for (size_t k = 0; k < queue.size(); ++k) {
            jd::Node* n = queue[k];
            for (size_t i = 0; i < n->ChildCount(); ++i) queue.push_back(n->GetChild(i));
            const jd::Vector3 p = n->Position();
            const float d = glm::length(jd::Vector2(p.x, p.y) - world);
            // A later node has to be nearer by more than 0.05 to win, which is what gives near
            // ties to the one visited first. The same margin means that the first candidate has to
            // lie within 1.45.
            if (d < bestDistance - 0.05f) {
                bestDistance = d;
                // Cuts the root's name and the slash: with a root "Level", "Level/Fluid/Emitter"
                // loses 6 characters and becomes the document path "Fluid/Emitter".
                best = n->Path().substr(built_->Name().size() + 1);
            }
        }
        return best;
    }

    // Rounds to thousandths so that a drag writes short numbers into the level: 1.23456 becomes
    // 1.235.
    static Json Numbers(std::initializer_list<double> values) {
        Json a = Json::Array();
        for (double v : values) a.items.push_back(Json::Float(std::round(v * 1000) / 1000));
        return a;
    }

    // Clicks and drags in the view: select, move, turn, scale, a carver's size, a rock's corners,
    // and a new rock drawn point by point.
    void ViewInput() {
        if (playing_ || !built_) return;
        ImGuiIO& io = ImGui::GetIO();
        LevelDocument& doc = s_.Doc();
        const jd::Vector2 mouse = ToWorld(io.MousePos);
        const bool overPanels = ui_.WantsMouse() && grab_ == Grab::None;
        // Drawing a rock, and painting below, take the mouse for themselves and return, so a click
        // there neither selects nor moves a node.
        if (drawingRock_) {
            if (ImGui::IsMouseClicked(0) && !overPanels) rockPoints_.push_back(mouse);
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) FinishRock();
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) drawingRock_ = false;
            return;
        }
        if (paint_ != Paint::Off) {
            // Holding Grab::Paint for the whole stroke also keeps Scene from rebuilding the edit
            // scene and the replay check from starting before the button is released.
            if (ImGui::IsMouseClicked(0) && !overPanels) grab_ = Grab::Paint, doc.EndMerge();
            if (grab_ == Grab::Paint && ImGui::IsMouseDown(0)) PaintAt(mouse);
            if (ImGui::IsMouseReleased(0) && grab_ == Grab::Paint) grab_ = Grab::None, doc.EndMerge();
            return;
        }
        const std::string& path = s_.Selected();
        if (ImGui::IsMouseClicked(0) && !overPanels) {
            const Handles h = HandlesOf(path);
            grab_ = Grab::None;
            if (h.any) {
                // Handles are tried before nodes, and the first within 8 pixels wins: rock
                // corners, the rim, the turning handle, then the scaling one. A handle lying over
                // another node can therefore still be reached.
                for (size_t i = 0; i < h.points.size() && grab_ == Grab::None; ++i)
                    if (Distance(io.MousePos, h.points[i]) < 8) grab_ = Grab::Point, grabPoint_ = i;
                if (grab_ == Grab::None && h.carver && Distance(io.MousePos, h.rim) < 8)
                    grab_ = Grab::Diameter;
                if (grab_ == Grab::None && Distance(io.MousePos, h.rotate) < 8) grab_ = Grab::Rotate;
                if (grab_ == Grab::None && Distance(io.MousePos, h.scale) < 8) grab_ = Grab::Scale;
            }
            if (grab_ == Grab::None) {
                const std::string picked = Pick(mouse);
                // One press both selects a node and begins to move it. A press on empty ground
                // keeps the selection and grabs nothing.
                if (!picked.empty()) {
                    s_.Select(picked, nullptr);
                    grab_ = Grab::Move;
                }
            }
            // The state at the press. Every step of the drag is worked out from it and not from
            // the last step, because the built node is replaced after each change and rounding
            // would add up.
            grabStart_ = mouse;
            if (jd::Node* n = BuiltNode(s_.Selected())) {
                startPosition_ = n->Position();
                startScale_ = n->LocalScale();
            }
            doc.EndMerge();
        }
        // A press without movement changes nothing, so selecting a node does not touch the
        // document. A rock's corner is the exception and goes to the pointer at once.
        if (grab_ != Grab::None && ImGui::IsMouseDown(0) && (mouse != grabStart_ || grab_ == Grab::Point)) {
            jd::Node* n = BuiltNode(s_.Selected());
            const Json* node = doc.FindNode(s_.Selected());
            if (!n || !node) return;
            // One key for the whole drag, so its many changes undo together.
            const std::string key = "view " + s_.Selected();
            std::string error;
            const jd::Vector2 c(startPosition_.x, startPosition_.y);
            if (grab_ == Grab::Move) {
                // The pointer moves in world space, but the document stores a position relative to
                // the parent. Setting the world position on the detached node and reading back the
                // local one does the conversion.
                n->SetPosition(startPosition_ + jd::Vector3(mouse - grabStart_, 0));
                const jd::Vector3 l = n->LocalPosition();
                doc.SetNodeField(s_.Selected(), "position", Numbers({l.x, l.y, l.z}), &error, key);
            } else if (grab_ == Grab::Rotate) {
                const jd::Vector2 d = mouse - c;
                // atan2 measures from the x axis, but the handle points up at rotation 0, hence
                // the 90 taken off: a pointer straight above gives 0 and one to the right gives
                // -90. The result is a whole number of degrees.
                const double z = std::round(glm::degrees(std::atan2(d.y, d.x)) - 90.0);
                const jd::Vector3 e = n->LocalEulerAngles();
                doc.SetNodeField(s_.Selected(), "rotation", Numbers({std::round(e.x), std::round(e.y), z}),
                                 &error, key);
            } else if (grab_ == Grab::Scale) {
                // The ratio of the pointer's distances from the centre, now and at the press: from
                // 1.5 to 3 units doubles the scale at the press. The lower bound avoids a division
                // by zero, and z is not scaled.
                const float k = glm::length(mouse - c) / std::max(1e-3f, glm::length(grabStart_ - c));
                doc.SetNodeField(s_.Selected(), "scale",
                                 Numbers({startScale_.x * k, startScale_.y * k, startScale_.z}), &error, key);
            } else if (grab_ == Grab::Diameter) {
                int index = -1;
                ComponentJson(*node, "AwakeCircleClipper", &index);
                // The pointer's distance is the radius, so times 200, rounded, over 100 is the
                // diameter to hundredths: 1.234 gives 246.8, then 247, then 2.47.
                doc.SetField(s_.Selected(), index, "diameter",
                             Json::Float(std::round(glm::length(mouse - c) * 200) / 100), &error, key);
            } else if (grab_ == Grab::Point) {
                int index = -1;
                ComponentJson(*node, "RockOutline", &index);
                // The reverse of the transform in HandlesOf: a corner is stored in the rock's own
                // space.
                const jd::Vector3 l = n->InverseTransformPoint({mouse.x, mouse.y, 0});
                doc.SetField(s_.Selected(), index, "points." + std::to_string(grabPoint_),
                             Numbers({l.x, l.y}), &error, key);
            }
        }
        if (ImGui::IsMouseReleased(0) && grab_ != Grab::None) {
            // Letting go is also what allows Scene to rebuild the edit scene with the result of
            // the drag.
            grab_ = Grab::None;
            doc.EndMerge();
        }
    }

    // Ends the drawing whatever the outcome. With fewer than three corners only a message is left,
    // and a palette without a "rock" piece adds nothing.
    void FinishRock() {
        drawingRock_ = false;
        if (rockPoints_.size() < 3) {
            status_ = "a rock needs three points or more";
            return;
        }
        const Piece* piece = FindPiece(s_.Palette(), "rock");
        if (!piece) return;
        Json params = Json::Object();
        // The piece is put at 0, 0 so that the clicked points can be written as its corners
        // without shifting them.
        params.Set("at", Numbers({0, 0}));
        Json points = Json::Array();
        for (const jd::Vector2& p : rockPoints_) points.items.push_back(Numbers({p.x, p.y}));
        params.Set("points", points);
        std::string added, error;
        if (AddPiece(s_.Doc(), *piece, params, &added, &error))
            s_.Select(added, nullptr);
        else
            status_ = error;
        rockPoints_.clear();
    }

    // The one-shot carvers as circles, rocks as outlines, and the selection's handles.
    void Overlay() {
        if (playing_ || !built_) return;
        // The background list is drawn behind ImGui's windows, so the handles do not cover the
        // panels.
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        const ImU32 carver = IM_COL32(255, 80, 60, 210), handle = IM_COL32(255, 240, 80, 255);
        std::vector<std::pair<jd::Node*, std::string>> stack{{built_.get(), "."}};
        while (!stack.empty()) {
            auto [n, path] = stack.back();
            stack.pop_back();
            // Children are pushed before the test for handles, because the root has none and
            // skipping it first would end the walk there.
            for (size_t i = 0; i < n->ChildCount(); ++i)
                stack.push_back({n->GetChild(i), LevelDocument::ChildPath(path, n->GetChild(i)->Name())});
            const Handles h = HandlesOf(path);
            if (!h.any) continue;
            const bool selected = path == s_.Selected();
            if (h.carver)
                dl->AddCircle(h.centre, Distance(h.centre, h.rim), selected ? handle : carver, 40,
                              selected ? 2.5f : 1.5f);
            for (size_t i = 0; i < h.points.size(); ++i) {
                // The remainder closes the outline: with four corners the last line runs from
                // corner 3 back to corner 0.
                dl->AddLine(h.points[i], h.points[(i + 1) % h.points.size()],
                            selected ? handle : IM_COL32(40, 40, 60, 160), selected ? 2.f : 1.f);
                if (selected) dl->AddCircleFilled(h.points[i], 5, handle);
            }
            if (!selected) continue;
            dl->AddLine({h.centre.x - 12, h.centre.y}, {h.centre.x + 12, h.centre.y}, handle, 2);
            dl->AddLine({h.centre.x, h.centre.y - 12}, {h.centre.x, h.centre.y + 12}, handle, 2);
            dl->AddLine(h.centre, h.rotate, IM_COL32(255, 240, 80, 120), 1.5f);
            dl->AddCircleFilled(h.rotate, 6, IM_COL32(120, 200, 255, 255));
            dl->AddRectFilled({h.scale.x - 5, h.scale.y - 5}, {h.scale.x + 5, h.scale.y + 5},
                              IM_COL32(120, 255, 160, 255));
            if (h.carver) dl->AddCircleFilled(h.rim, 5, handle);
        }
        if (paint_ != Paint::Off) {
            const Grid g = GridOf(TerrainPath());
            if (g.ok) {
                // Turning y over puts the origin at the lower left of the view, so a has the
                // larger y. The rectangles therefore take the upper left corner from a.x and b.y,
                // and the cells below do the same.
                const ImVec2 a = ToView(g.origin),
                             b = ToView(g.origin + jd::Vector2(g.columns, g.rows) * g.block);
                dl->AddRect({a.x, b.y}, {b.x, a.y}, IM_COL32(255, 240, 80, 200), 0, 0, 2);
                for (const auto& [x, y] : g.empty) {
                    const ImVec2 p = ToView(g.origin + jd::Vector2(x, y) * g.block);
                    const ImVec2 q = ToView(g.origin + jd::Vector2(x + 1, y + 1) * g.block);
                    dl->AddRectFilled({p.x, q.y}, {q.x, p.y}, IM_COL32(20, 30, 60, 150));
                }
            }
        }
        if (drawingRock_) {
            for (size_t i = 0; i < rockPoints_.size(); ++i) {
                const ImVec2 a = ToView(rockPoints_[i]);
                dl->AddCircleFilled(a, 5, handle);
                if (i + 1 < rockPoints_.size()) dl->AddLine(a, ToView(rockPoints_[i + 1]), handle, 2);
            }
            // A thin line from the last corner to the pointer shows the side that the next click
            // would add.
            if (!rockPoints_.empty())
                dl->AddLine(ToView(rockPoints_.back()), ImGui::GetIO().MousePos, handle, 1);
        }
    }

    EditorSession& s_;
    const WindowOptions& o_;
    jd::platform::Window& window_;
    jd::devgui::Layer& ui_;
    // The frozen scene for editing and the live one for a play-test. edit_ stays in place during a
    // play, so stopping needs no rebuild unless the document has changed.
    std::unique_ptr<jd::Scene> edit_, play_;
    // The last version of the level that loaded, as detached nodes. The inspector, the handles and
    // picking read it, and it may be older than the document while the level has an error.
    std::unique_ptr<jd::Node> built_;
    // The highest value stands for "no revision yet". The document counts from 0, so the first
    // frame finds a difference and builds both.
    uint64_t builtRevision_ = ~uint64_t{0}, sceneRevision_ = ~uint64_t{0};
    std::string error_, status_, treeAtPlay_;
    Issue issue_;
    bool playing_ = false, running_ = true;
    ReplayCheck check_;
    // The revision that the last replay check was started for, and the one that the quiet time is
    // counted from. Setting checkRevision_ back to the highest value asks for a new check.
    uint64_t checkRevision_ = ~uint64_t{0}, seenRevision_ = ~uint64_t{0};
    double lastChange_ = 0;
    bool forceCheck_ = false;
    bool recording_ = false;
    int playFrame_ = 0;
    std::vector<ScriptedDrag> strokes_;
    // The stroke whose finger is still down; empty between presses and for a press that is not
    // being recorded.
    std::optional<ScriptedDrag> stroke_;
    std::string recordPath_;  // default: the level's solution replay
    std::vector<jd::Ref<BottleController>> bottles_;
    std::vector<jd::Ref<AnimalWithWater>> creatures_;
    // The centre of each button by its label, as last drawn, for the script's press command.
    std::map<std::string, ImVec2> buttons_;
    Grab grab_ = Grab::None;
    jd::Vector2 grabStart_{0, 0};
    jd::Vector3 startPosition_{0}, startScale_{1};
    // Index of the rock corner being dragged; it has a meaning only while grab_ is Point.
    size_t grabPoint_ = 0;
    bool drawingRock_ = false;
    Paint paint_ = Paint::Off;
    std::vector<jd::Vector2> rockPoints_;
    std::string shot_;  // a picture of this frame, asked for by the script
    ScriptState script_;
};

}  // namespace

int RunEditorWindow(EditorSession& session, const WindowOptions& options) {
    std::string error;
    jd::screen::SetSize(options.width, options.height);
    auto window = jd::platform::Window::Create({.headless = options.headless,
                                                .width = options.width,
                                                .height = options.height,
                                                .title = "Juicy Dig editor"},
                                               &error);
    if (!window) {
        std::fprintf(stderr, "juicydig edit: %s\n", error.c_str());
        return 2;
    }
    // Window creation may give another size than the one asked for, so the screen size is taken
    // from the window before anything is laid out.
    window->SyncScreenSize();
    auto ui = jd::devgui::Layer::Create(*window, &error);
    if (!ui) {
        std::fprintf(stderr, "juicydig edit: %s\n", error.c_str());
        return 2;
    }
    int rc = 0;
    {
        // The inner scope ends the app, with its scenes, before the interface layer is released.
        // The window goes last, on return, as both of them use it.
        EditorApp app(session, options, *window, *ui);
        rc = app.Run();
    }
    ui.reset();
    return rc;
}

}  // namespace game::editor
