/*
 * Mirrors enabled bodies and colliders into a Box2D world and carries the results back to the
 * nodes. Components register themselves when enabled, but their Box2D objects are made later, in
 * Sync. Each fixed step runs Sync, the world step, WriteBack and then contact delivery, in that
 * order. Entries hold a Ref to tell whether a component still exists, next to a raw pointer used
 * for matching. Fixture pointers die with their Box2D body, so code that destroys a body must also
 * clear them in the collider entries.
 */
#include "engine/standin/physics2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/registry.h"

namespace jd {

namespace {
constexpr float kMinScale = 1e-4f;

// One registered collider and the fixture made for it. fixtureBody is either ownBody or the body
// of a Rigidbody2D. The built values record what the fixture was made from, so that Sync can tell
// when it is out of date.
struct ColliderEntry {
    Ref<Collider2D> collider;
    Collider2D* raw = nullptr;
    b2Body* ownBody = nullptr;  // static body of a collider with no rigid body
    b2Fixture* fixture = nullptr;
    b2Body* fixtureBody = nullptr;
    Vector3 builtScale{0, 0, 0};
    uint32_t builtVersion = ~0u;
    bool builtTrigger = false;
};

// The pending values hold a velocity or impulse given before the Box2D body exists. The last pose
// is the one the node had after the previous exchange, so a difference means something else moved
// the node.
struct BodyEntry {
    Ref<Rigidbody2D> body;
    Rigidbody2D* raw = nullptr;
    b2Body* b2 = nullptr;
    Vector2 pendingVelocity{0, 0};
    Vector2 pendingImpulse{0, 0};
    bool hasPendingVelocity = false;
    Vector3 lastPosition{0, 0, 0};
    float lastAngle = 0;
};

struct PendingContact {
    Ref<Collider2D> a, b;
    bool trigger;
};

// Rotation about z in radians, from -pi to pi. A quarter turn has w = z = 0.7071, which gives
// atan2(1, 0), or pi/2.
float ZAngle(const Node* n) {
    const Quaternion q = n->Rotation();
    return std::atan2(2.f * (q.w * q.z + q.x * q.y), 1.f - 2.f * (q.y * q.y + q.z * q.z));
}

class Listener : public b2ContactListener {
public:
    std::vector<PendingContact>* out = nullptr;
    // Runs inside the world step, while Box2D is locked against creating or destroying bodies and
    // fixtures. The contact is therefore only queued, as Refs, because handlers run later and may
    // destroy either collider.
    void BeginContact(b2Contact* contact) override {
        auto* a = reinterpret_cast<Collider2D*>(contact->GetFixtureA()->GetUserData().pointer);
        auto* b = reinterpret_cast<Collider2D*>(contact->GetFixtureB()->GetUserData().pointer);
        if (!a || !b) return;
        const bool trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        out->push_back({Ref<Collider2D>(a), Ref<Collider2D>(b), trigger});
    }
};

Rigidbody2D* BodyOf(Collider2D* c) { return c->GetNode()->GetComponentInParent<Rigidbody2D>(); }
}  // namespace

struct Physics2DSystem::Impl {
    b2World world{b2Vec2(0.f, -9.81f)};
    Listener listener;
    std::vector<ColliderEntry> colliders;
    std::vector<BodyEntry> bodies;
    std::vector<PendingContact> contacts;
    std::vector<PendingContact> scratch;

    Impl() {
        listener.out = &contacts;
        world.SetContactListener(&listener);
    }

    // The result points into the bodies vector, so it must not be kept across an add or a remove.
    BodyEntry* FindBody(Rigidbody2D* rb) {
        for (auto& b : bodies)
            if (b.raw == rb && b.body.Get()) return &b;
        return nullptr;
    }

    // The fixture goes before ownBody, since destroying a body frees its fixtures too. Leaves the
    // entry empty, which makes the next Sync rebuild it.
    void DestroyFixture(ColliderEntry& e) {
        if (e.fixture && e.fixtureBody) e.fixtureBody->DestroyFixture(e.fixture);
        e.fixture = nullptr;
        e.fixtureBody = nullptr;
        if (e.ownBody) world.DestroyBody(e.ownBody);
        e.ownBody = nullptr;
    }

    // Creates the Box2D body from the node's pose on first use. Body type, gravity scale and drag
    // are read only here, so later changes to those fields take effect when the body is next
    // created.
    b2Body* EnsureBody(BodyEntry& b) {
        if (b.b2) return b.b2;
        Node* n = b.raw->GetNode();
        b2BodyDef def;
        def.type = b.raw->bodyType == RigidbodyType2D::Dynamic     ? b2_dynamicBody
                   : b.raw->bodyType == RigidbodyType2D::Kinematic ? b2_kinematicBody
                                                                   : b2_staticBody;
        const Vector3 p = n->Position();
        def.position.Set(p.x, p.y);
        def.angle = ZAngle(n);
        def.gravityScale = b.raw->gravityScale;
        def.linearDamping = b.raw->linearDrag;
        // Continuous collision against other moving bodies as well, so fast bodies don't pass
        // through them.
        def.bullet = true;
        b.b2 = world.CreateBody(&def);
        b.raw->body = b.b2;
        b.lastPosition = p;
        b.lastAngle = def.angle;
        return b.b2;
    }

    // Attaches the collider to the nearest enabled Rigidbody2D on its node or above, or else to a
    // static body of its own. If that rigid body isn't registered yet, the entry stays without a
    // fixture and the next Sync tries again.
    void BuildFixture(ColliderEntry& e) {
        Collider2D* c = e.raw;
        Node* n = c->GetNode();
        const Vector3 s = n->LossyScale();
        Rigidbody2D* rb = BodyOf(c);
        b2Body* target = nullptr;
        Vector2 local{0, 0};
        if (rb && rb->IsActiveAndEnabled()) {
            BodyEntry* be = FindBody(rb);
            if (!be) return;
            target = EnsureBody(*be);
            if (rb->GetNode() != n) {
                const Vector3 d = rb->GetNode()->InverseTransformPoint(n->Position());
                local = {d.x, d.y};
            }
        } else {
            b2BodyDef def;
            def.type = b2_staticBody;
            const Vector3 p = n->Position();
            def.position.Set(p.x, p.y);
            def.angle = ZAngle(n);
            e.ownBody = world.CreateBody(&def);
            target = e.ownBody;
        }
        b2FixtureDef fd;
        fd.isSensor = c->isTrigger;
        fd.friction = rb ? rb->friction : 0.3f;
        fd.restitution = rb ? rb->bounciness : 0.f;
        fd.density = 1.f;
        fd.userData.pointer = reinterpret_cast<uintptr_t>(c);
        b2CircleShape circle;
        b2PolygonShape box;
        if (auto* cc = dynamic_cast<CircleCollider2D*>(c)) {
            // A circle can't be stretched, so the larger axis scale wins: radius 0.5 at scale (2,
            // -3) becomes 1.5. Sizes use absolute scale and a small minimum to stay positive,
            // while offsets keep the sign so that a mirrored node mirrors them.
            circle.m_radius = std::max(kMinScale, cc->radius * std::max(std::fabs(s.x), std::fabs(s.y)));
            circle.m_p.Set(local.x + cc->offset.x * s.x, local.y + cc->offset.y * s.y);
            fd.shape = &circle;
        } else if (auto* bc = dynamic_cast<BoxCollider2D*>(c)) {
            const float hx = std::max(kMinScale, 0.5f * bc->size.x * std::fabs(s.x));
            const float hy = std::max(kMinScale, 0.5f * bc->size.y * std::fabs(s.y));
            box.SetAsBox(hx, hy, b2Vec2(local.x + bc->offset.x * s.x, local.y + bc->offset.y * s.y), 0.f);
            fd.shape = &box;
        } else {
            return;
        }
        // CreateFixture clones the shape, so the local circle and box may go out of scope.
        e.fixture = target->CreateFixture(&fd);
        e.fixtureBody = target;
        e.builtScale = s;
        e.builtVersion = c->ShapeVersion();
        e.builtTrigger = c->isTrigger;
        // Adding a fixture makes Box2D recompute mass from area and density, so the wanted mass is
        // put back after each one. Inertia scales by the same factor: a 2 by 1 box has mass 2, and
        // a wanted mass of 3 multiplies its inertia by 1.5.
        if (rb && target->GetType() == b2_dynamicBody) {
            b2MassData md;
            target->GetMassData(&md);
            const float m = std::max(1e-4f, rb->mass);
            const float k = md.mass > 0 ? m / md.mass : 1.f;
            md.I = md.I * k;
            md.mass = m;
            target->SetMassData(&md);
        }
    }

    // Brings the Box2D world in line with the scene. Bodies come before colliders because fixtures
    // attach to them. Overlap queries call this too, so they see changes made since the last step.
    void Sync() {
        // Bodies that went away.
        for (auto& b : bodies) {
            // Fixtures on a dying body are forgotten first, and the collider loop below rebuilds
            // those still registered. The raw pointer is followed only while the Ref resolves.
            if (!b.body.Get() || !b.raw->IsActiveAndEnabled()) {
                if (b.b2) {
                    for (auto& e : colliders)
                        if (e.fixtureBody == b.b2) e.fixture = nullptr, e.fixtureBody = nullptr;
                    world.DestroyBody(b.b2);
                }
                if (b.body.Get()) b.raw->body = nullptr;
                b.b2 = nullptr;
                b.raw = nullptr;
            }
        }
        std::erase_if(bodies, [](const BodyEntry& b) { return b.raw == nullptr; });
        for (auto& b : bodies) {
            b2Body* body = EnsureBody(b);
            Node* n = b.raw->GetNode();
            const Vector3 p = n->Position();
            const float angle = ZAngle(n);
            // Only a pose changed from outside is pushed in; otherwise the simulation keeps its
            // own.
            if (p != b.lastPosition || angle != b.lastAngle) body->SetTransform(b2Vec2(p.x, p.y), angle);
            // Setting a velocity replaces the old one and an impulse adds to it, so the velocity
            // must go first.
            if (b.hasPendingVelocity) body->SetLinearVelocity(b2Vec2(b.pendingVelocity.x, b.pendingVelocity.y));
            if (b.pendingImpulse != Vector2(0, 0))
                body->ApplyLinearImpulseToCenter(b2Vec2(b.pendingImpulse.x, b.pendingImpulse.y), true);
            b.hasPendingVelocity = false;
            b.pendingImpulse = {0, 0};
        }
        for (auto& e : colliders) {
            Collider2D* c = e.collider.Get();
            if (!c) continue;
            Node* n = c->GetNode();
            const bool rebuild = !e.fixture || n->LossyScale() != e.builtScale || c->ShapeVersion() != e.builtVersion ||
                                 c->isTrigger != e.builtTrigger;
            if (rebuild) {
                DestroyFixture(e);
                BuildFixture(e);
            } else if (e.ownBody) {
                const Vector3 p = n->Position();
                const b2Vec2 bp = e.ownBody->GetPosition();
                if (bp.x != p.x || bp.y != p.y) e.ownBody->SetTransform(b2Vec2(p.x, p.y), ZAngle(n));
            }
        }
    }

    void WriteBack() {
        for (auto& b : bodies) {
            if (!b.b2 || b.b2->GetType() == b2_staticBody) continue;
            Node* n = b.raw->GetNode();
            const b2Vec2 p = b.b2->GetPosition();
            const Vector3 old = n->Position();
            // Box2D knows nothing of depth, so the node keeps its own z.
            n->SetPosition({p.x, p.y, old.z});
            const float angle = b.b2->GetAngle();
            n->SetRotation(glm::angleAxis(angle, Vector3(0, 0, 1)));
            // The pose is read back from the node rather than copied from Box2D, so rounding
            // doesn't look like an outside move. Box2D angles also keep growing: 3.5 radians reads
            // back as about -2.78.
            b.lastPosition = n->Position();
            b.lastAngle = ZAngle(n);
        }
    }

    static void Deliver(Collider2D* self, Collider2D* other, bool trigger) {
        Node* n = self->GetNode();
        // The list is copied because a handler may add or remove components on this node while it
        // is being walked.
        std::vector<Component*> targets;
        for (size_t i = 0; i < n->ComponentCount(); ++i) targets.push_back(n->GetComponentAt(i));
        Collision2D col{other, self, BodyOf(other)};
        for (Component* c : targets) {
            if (!c->IsActiveAndEnabled() || c->IsDestroyed()) continue;
            if (trigger)
                c->OnTriggerEnter2D(other);
            else
                c->OnCollisionEnter2D(col);
        }
    }

    void DeliverContacts() {
        scratch.swap(contacts);
        contacts.clear();
        for (auto& pc : scratch) {
            Collider2D* a = pc.a.Get();
            Collider2D* b = pc.b.Get();
            if (!a || !b) continue;
            Deliver(a, b, pc.trigger);
            // Handlers on the first side may have destroyed either collider, so both Refs are
            // resolved again.
            if ((a = pc.a.Get()) && (b = pc.b.Get())) Deliver(b, a, pc.trigger);
        }
        scratch.clear();
    }
};

Physics2DSystem::Physics2DSystem() : impl_(new Impl) {}
Physics2DSystem::~Physics2DSystem() { delete impl_; }

void Physics2DSystem::Run(Phase, Scene&, float dt) {
    // Sync must come first so the step sees current poses and shapes. Contacts go out last, when
    // nodes hold their new poses and the world is unlocked for handlers. The step uses 8 velocity
    // and 3 position iterations.
    impl_->Sync();
    impl_->world.Step(dt, 8, 3);
    impl_->WriteBack();
    impl_->DeliverContacts();
}

void Physics2DSystem::OnSceneCleared(Scene&) {
    // Fixtures go while their bodies still exist; the world itself is kept for reuse.
    for (auto& e : impl_->colliders) impl_->DestroyFixture(e);
    impl_->colliders.clear();
    for (auto& b : impl_->bodies)
        if (b.b2) impl_->world.DestroyBody(b.b2);
    impl_->bodies.clear();
    impl_->contacts.clear();
}

void Physics2DSystem::AddCollider(Collider2D* c) {
    ColliderEntry e;
    e.collider = Ref<Collider2D>(c);
    e.raw = c;
    impl_->colliders.push_back(e);
}

void Physics2DSystem::RemoveCollider(Collider2D* c) {
    auto& v = impl_->colliders;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->raw == c) {
            // Erasing in place keeps the others in registration order, which OverlapCircleAll
            // relies on.
            impl_->DestroyFixture(*it);
            v.erase(it);
            return;
        }
}

// Only registers the body. Its Box2D body is made in the next Sync.
void Physics2DSystem::AddBody(Rigidbody2D* b) {
    BodyEntry e;
    e.body = Ref<Rigidbody2D>(b);
    e.raw = b;
    impl_->bodies.push_back(e);
    // Colliders already built as static shapes move onto the body.
    for (auto& c : impl_->colliders)
        if (c.raw && BodyOf(c.raw) == b) impl_->DestroyFixture(c);
}

void Physics2DSystem::RemoveBody(Rigidbody2D* b) {
    for (auto& e : impl_->bodies)
        if (e.raw == b) {
            if (e.b2) {
                // These fixtures die with the body. Colliders that stay enabled are rebuilt by the
                // next Sync, on static bodies if no enabled rigid body is found.
                for (auto& c : impl_->colliders)
                    if (c.fixtureBody == e.b2) c.fixture = nullptr, c.fixtureBody = nullptr;
                impl_->world.DestroyBody(e.b2);
            }
            b->body = nullptr;
            e.b2 = nullptr;
            e.raw = nullptr;
        }
    std::erase_if(impl_->bodies, [](const BodyEntry& e) { return e.raw == nullptr; });
}

void Physics2DSystem::OverlapCircleAll(Vector2 centre, float radius, std::vector<Collider2D*>& out) {
    impl_->Sync();
    b2CircleShape probe;
    probe.m_radius = radius;
    b2Transform at;
    at.Set(b2Vec2(centre.x, centre.y), 0.f);
    b2Transform id;
    id.SetIdentity();
    for (auto& e : impl_->colliders) {
        if (!e.fixture || !e.collider.Get()) continue;
        // Tests the exact shapes, triggers included, and appends to out without clearing it. Child
        // index 0 is enough because circles and boxes have a single child.
        if (b2TestOverlap(e.fixture->GetShape(), 0, &probe, 0, e.fixtureBody->GetTransform(), at)) out.push_back(e.raw);
    }
}

// --- Components ---------------------------------------------------------------------------

void Rigidbody2D::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("bodyType", bodyType);
    v.Field("mass", mass);
    v.Field("gravityScale", gravityScale);
    v.Field("linearDrag", linearDrag);
    v.Field("bounciness", bounciness);
    v.Field("friction", friction);
}
void Rigidbody2D::OnEnable() {
    if (Scene* s = GetScene()) physics2d::System(*s).AddBody(this);
}
void Rigidbody2D::OnDisable() {
    if (Scene* s = GetScene()) physics2d::System(*s).RemoveBody(this);
}

Vector2 Rigidbody2D::Velocity() const {
    // Reads zero until the first Sync creates the body, even if a velocity is already pending.
    if (!body) return {0, 0};
    const b2Vec2 v = static_cast<b2Body*>(body)->GetLinearVelocity();
    return {v.x, v.y};
}

void Rigidbody2D::SetVelocity(Vector2 v) {
    if (Scene* s = GetScene())
        if (auto* sys = s->FindSys<Physics2DSystem>())
            for (auto& e : sys->impl_->bodies)
                if (e.raw == this) {
                    if (e.b2)
                        e.b2->SetLinearVelocity(b2Vec2(v.x, v.y));
                    else
                        e.pendingVelocity = v, e.hasPendingVelocity = true;
                }
}

void Rigidbody2D::AddImpulse(Vector2 impulse) {
    if (Scene* s = GetScene())
        if (auto* sys = s->FindSys<Physics2DSystem>())
            for (auto& e : sys->impl_->bodies)
                if (e.raw == this) {
                    if (e.b2)
                        e.b2->ApplyLinearImpulseToCenter(b2Vec2(impulse.x, impulse.y), true);
                    else
                        e.pendingImpulse += impulse;
                }
}

// A force given before the Box2D body exists is dropped, whereas velocities and impulses wait for
// it.
void Rigidbody2D::AddForce(Vector2 force) {
    if (Scene* s = GetScene())
        if (auto* sys = s->FindSys<Physics2DSystem>())
            for (auto& e : sys->impl_->bodies)
                if (e.raw == this && e.b2) e.b2->ApplyForceToCenter(b2Vec2(force.x, force.y), true);
}

void CircleCollider2D::Visit(FieldVisitor& v) {
    Collider2D::Visit(v);
    v.Field("radius", radius);
    v.Field("offset", offset);
    // The visitor may have just written new values, so the shape is marked as changed after every
    // visit.
    ShapeChanged();
}
void CircleCollider2D::OnEnable() {
    if (Scene* s = GetScene()) physics2d::System(*s).AddCollider(this);
}
void CircleCollider2D::OnDisable() {
    if (Scene* s = GetScene()) physics2d::System(*s).RemoveCollider(this);
}

void BoxCollider2D::Visit(FieldVisitor& v) {
    Collider2D::Visit(v);
    v.Field("size", size);
    v.Field("offset", offset);
    ShapeChanged();
}
void BoxCollider2D::OnEnable() {
    if (Scene* s = GetScene()) physics2d::System(*s).AddCollider(this);
}
void BoxCollider2D::OnDisable() {
    if (Scene* s = GetScene()) physics2d::System(*s).RemoveCollider(this);
}

namespace physics2d {
Physics2DSystem& System(Scene& scene) { return scene.Sys<Physics2DSystem>(); }
std::vector<Collider2D*> OverlapCircleAll(Vector2 centre, float radius) {
    std::vector<Collider2D*> out;
    if (Scene* s = Scene::Active()) System(*s).OverlapCircleAll(centre, radius, out);
    return out;
}
}  // namespace physics2d

void RegisterStandinPhysicsTypes() {
    auto& r = TypeRegistry::Get();
    r.Register<Rigidbody2D>("Rigidbody2D");
    r.Register<CircleCollider2D>("CircleCollider2D");
    r.Register<BoxCollider2D>("BoxCollider2D");
}

}  // namespace jd
