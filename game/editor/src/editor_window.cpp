#include "game/editor/editor_window.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "engine/camera/camera.h"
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
#include "game/liquid/animal_with_water.h"
#include "game/liquid/bottle_controller.h"

namespace game::editor {

namespace {

constexpr float kPanelWidth = 330;

// Draws one component's fields from its own field description, with the values it loaded with,
// and writes every change into the document as a step of undo.
class Inspector : public jd::FieldVisitor {
  public:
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
    void Value(const char* n, jd::Vector2& v) override { Floats(n, &v.x, 2); }
    void Value(const char* n, jd::Vector3& v) override { Floats(n, &v.x, 3); }
    void Value(const char* n, jd::Vector4& v) override { Floats(n, &v.x, 4); }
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
                prefix_.push_back(path + "." + std::to_string(i));
                list.VisitElement(i, *this);
                prefix_.pop_back();
            }
            ImGui::TreePop();
        }
        Problem(n);
    }
    void BeginStruct(const char* n) override {
        const bool open = ImGui::TreeNode(Id(n).c_str(), "%s", n);
        open_.push_back(open);
        prefix_.push_back(Path(n));
        if (!open) ImGui::BeginDisabled(), hidden_++;
    }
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
    std::string Path(const char* n) const {
        const std::string base = prefix_.empty() ? "" : prefix_.back();
        if (!*n) return base;
        return base.empty() ? n : base + "." + n;
    }
    std::string Id(const char* n) const { return "##" + std::to_string(component_) + "." + Path(n); }
    const Json* Current(const char* n) const {
        const Json* node = doc_.FindNode(node_);
        const Json* comps = node ? node->Find("components") : nullptr;
        if (!comps || static_cast<size_t>(component_) >= comps->items.size()) return nullptr;
        return FindField(comps->items[static_cast<size_t>(component_)], Path(n));
    }
    void Label(const char* n) {
        if (hidden_) return;
        ImGui::TextUnformatted(*n ? n : "-");
        ImGui::SameLine(130);
        ImGui::SetNextItemWidth(-1);
    }
    template <class Widget, class Make>
    void Row(const char* n, Widget widget, Make make) {
        if (hidden_) return;
        Label(n);
        if (widget()) {
            std::string error;
            doc_.SetField(node_, component_, Path(n), make(), &error, node_ + "#" + Id(n));
        }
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
        if (ImGui::InputText(Id(n).c_str(), buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue)) {
            std::string error;
            doc_.SetField(node_, component_, Path(n), Json::Str(buf), &error);
        }
        Problem(n);
    }
    // The level's error line, beside the field it names.
    void Problem(const char* n) {
        if (hidden_ || issue_.field.empty() || issue_.field != Path(n)) return;
        ImGui::PushTextWrapPos(0);
        ImGui::TextColored(ImVec4(1, 0.4f, 0.35f, 1), "%s", issue_.line.c_str());
        ImGui::PopTextWrapPos();
    }

    LevelDocument& doc_;
    std::string node_;
    int component_;
    const Issue& issue_;
    std::vector<std::string> prefix_;
    std::vector<bool> open_;
    int hidden_ = 0;
};

// Where the script of a window run is, and what it waits for.
struct ScriptState {
    std::vector<std::string> lines;
    size_t next = 0;
    int waitFrames = 0;
    int waitBurstUntil = -1;        // frame count at which waiting for the goals gives up
    std::vector<jd::Vector2> drag;  // world points still to move through, pressed
    int dragFrames = 0, dragFrame = 0;
    std::string pressButton;  // a button to click (down this frame, up the next)
    int pressStage = 0;
    bool failed = false;
};

class EditorApp {
  public:
    EditorApp(EditorSession& s, const WindowOptions& o, jd::platform::Window& w, jd::devgui::Layer& ui)
        : s_(s), o_(o), window_(w), ui_(ui) {
        std::istringstream in(o.script);
        for (std::string line; std::getline(in, line);) script_.lines.push_back(line);
        if (!o.select.empty()) s_.Select(o.select, nullptr);
    }

    int Run() {
        int frame = 0;
        const bool pictures = !o_.screenshot.empty();
        double last = jd::platform::Now();
        while (running_) {
            if (!jd::platform::PumpEvents()) break;
            ++frame;
            ui_.BeginFrame();
            Script(frame);
            Panels();
            const double now = jd::platform::Now();
            const float dt =
                pictures || !script_.lines.empty() ? jd::runner::kFixedStep : static_cast<float>(now - last);
            last = now;
            Scene()->Frame(dt);
            AfterFrame();
            Overlay();
            ui_.EndFrame();
            if (!shot_.empty()) {
                jd::runner::WriteScreenshot(shot_);
                shot_.clear();
            }
            if (pictures && frame >= o_.frames) {
                if (!jd::runner::WriteScreenshot(o_.screenshot)) return 1;
                break;
            }
            window_.Present();
            if (script_.failed) return 1;
            if (!script_.lines.empty() && script_.next >= script_.lines.size() && !Busy()) break;
        }
        play_.reset();
        edit_.reset();
        return 0;
    }

  private:
    jd::Scene* Scene() {
        if (playing_ && play_) return play_.get();
        if (!edit_ || builtRevision_ != s_.Doc().Revision()) RebuildEdit();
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

    void RebuildEdit() {
        builtRevision_ = s_.Doc().Revision();
        error_ = s_.Doc().Validate();
        issue_ = ParseIssue(error_);
        built_.reset();
        if (!error_.empty() && edit_) return;  // keeps showing the last level that loaded
        std::string why;
        auto scene = LevelScene(false, &why);
        if (scene) edit_ = std::move(scene);
        built_ = s_.Doc().Build(nullptr);
        if (!edit_) edit_ = std::make_unique<jd::Scene>();
    }

    void StartPlay() {
        std::string error;
        treeAtPlay_ = s_.Doc().Text();
        play_ = LevelScene(true, &error);
        if (!play_) {
            status_ = "cannot play: " + error;
            return;
        }
        playing_ = true;
        bottles_.clear();
        creatures_.clear();
        status_ = "playing";
    }

    void StopPlay() {
        playing_ = false;
        bottles_.clear();
        creatures_.clear();
        play_.reset();
        jd::Scene::SetActive(edit_.get());
        status_ = s_.Doc().Text() == treeAtPlay_ ? "stopped: the level is as it was" : "stopped";
    }

    bool Busy() const {
        return script_.waitFrames > 0 || script_.waitBurstUntil >= 0 || !script_.drag.empty() ||
               !script_.pressButton.empty();
    }

    // Every goal of the play-test has burst (a goal's node may be gone once it has).
    bool AllBurst() {
        if (!play_) return false;
        if (bottles_.empty() && creatures_.empty()) {
            for (auto* b : play_->FindObjectsOfType<BottleController>()) bottles_.emplace_back(b);
            for (auto* c : play_->FindObjectsOfType<AnimalWithWater>()) creatures_.emplace_back(c);
            if (bottles_.empty() && creatures_.empty()) return false;
        }
        for (auto& b : bottles_)
            if (b.Get() && !b->isBreaked) return false;
        for (auto& c : creatures_)
            if (c.Get() && !c->isBreaked) return false;
        return true;
    }

    jd::Vector2 ToScreen(jd::Vector2 world) {
        jd::Camera* cam = jd::Camera::Main(*Scene());
        if (!cam) return {0, 0};
        const jd::Vector3 p = cam->WorldToScreenPoint({world.x, world.y, 0});
        return {p.x, p.y};
    }

    // The window's script: a line a frame, the window's own commands here, the others as the
    // scripted editor runs them.
    void Script(int frame) {
        ScriptState& st = script_;
        if (!st.pressButton.empty()) {
            auto it = buttons_.find(st.pressButton);
            if (it == buttons_.end()) {
                Fail("no button \"" + st.pressButton + "\" on screen");
                return;
            }
            const jd::Vector2 at{it->second.x, static_cast<float>(jd::screen::Height()) - it->second.y};
            if (st.pressStage == 0) jd::platform::PushMouseEvent(jd::platform::Event::Type::MouseMove, at);
            if (st.pressStage == 1) jd::platform::PushMouseEvent(jd::platform::Event::Type::MouseDown, at);
            if (st.pressStage == 3) jd::platform::PushMouseEvent(jd::platform::Event::Type::MouseUp, at);
            if (++st.pressStage > 4) st.pressButton.clear();
            return;
        }
        if (!st.drag.empty()) {
            const float t = st.dragFrames > 0 ? static_cast<float>(st.dragFrame) / st.dragFrames : 1.f;
            // Along the polyline at an even pace.
            float total = 0;
            for (size_t i = 1; i < st.drag.size(); ++i) total += glm::length(st.drag[i] - st.drag[i - 1]);
            float want = total * std::min(t, 1.f);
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
        while (st.next < st.lines.size() && !st.failed) {
            const std::string line = st.lines[st.next++];
            std::istringstream in(line);
            std::string cmd;
            in >> cmd;
            if (cmd.empty() || cmd[0] == '#') continue;
            if (cmd == "press") {
                std::getline(in >> std::ws, st.pressButton);
                st.pressStage = 0;
            } else if (cmd == "screenshot") {
                std::getline(in >> std::ws, shot_);
            } else if (cmd == "wait") {
                in >> st.waitFrames;
            } else if (cmd == "wait-burst") {
                int n = 0;
                in >> n;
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
                std::ostringstream out, err;
                const int rc = RunScript(s_, line + "\n", o_.scriptName, out, err);
                std::fputs(out.str().c_str(), stdout);
                std::fflush(stdout);
                if (rc != 0) {
                    std::fputs(err.str().c_str(), stderr);
                    Fail("");
                }
                if (jd::Scene::Active() != Scene()) jd::Scene::SetActive(Scene());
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

    bool Button(const char* label) {
        const bool pressed = ImGui::Button(label);
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        buttons_[label] = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        return pressed;
    }

    void AfterFrame() {
        if (!playing_ || !play_) return;
        game::WaitForPendingLoads(*play_);
    }

    void TreeNode(const Json& node, const std::string& path) {
        const Json* name = node.Find("name");
        const Json* children = node.Find("children");
        const bool leaf = !children || children->items.empty();
        ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
        if (leaf) flags |= ImGuiTreeNodeFlags_Leaf;
        if (path == s_.Selected()) flags |= ImGuiTreeNodeFlags_Selected;
        if (path == ".") flags |= ImGuiTreeNodeFlags_DefaultOpen;
        const bool open = ImGui::TreeNodeEx(path.c_str(), flags, "%s", name ? name->text.c_str() : "?");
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
        ImGui::SetNextWindowSize({w, 0});
        ImGui::Begin(
            "##bar", nullptr,
            ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        if (!playing_) {
            if (Button("Play")) StartPlay();
        } else if (Button("Stop")) {
            StopPlay();
        }
        // Keys: F5 plays and stops; ctrl+Z, ctrl+Y, ctrl+S undo, redo and save; Delete removes.
        const bool typing = ui_.WantsKeys();
        if (jd::devgui::Layer::FunctionKeyPressed(5)) playing_ ? StopPlay() : StartPlay();
        const bool undo = !typing && !playing_ && jd::devgui::Layer::LetterPressed('z', true);
        const bool redo = !typing && !playing_ && jd::devgui::Layer::LetterPressed('y', true);
        const bool save = !typing && !playing_ && jd::devgui::Layer::LetterPressed('s', true);
        if (!typing && !playing_ && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), false) &&
            s_.Selected() != ".") {
            std::string error;
            if (doc.RemoveNode(s_.Selected(), &error)) s_.Select(".", nullptr);
        }
        ImGui::SameLine();
        if (Button("Undo") || undo) doc.Undo();
        ImGui::SameLine();
        if (Button("Redo") || redo) doc.Redo();
        ImGui::SameLine();
        if (Button("Save") || save) {
            std::string error;
            status_ = doc.Save(doc.Path(), &error) ? "saved " + doc.Path() : error;
        }
        ImGui::SameLine();
        if (Button("Check replay")) {
            const PlayOutcome o = s_.PlayReplay("");
            replayRevision_ = doc.Revision();
            replayWins_ = o.won;
            jd::Scene::SetActive(Scene());
        }
        ImGui::SameLine();
        if (replayRevision_ == doc.Revision())
            ImGui::TextColored(replayWins_ ? ImVec4(0.4f, 1, 0.5f, 1) : ImVec4(1, 0.5f, 0.4f, 1),
                               replayWins_ ? "replay wins" : "replay does not win");
        else
            ImGui::TextDisabled("replay not checked since the last change");
        ImGui::SameLine();
        ImGui::TextUnformatted(status_.c_str());
        const float top = ImGui::GetWindowHeight();
        ImGui::End();
        if (playing_) return;

        // Left: the node tree and the palette.
        ImGui::SetNextWindowPos({0, top});
        ImGui::SetNextWindowSize({kPanelWidth, h - top});
        ImGui::Begin("Level", nullptr,
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
        ImGui::TextDisabled("%s", doc.Path().c_str());
        if (ImGui::CollapsingHeader("Palette", ImGuiTreeNodeFlags_DefaultOpen)) {
            int i = 0;
            for (const Piece& p : s_.Palette()) {
                if (i++ % 3) ImGui::SameLine();
                if (ImGui::Button(p.name.c_str(), {96, 0})) {
                    std::string added, error;
                    Json at = Json::Object();
                    if (AddPiece(doc, p, at, &added, &error))
                        s_.Select(added, nullptr);
                    else
                        status_ = error;
                }
            }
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

    void Inspect() {
        const std::string& path = s_.Selected();
        const Json* node = s_.Doc().FindNode(path);
        if (!node) return;
        ImGui::Text("%s", path.c_str());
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
        if (!built_) return;
        const std::string rootName = built_->Name();
        jd::Node* live = path == "." ? built_.get() : built_->Find(path);
        if (!live) return;
        const Json* comps = node->Find("components");
        for (size_t i = 0; i < live->ComponentCount(); ++i) {
            jd::Component* c = live->GetComponentAt(i);
            const Json* type = comps && i < comps->items.size() ? comps->items[i].Find("type") : nullptr;
            const std::string label = (type ? type->text : std::string("?")) + "##c" + std::to_string(i);
            if (!ImGui::CollapsingHeader(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
            const std::string nodeInLine = path == "." ? rootName : rootName + "/" + path;
            Issue none;
            const bool here = issue_.node == nodeInLine && type && issue_.component == type->text;
            Inspector v(s_.Doc(), path, static_cast<int>(i), here ? issue_ : none);
            c->Visit(v);
        }
    }

    // The one-shot carvers as circles, rock outlines as lines, the selection as a cross.
    void Overlay() {
        if (playing_ || !built_) return;
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        const float h = static_cast<float>(jd::screen::Height());
        auto at = [&](jd::Vector2 w) {
            const jd::Vector2 s = ToScreen(w);
            return ImVec2(s.x, h - s.y);
        };
        std::vector<jd::Node*> stack{built_.get()};
        while (!stack.empty()) {
            jd::Node* n = stack.back();
            stack.pop_back();
            for (size_t i = 0; i < n->ChildCount(); ++i) stack.push_back(n->GetChild(i));
            const jd::Vector3 p = n->Position();
            const std::string path = n == built_.get() ? "." : n->Path().substr(built_->Name().size() + 1);
            const bool selected = path == s_.Selected();
            for (size_t i = 0; i < n->ComponentCount(); ++i) {
                jd::Component* c = n->GetComponentAt(i);
                const std::string type = jd::SimpleTypeName(typeid(*c));
                if (type == "AwakeCircleClipper") {
                    float d = 0;
                    DiameterOf(c, d);
                    const ImVec2 centre = at({p.x, p.y});
                    const float r = std::fabs(at({p.x + d / 2, p.y}).x - centre.x);
                    dl->AddCircle(centre, r,
                                  selected ? IM_COL32(255, 240, 80, 255) : IM_COL32(255, 80, 60, 200), 32,
                                  selected ? 3.f : 1.5f);
                }
            }
            if (selected) {
                const ImVec2 c = at({p.x, p.y});
                dl->AddLine({c.x - 12, c.y}, {c.x + 12, c.y}, IM_COL32(255, 240, 80, 255), 2);
                dl->AddLine({c.x, c.y - 12}, {c.x, c.y + 12}, IM_COL32(255, 240, 80, 255), 2);
            }
        }
    }

    // The carver's diameter through its own field description.
    static void DiameterOf(jd::Component* c, float& out) {
        struct Find : jd::FieldVisitor {
            float* out;
            void Value(const char* n, float& v) override {
                if (std::string(n) == "diameter") *out = v;
            }
            void Value(const char*, bool&) override {}
            void Value(const char*, int32_t&) override {}
            void Value(const char*, uint32_t&) override {}
            void Value(const char*, double&) override {}
            void Value(const char*, std::string&) override {}
            void Value(const char*, jd::Vector2&) override {}
            void Value(const char*, jd::Vector3&) override {}
            void Value(const char*, jd::Vector4&) override {}
            void Value(const char*, jd::Quaternion&) override {}
            void Value(const char*, jd::Color&) override {}
            void Enum(const char*, int&, std::span<const char* const>) override {}
            void Reference(const char*, jd::RefAccess, const jd::RefType&) override {}
            void Asset(const char*, jd::AssetAccess) override {}
            void EventField(const char*, jd::EventBase&) override {}
            void List(const char*, jd::ListAccess&) override {}
            void BeginStruct(const char*) override {}
            void EndStruct() override {}
        } f;
        f.out = &out;
        c->Visit(f);
    }

    EditorSession& s_;
    const WindowOptions& o_;
    jd::platform::Window& window_;
    jd::devgui::Layer& ui_;
    std::unique_ptr<jd::Scene> edit_, play_;
    std::unique_ptr<jd::Node> built_;
    uint64_t builtRevision_ = ~uint64_t{0};
    std::string error_, status_, treeAtPlay_;
    Issue issue_;
    bool playing_ = false, running_ = true;
    uint64_t replayRevision_ = ~uint64_t{0};
    bool replayWins_ = false;
    std::vector<jd::Ref<BottleController>> bottles_;
    std::vector<jd::Ref<AnimalWithWater>> creatures_;
    std::map<std::string, ImVec2> buttons_;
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
    window->SyncScreenSize();
    auto ui = jd::devgui::Layer::Create(*window, &error);
    if (!ui) {
        std::fprintf(stderr, "juicydig edit: %s\n", error.c_str());
        return 2;
    }
    int rc = 0;
    {
        EditorApp app(session, options, *window, *ui);
        rc = app.Run();
    }
    ui.reset();
    return rc;
}

}  // namespace game::editor
