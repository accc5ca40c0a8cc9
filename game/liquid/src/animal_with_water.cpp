/*
 * Turns particles that sink below the node into growth and, at the set count, into a burst. Each
 * frame Update runs AbsorbParticles, which hands every accepted particle to TakeWater; that scales
 * the node until the counter reaches waterForExplosion and then calls Burst. Burst lays the balls
 * through CreateCubeWall and CreateBall, then either starts the slow motion or, while other goals
 * remain, leaves the balls hanging for DropHeldBalls. Start has to run first, since it seeds the
 * counter, the size step and the peers.
 */
#include "game/liquid/animal_with_water.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/debris/debris.h"
#include "engine/input/input.h"
#include "engine/physics2d/rigidbody2d.h"
#include "engine/tween/tween.h"
#include "game/liquid/find_minimum_y_of_particles.h"
#include "game/services/camera_controller.h"

namespace game {

void AnimalWithWater::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("columns", columns);
    v.Field("rows", rows);
    v.Field("vCam", vCam);
    v.Field("plinkoCam", plinkoCam);
    v.Field("waterForExplosion", waterForExplosion);
    v.Field("emitters", emitters);
    v.Field("solver", solver);
    v.Field("minimumParticles", minimumParticles);
    v.Field("explosionForce", explosionForce);
    v.Field("renderer", renderer);
    v.Field("destroyeableMesh", destroyeableMesh);
    v.Field("explosionParticle", explosionParticle);
    v.Field("juicyBall", juicyBall);
    v.Field("maxScale", maxScale);
    v.Field("extent", extent);
    v.Field("onFirstWater", onFirstWater);
    v.Field("onBurst", onBurst);
}

void AnimalWithWater::Start() {
    // The list is rebuilt from the level, so emitters set in level data are discarded; the last
    // burst empties the ones found here.
    emitters.clear();
    if (jd::Node* root = LevelRootOf(*this))
        for (jd::FluidEmitter* e : root->GetComponentsInChildren<jd::FluidEmitter>())
            emitters.emplace_back(e);
    // At 0 the size step would divide by zero, and a counter that starts at 1 and only rises would
    // never equal a smaller threshold, so no burst would come.
    if (waterForExplosion < 1) {
        jd::LogError("AnimalWithWater on " + GetNode()->Path() +
                     ": waterForExplosion must be at least 1; using 1");
        waterForExplosion = 1;
    }
    startScale = GetNode()->LocalScale();
    // Start scale 1, maxScale 2 and 4 waters give a step of 0.25: the node grows to 1.25, 1.5 and
    // 1.75, and the fourth particle bursts it before it reaches maxScale. The step comes from x
    // alone and is added to all three axes.
    sizeDelta = (startScale.x * maxScale - startScale.x) / static_cast<float>(waterForExplosion);
    currentWater = 1;
    peers_.Find(*this);
}

void AnimalWithWater::Update() {
    if (jd::input::GetKeyDown('a')) {
        CreateCubeWall();
        jd::LogError("BOOOOM");
    }
    if (jd::input::GetKeyDown('d')) {
        StartSlowMotion();
        if (CameraController* director = CameraController::Instance()) director->ShakeCamera(0.2f, 1, 50, 1);
    }
    if (jd::input::GetKey('k')) AbsorbParticles();
    AbsorbParticles();
}

void AnimalWithWater::AbsorbParticles() {
    jd::FluidSolver* s = solver.Get();
    if (!s) return;
    jd::fluid::Solver& fs = s->GetSolver();
    const jd::Vector3 here = GetNode()->Position();
    // The particles as listed when the scan begins, with their emitters: a burst during the scan
    // kills them all, and the rest of the list still counts.
    scanScratch_.clear();
    for (int32_t p : fs.ActiveParticles())
        scanScratch_.push_back({p, fs.Owners()[static_cast<size_t>(p)].emitter});
    for (const Listed& l : scanScratch_) {
        const jd::fluid::Vec4 pos = fs.Positions()[static_cast<size_t>(l.particle)];
        if (!(pos.y < here.y) || !extent.Contains(pos.x, here.x)) continue;
        if (isFirstTime) {
            // While another goal waits, the view stays on the level for the digging.
            viewOnLevel_ = peers_.AnyLeft();
            if (!viewOnLevel_) {
                if (jd::VirtualCamera* cam = vCam.Get()) cam->priority = kCloseUpPriority;
                if (CameraController* director = CameraController::Instance()) director->currentCamera = vCam;
            }
            onFirstWater.Invoke();
        }
        jd::LogInfo("Particle is under the water");
        if (jd::FluidEmitter* e = s->EmitterComponent(l.emitter)) {
            e->SetSpeed(0);
            // The owner is read again because a kill earlier in this scan may have changed the
            // slot; one that now belongs to another emitter is left alone. Testing n > 0 also
            // keeps the modulo from dividing by zero.
            const jd::fluid::ParticleOwner owner = fs.Owners()[static_cast<size_t>(l.particle)];
            const int32_t n = e->ActiveCount();
            if (owner.emitter == l.emitter && n > 0) e->KillParticle(owner.index % n);
            NoteFeedingEmitter(fed_, e);
        }
        ++absorbed_;
        TakeWater();
        isFirstTime = false;
    }
}

void AnimalWithWater::TakeWater() {
    // With waterForExplosion 3 the counter reads 1, 2 and 3 on successive calls, so the third
    // bursts. The flag goes up before Burst, so whatever the burst calls already sees this goal as
    // broken.
    if (currentWater == waterForExplosion && !isBreaked) {
        isBreaked = true;
        Burst();
    } else {
        const float grown = static_cast<float>(currentWater) * sizeDelta;
        jd::tween::LocalScale(GetNode(), startScale + jd::Vector3(grown), kGrowSeconds);
        if (jd::MeshRenderer* r = renderer.Get()) {
            r->GetMaterial().emissionColor = {1, 1, 1, 1};
            jd::Ref<jd::MeshRenderer> ref(r);
            // White holds for 0.05 s, then fades to black over another 0.05 s. Both lambdas test
            // the Ref because the renderer may be gone while the tween runs.
            jd::tween::ColorTo(
                [ref] { return ref ? ref->GetMaterial().emissionColor : jd::Color(0, 0, 0, 1); },
                [ref](jd::Color c) {
                    if (jd::MeshRenderer* m = ref.Get()) m->GetMaterial().emissionColor = c;
                },
                {0, 0, 0, 1}, kFlashSeconds)
                .SetDelay(kFlashSeconds)
                .SetTarget(r);
        }
    }
    ++currentWater;
    if (!isBreaked && !viewOnLevel_)
        if (CameraController* director = CameraController::Instance()) {
            // The counter is already one ahead here: with 4 waters the first particle gives a
            // force of 2/4 and the third 4/4.
            director->isShaking = true;
            director->currentShakeForce =
                static_cast<float>(currentWater) / static_cast<float>(waterForExplosion);
        }
}

void AnimalWithWater::Burst() {
    const bool last = !peers_.AnyLeft();
    CameraController* director = CameraController::Instance();
    if (director) director->isShaking = false;
    jd::LogInfo("BOOOOM");
    onBurst.Invoke();
    if (last) {
        StartSlowMotion();
        if (director) director->ShakeCamera(1, 1, 50, 1);
    } else if (director) {
        director->ShakeCamera(kEarlyShakeSeconds, kEarlyShakeStrength, 30, 1);
    }
    // This node is switched off below and would take its children with it, so the camera, the
    // broken model and the effect are detached.
    if (jd::VirtualCamera* cam = vCam.Get()) cam->GetNode()->SetParent(nullptr, true);
    std::vector<jd::DebrisBody*> pieces;
    if (jd::Node* broken = destroyeableMesh.Get()) {
        broken->SetParent(nullptr, true);
        broken->SetActive(true);
        pieces = broken->GetComponentsInChildren<jd::DebrisBody>(true);
    }
    // CreateBall reads this flag, so it is raised just for this wall; balls laid by the debug key
    // are not held.
    holdBalls_ = !last;
    CreateCubeWall();
    holdBalls_ = false;
    const jd::Vector3 centre = GetNode()->Position();
    for (jd::DebrisBody* body : pieces) {
        const jd::Vector3 d = body->GetNode()->Position() - centre;
        const float length = glm::length(d);
        // Dividing by the length gives each piece the same impulse whatever its distance; a piece
        // right at the centre has no direction and gets none.
        body->AddForce(length > 0.00001f ? explosionForce * d / length : jd::Vector3(0),
                       jd::ForceMode::Impulse);
    }
    // An early burst takes only its own juice: the other goals still need theirs.
    for (auto& ref : last ? emitters : fed_)
        if (jd::FluidEmitter* e = ref.Get()) e->KillAll();
    if (last) peers_.DropHeldBalls();
    // This ends further Updates, but a scan in progress still runs through the rest of its list.
    GetNode()->SetActive(false);
    if (jd::ParticleEffect* fx = explosionParticle.Get()) {
        fx->GetNode()->SetParent(nullptr, true);
        fx->Play();
    }
}

void AnimalWithWater::DropHeldBalls() {
    FindMinimumYOfParticles* tracker = minimumParticles.Get();
    for (auto& ref : balls) {
        jd::Node* n = ref.Get();
        auto* rb = n ? n->GetComponent<jd::Rigidbody2D>() : nullptr;
        // A kinematic body marks a ball as still held. Balls that are gone, have no body or
        // already move are passed over, and those dropped join the tracker's list, which
        // CreateBall kept them out of.
        if (!rb || rb->bodyType != jd::RigidbodyType2D::Kinematic) continue;
        DropBall(*rb);
        if (tracker) tracker->juicyBallLists.push_back(ref);
    }
}

void AnimalWithWater::CreateCubeWall() {
    if (columns <= 0) return;
    jd::Vector3 p = GetNode()->Position();
    // The division is on integers: 6 columns shift the grid left by 1, so its balls run from x - 1
    // to x + 1.5. Rows stack upwards from the node's height.
    p.x -= static_cast<float>(columns / 4);
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t r = 0; r < rows; ++r)
            CreateBall({p.x + kBallSpacing * static_cast<float>(c),
                        p.y + kBallSpacing * static_cast<float>(r), p.z});
}

void AnimalWithWater::CreateBall(const jd::Vector3& at) {
    // Laying the wall again does not double a ball that still sits in its place; neighbours 0.5
    // apart are well clear of the 0.1 limit.
    for (const auto& ref : balls)
        if (const jd::Node* b = ref.Get(); b && glm::length(b->Position() - at) < kBallMinDistance) return;
    jd::Scene* scene = GetScene();
    if (!scene || juicyBall.empty()) return;
    const jd::Template* t =
        juicyBall[static_cast<size_t>(scene->GetRandom().Range(0, static_cast<int>(juicyBall.size())))].Get();
    if (!t || !t->root) return;
    jd::Node* ball = scene->Instantiate(*t->root, at, jd::Quaternion(1, 0, 0, 0));
    if (!ball) return;
    jd::Ref<jd::Node> ref(ball);
    auto* rb = ball->GetComponent<jd::Rigidbody2D>();
    if (holdBalls_ && rb)
        HoldBall(*rb);  // the tracker follows it once it falls
    else if (FindMinimumYOfParticles* tracker = minimumParticles.Get())
        tracker->juicyBallLists.push_back(ref);
    balls.push_back(ref);
}

void AnimalWithWater::StartSlowMotion() {
    jd::Scene* scene = GetScene();
    jd::Ref<jd::VirtualCamera> close = vCam, board = plinkoCam;
    auto get = [scene] { return scene->GetTime().timeScale; };
    auto set = [scene](float v) { scene->GetTime().timeScale = v; };
    // Real time keeps the tween from being slowed by the very time scale it writes. The lambdas
    // capture the scene and the camera Refs, not this object, which Burst deactivates.
    jd::tween::To(get, set, kSlowTimeScale, kSlowIn)
        .SetRealTime()
        .OnStart([scene] {
            scene->GetTime().fixedDeltaTime = scene->GetTime().timeScale * kFixedStepPerTimeScale;
        })
        .OnComplete([get, set, close, board] {
            // The cameras switch when this second tween starts, after 0.5 s of slowing and 1 s of
            // hold, so the view changes while time is still slow.
            jd::tween::To(get, set, 1.f, kSlowOut).SetRealTime().SetDelay(kSlowHold).OnStart([close, board] {
                if (jd::VirtualCamera* c = close.Get()) c->priority = kPassivePriority;
                if (jd::VirtualCamera* b = board.Get()) b->priority = kPlinkoPriority;
                if (CameraController* director = CameraController::Instance())
                    director->currentCamera = board;
            });
        });
}

}  // namespace game
