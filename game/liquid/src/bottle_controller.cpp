/*
 * Runs one goal of a level: juice that falls below a fill line is taken out of the fluid, each
 * particle raises the size limit of the balls inside, and the balls grow towards that limit until
 * the first one passes the burst size. Update absorbs first, then runs the stage and blocker
 * timers, then grows the balls, so a burst sees this frame's juice. The flags isFirstTime,
 * startTimer and isBreaked carry the state between these steps. Only the last goal to burst starts
 * the slow motion and frees the balls the others hold.
 */
#include "game/liquid/bottle_controller.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/debris/debris.h"
#include "engine/physics2d/physics2d.h"
#include "engine/tween/tween.h"
#include "game/core/game_controller.h"
#include "game/liquid/find_minimum_y_of_particles.h"
#include "game/services/camera_controller.h"

namespace game {

void BottleController::Visit(jd::FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("_materials", _materials);
    v.Field("fracturedBottle", fracturedBottle);
    v.Field("solver", solver);
    v.Field("vCam", vCam);
    v.Field("plincoCam", plincoCam);
    v.Field("blocker", blocker);
    v.Field("plinkoController", plinkoController);
    v.Field("waitForBlocker", waitForBlocker);
    v.Field("timeToWait", timeToWait);
    v.Field("timeBeforeNextStage", timeBeforeNextStage);
    v.Field("startTimer", startTimer);
    v.Field("line", line);
    v.Field("scaleSpeed", scaleSpeed);
    v.Field("_rigidbodies", _rigidbodies);
    v.Field("emitters", emitters);
    v.Field("isBreaked", isBreaked);
    v.Field("explosionRadius", explosionRadius);
    v.Field("explosionForce", explosionForce);
    v.Field("explosionUpward", explosionUpward);
    v.Field("maxScale", maxScale);
    v.Field("waterToBrokeGlass", waterToBrokeGlass);
    v.Field("extent", extent);
    v.Field("onFirstWater", onFirstWater);
    v.Field("onBurst", onBurst);
}

void BottleController::Start() {
    if (jd::Node* b = blocker.Get()) b->SetActive(false);
    // The list is rebuilt from the child bodies, so earlier contents are dropped. Its order
    // matters: GrowBalls looks only at the front ball to decide on the burst.
    _rigidbodies.clear();
    jd::Random& random = GetScene()->GetRandom();
    for (jd::Rigidbody2D* rb : GetNode()->GetComponentsInChildren<jd::Rigidbody2D>()) {
        _rigidbodies.emplace_back(rb);
        auto* renderer = rb->GetNode()->GetComponent<jd::MeshRenderer>();
        if (renderer && !_materials.empty())
            renderer->sharedMaterial =
                _materials[static_cast<size_t>(random.Range(0, static_cast<int>(_materials.size())))];
    }
    emitters.clear();
    if (jd::Node* root = LevelRootOf(*this))
        for (jd::FluidEmitter* e : root->GetComponentsInChildren<jd::FluidEmitter>())
            emitters.emplace_back(e);
    // The other goals are gathered once, here; one added to the level later is not counted when
    // this bottle asks whether it is the last.
    peers_.Find(*this);
}

void BottleController::Update() {
    AbsorbParticles();
    const float dt = GetTime().deltaTime;
    if (!StageCountdown(dt)) return;
    BlockerCountdown(dt);
    GrowBalls(dt);
}

void BottleController::AbsorbParticles() {
    jd::FluidSolver* s = solver.Get();
    jd::Node* fillLine = line.Get();
    if (!s || !fillLine) return;
    jd::fluid::Solver& fs = s->GetSolver();
    const float lineY = fillLine->Position().y;
    const float centreX = GetNode()->Position().x;
    // A kill reorders the active list, so walk a copy.
    auto active = fs.ActiveParticles();
    scanScratch_.assign(active.begin(), active.end());
    for (int32_t p : scanScratch_) {
        const jd::fluid::Vec4 pos = fs.Positions()[static_cast<size_t>(p)];
        if (!(pos.y < lineY) || !extent.Contains(pos.x, centreX)) continue;
        if (isFirstTime) {
            // While another goal waits, the view stays on the level for the digging.
            if (!peers_.AnyLeft()) {
                CameraController* director = CameraController::Instance();
                if (jd::VirtualCamera* cam = vCam.Get()) cam->priority = kCloseUpPriority;
                if (director) {
                    director->currentCamera = vCam;
                    director->isShaking = true;
                }
            }
            // The first particle starts the stage timer. Burst does nothing while this flag is
            // off, so it has to be set before the balls can reach the burst size.
            startTimer = true;
            onFirstWater.Invoke();
        }
        // With waterToBrokeGlass at 200, each particle adds a two-hundredth of kBurstScale.
        // Starting from 0, 200 particles bring the limit level with the burst size, and since
        // GrowBalls wants a scale above it, the 201st makes the burst possible.
        maxScale += kBurstScale / waterToBrokeGlass;
        const jd::fluid::ParticleOwner owner = fs.Owners()[static_cast<size_t>(p)];
        if (jd::FluidEmitter* e = s->EmitterComponent(owner.emitter)) {
            // One absorbed particle is enough to set its emitter's speed to 0, which
            // OutOfJuice::Spent then reads as no longer pouring.
            e->SetSpeed(0);
            const int32_t n = e->ActiveCount();
            // The modulo keeps the slot within the active particles: index 57 with 40 active gives
            // 17. The check on n avoids a modulo by zero.
            if (n > 0) e->KillParticle(owner.index % n);
            NoteFeedingEmitter(fed_, e);
        }
        ++absorbed_;
        isFirstTime = false;
    }
}

bool BottleController::StageCountdown(float dt) {
    if (!startTimer) return true;
    timeBeforeNextStage -= dt;
    if (timeBeforeNextStage > 0) return true;
    PlinkoController* board = plinkoController.Get();
    if (!board || board->count == 0) {
        // Time is up with the board empty and no burst: the juice did not make it, a loss.
        if (GameController* gc = GameController::Instance()) {
            if (isBreaked)
                gc->CompleteGame();
            else
                gc->LoseGame();
        }
        return false;
    }
    // Clearing the flag ends this countdown and also rules out a burst from here on, because Burst
    // tests the same flag.
    startTimer = false;
    if (CameraController* director = CameraController::Instance()) director->currentCamera = plincoCam;
    if (jd::VirtualCamera* cam = plincoCam.Get()) cam->priority = kPlinkoPriority;
    waitForBlocker = true;
    return true;
}

// Runs only after StageCountdown has moved the view to the board, so timeToWait is added on top of
// timeBeforeNextStage.
void BottleController::BlockerCountdown(float dt) {
    if (!waitForBlocker) return;
    timeToWait -= dt;
    if (timeToWait > 0) return;
    waitForBlocker = false;
    if (jd::Node* b = blocker.Get()) b->SetActive(true);
}

void BottleController::GrowBalls(float dt) {
    if (isFirstTime) return;
    for (auto& ref : _rigidbodies) {
        jd::Rigidbody2D* rb = ref.Get();
        if (!rb) continue;
        jd::Node* n = rb->GetNode();
        jd::Vector3 s = n->LocalScale() + jd::Vector3(scaleSpeed * dt);
        // The cap comes before the floor, so while maxScale is still below kSeedScale the balls
        // sit at kSeedScale. A rush of juice may lift the limit at once, but the size follows by
        // scaleSpeed per second.
        if (s.x > maxScale) s = jd::Vector3(maxScale);
        if (s.x < kSeedScale) s = jd::Vector3(kSeedScale);
        n->SetLocalScale(s);
    }
    jd::Rigidbody2D* first = _rigidbodies.empty() ? nullptr : _rigidbodies.front().Get();
    if (first && first->GetNode()->LocalScale().x > kBurstScale && !isBreaked) Burst();
}

void BottleController::Burst() {
    if (!startTimer) return;
    isBreaked = true;
    const bool last = !peers_.AnyLeft();
    jd::Node* root = LevelRootOf(*this);
    for (auto& ref : _rigidbodies)
        if (jd::Rigidbody2D* rb = ref.Get()) {
            // The balls move to the level root because the bottle's node is switched off at the
            // end and would take its children with it. While other goals wait, the balls stay
            // frozen until the last burst drops them.
            rb->GetNode()->SetParent(root, true);
            if (!last) HoldBall(*rb);
        }
    CameraController* director = CameraController::Instance();
    if (director && last) director->isShaking = false;
    jd::LogInfo("BOOOOM");
    onBurst.Invoke();
    if (last) {
        StartSlowMotion();
        if (director) director->ShakeCamera(1, 1, 50, 1);
    } else if (director) {
        director->ShakeCamera(kEarlyShakeSeconds, kEarlyShakeStrength, 30, 1);
    }
    if (jd::VirtualCamera* cam = vCam.Get()) cam->GetNode()->SetParent(root, true);
    if (jd::Node* fractured = fracturedBottle.Get()) {
        fractured->SetParent(root, true);
        fractured->SetActive(true);
        for (jd::DebrisBody* shard : fractured->GetComponentsInChildren<jd::DebrisBody>()) {
            jd::Node* n = shard->GetNode();
            jd::Ref<jd::Node> ref(n);
            // The shard may be gone before the tween ends, so the callback keeps a checked
            // reference instead of the raw pointer.
            jd::tween::LocalScale(n, 0.f, kShardShrinkSeconds).OnComplete([ref] {
                if (jd::Node* node = ref.Get()) jd::Destroy(node);
            });
        }
    }
    // An early burst takes only its own juice: the other goals still need theirs.
    for (auto& ref : last ? emitters : fed_)
        if (jd::FluidEmitter* e = ref.Get()) e->KillAll();
    if (last) {
        peers_.DropHeldBalls();
        if (director) director->currentCamera = plincoCam;
        if (jd::VirtualCamera* cam = plincoCam.Get()) cam->priority = kPlinkoPriority;
    }
    const jd::Vector3 centre = GetNode()->Position();
    GetNode()->SetActive(false);
    Explode(centre);
}

void BottleController::DropHeldBalls() {
    for (auto& ref : _rigidbodies)
        if (jd::Rigidbody2D* rb = ref.Get()) DropBall(*rb);
}

void BottleController::Explode(const jd::Vector3& centre) {
    jd::Scene* scene = GetScene();
    for (jd::DebrisBody* body : scene->Sys<jd::DebrisSystem>().OverlapSphereAll(centre, explosionRadius))
        body->AddExplosionForce(explosionForce, centre, explosionRadius, explosionUpward,
                                jd::ForceMode::Force);
    for (jd::Collider2D* c :
         scene->Sys<jd::Physics2DSystem>().OverlapCircleAll({centre.x, centre.y}, explosionRadius)) {
        jd::Rigidbody2D* rb = c->GetNode()->GetComponent<jd::Rigidbody2D>();
        if (!rb) continue;
        // The impulse is vertical and grows with the height difference: with a force of 10, a body
        // 0.5 above the centre gets 5 upwards and one 0.5 below gets 5 downwards. A body is pushed
        // once for each of its colliders found.
        const float dy = c->GetNode()->Position().y - centre.y;
        rb->AddForce({0, explosionForce * dy}, jd::ForceMode2D::Impulse);
    }
}

void BottleController::StartSlowMotion() {
    jd::Scene* scene = GetScene();
    jd::Ref<PlinkoController> board = plinkoController;
    auto get = [scene] { return scene->GetTime().timeScale; };
    auto set = [scene](float v) { scene->GetTime().timeScale = v; };
    // The tween runs in real time because it changes the time scale itself and would otherwise
    // slow its own progress. The callbacks capture the scene and the board, not the bottle, which
    // is switched off by the time they run.
    jd::tween::To(get, set, kSlowTimeScale, kSlowIn)
        .SetRealTime()
        .OnStart([scene] {
            scene->GetTime().fixedDeltaTime = scene->GetTime().timeScale * kFixedStepPerTimeScale;
        })
        .OnComplete([get, set, board] {
            jd::tween::To(get, set, 1.f, kSlowOut).SetRealTime().SetDelay(kSlowHold).OnComplete([board] {
                if (PlinkoController* b = board.Get())
                    if (jd::Node* c = b->canvas.Get()) c->SetActive(true);
            });
        });
}

}  // namespace game
