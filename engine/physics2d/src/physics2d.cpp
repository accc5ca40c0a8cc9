/*
 * Keeps a Box2D world in line with the scene's nodes and 2D physics components, steps it, and
 * reports new contacts to behaviours. Each enabled component has a heap record behind its backend_
 * pointer, holding the Box2D objects and the values last applied. Step syncs nodes and settings
 * into Box2D, advances, writes poses back to the nodes, and delivers the contacts the listener
 * recorded meanwhile. Change stamps and last-synced poses are shared by the sync and write-back
 * halves, so the world's own writes are not taken for moves by hand.
 */
#include "engine/physics2d/physics2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace jd {

// ---------------------------------------------------------------------------------------------
// Records behind the components

namespace {

enum class ShapeKind { None, Circle, Box, Polygon, Edge };

// Lives either on the heap, listed in Impl::bodies for a Rigidbody2D, or inside a ColliderRec as
// its ownBody. Box2D's user data points at the record, so it must not move in memory while the
// body exists.
struct BodyRec {
    b2Body* body = nullptr;
    Rigidbody2D* rb = nullptr;  // nullptr: the fixed body of a lone collider
    Node* node = nullptr;
    uint64_t stamp = 0;       // ChainStamp of the node when last taken in or written
    Vector2 syncedPos{0, 0};  // the node's pose when last taken in or written
    float syncedAngle = 0;    // radians
    // Settings last applied, so changes to the public fields are noticed.
    RigidbodyType2D type = RigidbodyType2D::Static;
    float mass = -1, gravityScale = 1, drag = 0, angularDrag = 0;
    bool freezeRotation = false;
    size_t index = 0;  // in Impl::bodies when owned by a Rigidbody2D
};

// Ties a collider to its Box2D fixtures and remembers what they were built from. A concave polygon
// or an edge may need several fixtures, and all of them sit on the owner's body and point back to
// this record.
struct ColliderRec {
    Collider2D* collider = nullptr;
    ShapeKind kind = ShapeKind::None;
    // Points to a Rigidbody2D's record or to ownBody below. It is nullptr while the collider has
    // no body, and Sync then passes it over.
    BodyRec* owner = nullptr;
    BodyRec ownBody;  // used when no rigid body owns the collider
    std::vector<b2Fixture*> fixtures;
    Matrix4 rel{0};  // collider node's local space to its body's space, as last built
    uint32_t shapeVersion = ~0u;
    Vector4 params{0};     // offset and radius or size, as last built
    uint64_t stamp = 0;    // ChainStamp of the collider's node, as last built
    uint64_t parents = 0;  // ParentChain of the collider's node when it was homed
    bool isTrigger = false;
    PhysicsMaterial2D material;
    size_t index = 0;  // in Impl::colliders
    // Number of the last overlap query that returned this collider, so that one with several
    // fixtures is listed once.
    uint32_t queryStamp = 0;
};

// Changes whenever the node or an ancestor changes its local transform or its parent, so that
// unchanged nodes are passed over without working out their world matrices.
uint64_t ChainStamp(const Node* n) {
    uint64_t s = 0;
    for (; n; n = n->Parent())
        s = s * 1000003u + uint64_t(n->TransformVersion()) * 2654435761u + reinterpret_cast<uintptr_t>(n);
    return s;
}

// Changes when the node or an ancestor is moved to another parent.
uint64_t ParentChain(const Node* n) {
    uint64_t s = 0;
    for (; n; n = n->Parent()) s = s * 1000003u + reinterpret_cast<uintptr_t>(n);
    return s;
}

bool Finite(const Vector2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Pose of a node in the plane: position and the angle of its rotated x axis.
void PlanarPose(const Node* n, Vector2& pos, float& angle) {
    const Vector3 p = n->Position();
    const Vector3 x = n->Rotation() * Vector3(1, 0, 0);
    pos = {p.x, p.y};
    angle = std::atan2(x.y, x.x);
}

// Inverse of a rotation and translation in the plane: the transposed rotation, then the position
// turned by it and negated. Matrices are indexed column first. For a pose at (2, 0) turned by 90
// degrees, the world point (2, 1) becomes (1, 0), one unit along the body's x axis.
Matrix4 InversePose(const Vector2& pos, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix4 m(1);
    m[0][0] = c;
    m[0][1] = -s;
    m[1][0] = s;
    m[1][1] = c;
    m[3][0] = -(c * pos.x + s * pos.y);
    m[3][1] = -(-s * pos.x + c * pos.y);
    return m;
}

b2Vec2 ToB2(const Vector2& v) {
    return {v.x, v.y};
}
Vector2 FromB2(const b2Vec2& v) {
    return {v.x, v.y};
}

Vector2 Apply(const Matrix4& m, const Vector2& p) {
    const Vector4 r = m * Vector4(p.x, p.y, 0, 1);
    return {r.x, r.y};
}

// The tolerance absorbs the rounding that creeps in when a body and its collider's node move
// together; without it such motion would cause needless shape builds.
bool SameMatrix(const Matrix4& a, const Matrix4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(a[c][r] - b[c][r]) > 1e-6f) return false;
    return true;
}

ShapeKind KindOf(const Collider2D* c) {
    if (dynamic_cast<const CircleCollider2D*>(c)) return ShapeKind::Circle;
    if (dynamic_cast<const BoxCollider2D*>(c)) return ShapeKind::Box;
    if (dynamic_cast<const PolygonCollider2D*>(c)) return ShapeKind::Polygon;
    if (dynamic_cast<const EdgeCollider2D*>(c)) return ShapeKind::Edge;
    return ShapeKind::None;
}

// The public shape fields, so edits to them are noticed like node changes.
Vector4 ShapeParams(const Collider2D* c, ShapeKind kind) {
    if (kind == ShapeKind::Circle) return {c->offset, static_cast<const CircleCollider2D*>(c)->radius, 0};
    if (kind == ShapeKind::Box) return {c->offset, static_cast<const BoxCollider2D*>(c)->size};
    // Polygon and edge points are not covered here; SetPoints raises the shape version for them.
    return {c->offset, 0, 0};
}

// Shoelace sum, positive for counter-clockwise outlines. The unit square (0,0), (1,0), (1,1),
// (0,1) sums to 2 and gives 1. Doubles keep small areas from drowning when coordinates are large.
double SignedArea(const std::vector<Vector2>& p) {
    double a = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const Vector2& u = p[i];
        const Vector2& v = p[(i + 1) % n];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a * 0.5;
}

// Drops non-finite points and points too close to the one before (and, for outlines, the last
// point when it closes onto the first).
void CleanPoints(std::vector<Vector2>& pts, bool closed) {
    const float minSq = (2.f * b2_linearSlop) * (2.f * b2_linearSlop);
    size_t w = 0;
    for (size_t r = 0; r < pts.size(); ++r) {
        if (!Finite(pts[r])) continue;
        if (w > 0) {
            // Measured from the last point kept, not the last one read, so a run of tiny steps
            // still yields a point once it has moved far enough.
            const Vector2 d = pts[r] - pts[w - 1];
            if (glm::dot(d, d) <= minSq) continue;
        }
        pts[w++] = pts[r];
    }
    pts.resize(w);
    if (closed)
        while (pts.size() > 1) {
            const Vector2 d = pts.back() - pts.front();
            if (glm::dot(d, d) > minSq) break;
            pts.pop_back();
        }
}

// Checks that the outline turns the same way at each corner. Nearly straight corners are skipped,
// and an outline with no real turn at all is not a polygon.
bool ConvexPolygon(const std::vector<Vector2>& p) {
    const size_t n = p.size();
    if (n < 3) return false;
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vector2 a = p[(i + 1) % n] - p[i];
        const Vector2 b = p[(i + 2) % n] - p[(i + 1) % n];
        const float cross = a.x * b.y - a.y * b.x;
        if (std::abs(cross) < 1e-9f) continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign == 0) sign = s;
        if (s != sign) return false;
    }
    return sign != 0;
}

// Triangles of a simple outline (counter-clockwise) by ear clipping.
void Triangulate(const std::vector<Vector2>& p, std::vector<std::array<Vector2, 3>>& out) {
    std::vector<size_t> idx(p.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    auto cross = [](const Vector2& o, const Vector2& a, const Vector2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // Bounds the search: an outline that crosses itself may run out of ears, and the loop would
    // then never end. What was cut off by that point stays in out.
    size_t guard = idx.size() * idx.size() + 8;
    size_t i = 0;
    while (idx.size() > 3 && guard-- > 0) {
        const size_t n = idx.size();
        const Vector2& a = p[idx[(i + n - 1) % n]];
        const Vector2& b = p[idx[i % n]];
        const Vector2& c = p[idx[(i + 1) % n]];
        // An ear is a corner that turns left and has no other outline point inside or on its
        // triangle. A reflex corner fails the first test.
        bool ear = cross(a, b, c) > 1e-9f;
        for (size_t k = 0; ear && k < n; ++k) {
            const Vector2& q = p[idx[k]];
            if (&q == &a || &q == &b || &q == &c) continue;
            if (cross(a, b, q) >= 0 && cross(b, c, q) >= 0 && cross(c, a, q) >= 0) ear = false;
        }
        if (ear) {
            out.push_back({a, b, c});
            // i stays put, so the next corner moves into its place and is tried next. The
            // references into p remain good because only the index list shrinks. An outline of 6
            // corners gives 3 ears and the final triangle, 4 in all.
            idx.erase(idx.begin() + static_cast<long>(i % n));
        } else {
            ++i;
        }
    }
    if (idx.size() == 3) out.push_back({p[idx[0]], p[idx[1]], p[idx[2]]});
}

// A polygon Box2D accepts: 3 to 8 distinct points with some area.
bool UsablePolygon(const b2Vec2* v, int n) {
    if (n < 3 || n > b2_maxPolygonVertices) return false;
    double a = 0;
    for (int i = 0; i < n; ++i) {
        const b2Vec2& u = v[i];
        const b2Vec2& w = v[(i + 1) % n];
        a += double(u.x) * w.y - double(w.x) * u.y;
    }
    // Both limits scale with Box2D's slop. With a slop of 0.005 the area must reach 0.0001 and
    // points must lie at least 0.0025 apart.
    if (std::abs(a) * 0.5 < 4.0 * b2_linearSlop * b2_linearSlop) return false;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (b2DistanceSquared(v[i], v[j]) < 0.25f * b2_linearSlop * b2_linearSlop) return false;
    return true;
}

}  // namespace

// Owns the Box2D world and does the work behind Physics2DSystem. As the world's contact listener
// it only records contacts, because Box2D's world is locked during a step and behaviours may want
// to change it.
struct Physics2DSystem::Impl : public b2ContactListener {
    // A contact as noted during the step. The colliders are held as Ref and looked up at delivery,
    // since a callback for an earlier contact may have destroyed one.
    struct Begin {
        Ref<Collider2D> a, b;
        bool trigger;
        ContactPoint2D points[2];
        int pointCount;
        Vector2 velocityA, velocityB;  // at the first contact point, before the impact
    };

    b2World world{b2Vec2(0.f, -9.81f)};
    std::vector<ColliderRec*> colliders;
    std::vector<BodyRec*> bodies;  // those of rigid bodies
    // The listener fills begins; Step swaps it into delivering before calling behaviours, so
    // clearing begins from a callback does not disturb the list being walked.
    std::vector<Begin> begins, delivering;
    uint32_t queryStamp = 0;
    uint64_t shapeBuilds = 0;

    Impl() { world.SetContactListener(this); }

    // --- contacts

    void BeginContact(b2Contact* contact) override {
        auto* ra = reinterpret_cast<ColliderRec*>(contact->GetFixtureA()->GetUserData().pointer);
        auto* rb = reinterpret_cast<ColliderRec*>(contact->GetFixtureB()->GetUserData().pointer);
        if (!ra || !rb || ra == rb) return;
        Begin b;
        b.a = Ref<Collider2D>(ra->collider);
        b.b = Ref<Collider2D>(rb->collider);
        b.trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        b.pointCount = 0;
        b2WorldManifold wm;
        contact->GetWorldManifold(&wm);
        // Triggers carry no contact points, so their velocities are taken at body A's centre of
        // mass further down.
        const int n = b.trigger ? 0 : contact->GetManifold()->pointCount;
        for (int i = 0; i < n && i < 2; ++i) {
            b.points[i].point = FromB2(wm.points[i]);
            b.points[i].normal = FromB2(wm.normal);
            ++b.pointCount;
        }
        const b2Vec2 at = b.pointCount ? wm.points[0] : contact->GetFixtureA()->GetBody()->GetWorldCenter();
        // Velocity at the contact point includes the spin of the body, not just its linear motion.
        b.velocityA = FromB2(contact->GetFixtureA()->GetBody()->GetLinearVelocityFromWorldPoint(at));
        b.velocityB = FromB2(contact->GetFixtureB()->GetBody()->GetLinearVelocityFromWorldPoint(at));
        begins.push_back(b);
    }

    // --- bodies

    static b2BodyType B2Type(RigidbodyType2D t) {
        switch (t) {
            case RigidbodyType2D::Dynamic:
                return b2_dynamicBody;
            case RigidbodyType2D::Kinematic:
                return b2_kinematicBody;
            case RigidbodyType2D::Static:
                break;
        }
        return b2_staticBody;
    }

    // Creates the body at the node's pose and records that pose and stamp as synced, so the next
    // Sync does not teleport it. The record's address goes into the user data.
    b2Body* CreateBody(BodyRec& rec, Node* node, b2BodyType type) {
        PlanarPose(node, rec.syncedPos, rec.syncedAngle);
        rec.stamp = ChainStamp(node);
        b2BodyDef def;
        def.type = type;
        def.position = ToB2(rec.syncedPos);
        def.angle = rec.syncedAngle;
        rec.node = node;
        rec.body = world.CreateBody(&def);
        rec.body->GetUserData().pointer = reinterpret_cast<uintptr_t>(&rec);
        return rec.body;
    }

    // Sets the body's mass to the authored value, spreading it like the shapes' areas.
    static void ApplyMass(BodyRec& rec) {
        if (!rec.rb || rec.body->GetType() != b2_dynamicBody) return;
        // Lets Box2D derive mass, centre and inertia from the fixtures, which have density 1, so
        // the mass equals the area. These values are then scaled to the authored mass.
        rec.body->ResetMassData();
        b2MassData md;
        rec.body->GetMassData(&md);
        const float mass = rec.rb->mass > 0 ? rec.rb->mass : 1e-4f;
        if (md.mass > 0) {
            // Box2D gives inertia about the body origin. The share due to the centre's distance is
            // taken out, the rest is scaled, and the share is added back for the new mass. A 2 by
            // 2 box centred at (3, 0) has mass 4 and inertia 2.667 + 36; for an authored mass of 1
            // this becomes 0.667 + 9.
            const float c2 = b2Dot(md.center, md.center);
            const float iCentre = md.I - md.mass * c2;
            md.I = iCentre * (mass / md.mass) + mass * c2;
        } else {
            // The shapes have no area to spread the mass over, as with edges alone, so the body
            // gets a nominal inertia about its origin.
            md.center.SetZero();
            md.I = mass * 0.1f;
        }
        md.mass = mass;
        rec.body->SetMassData(&md);
    }

    // Passes on the settings that differ from those last applied. AddBody forces all of them,
    // since the defaults in a new record may equal the component's values without having reached
    // Box2D.
    void ApplyBodySettings(BodyRec& rec, bool force) {
        Rigidbody2D* rb = rec.rb;
        if (!rb) return;
        bool massChanged = force;
        if (force || rb->bodyType != rec.type) {
            rec.type = rb->bodyType;
            rec.body->SetType(B2Type(rb->bodyType));
            // SetType makes Box2D recompute the mass from the fixtures, so the authored mass has
            // to be put back.
            massChanged = true;
        }
        if (force || rb->gravityScale != rec.gravityScale)
            rec.body->SetGravityScale(rec.gravityScale = rb->gravityScale);
        if (force || rb->drag != rec.drag) rec.body->SetLinearDamping(rec.drag = std::max(0.f, rb->drag));
        if (force || rb->angularDrag != rec.angularDrag)
            rec.body->SetAngularDamping(rec.angularDrag = std::max(0.f, rb->angularDrag));
        if (force || rb->freezeRotation != rec.freezeRotation)
            rec.body->SetFixedRotation(rec.freezeRotation = rb->freezeRotation);
        if (rb->mass != rec.mass) massChanged = true;
        if (massChanged) {
            rec.mass = rb->mass;
            ApplyMass(rec);
        }
    }

    // The rigid body a collider belongs to: the nearest one in the world on its node or above.
    static BodyRec* FindOwner(Collider2D* c) {
        for (Node* n = c->GetNode(); n; n = n->Parent()) {
            for (size_t i = 0; i < n->ComponentCount(); ++i)
                if (auto* rb = dynamic_cast<Rigidbody2D*>(n->GetComponentAt(i)); rb && rb->backend_)
                    return static_cast<BodyRec*>(rb->backend_);
        }
        return nullptr;
    }

    // --- shapes

    void DestroyFixtures(ColliderRec& r) {
        if (r.owner)
            for (b2Fixture* f : r.fixtures) r.owner->body->DestroyFixture(f);
        r.fixtures.clear();
    }

    b2Fixture* AddFixture(ColliderRec& r, const b2Shape& shape) {
        b2FixtureDef def;
        def.shape = &shape;
        // A uniform density makes the fixtures' masses proportional to their areas; ApplyMass sets
        // the real total afterwards.
        def.density = 1.f;
        def.friction = r.material.friction;
        def.restitution = r.material.bounciness;
        def.isSensor = r.isTrigger;
        // The way back from a Box2D fixture to its collider, used by BeginContact and the overlap
        // query.
        def.userData.pointer = reinterpret_cast<uintptr_t>(&r);
        b2Fixture* f = r.owner->body->CreateFixture(&def);
        r.fixtures.push_back(f);
        return f;
    }

    // Taken from the nodes alone (the body's node pose, not the body's), so that a body moving
    // under its own collider does not look like a changed shape through rounding.
    static Matrix4 RelativeMatrix(const ColliderRec& r) {
        Vector2 pos;
        float angle;
        PlanarPose(r.owner->node, pos, angle);
        return InversePose(pos, angle) * r.collider->GetNode()->LocalToWorld();
    }

    // A circle stays a circle under uneven scale and takes the larger of the two: radius 0.5 at
    // scale (2, 3) becomes 1.5. A radius that is not finite becomes 0.
    static void CircleParams(const ColliderRec& r, const Matrix4& m, b2Vec2& centre, float& radius) {
        auto* c = static_cast<CircleCollider2D*>(r.collider);
        centre = ToB2(Apply(m, c->offset));
        const float sx = glm::length(Vector2(m[0][0], m[0][1]));
        const float sy = glm::length(Vector2(m[1][0], m[1][1]));
        radius = std::abs(c->radius) * std::max(sx, sy);
        if (!std::isfinite(radius)) radius = 0;
    }

    // Outline points of a box or polygon in body space.
    static void OutlinePoints(const ColliderRec& r, const Matrix4& m, std::vector<Vector2>& pts) {
        pts.clear();
        if (r.kind == ShapeKind::Box) {
            auto* b = static_cast<BoxCollider2D*>(r.collider);
            const Vector2 h = glm::abs(b->size) * 0.5f;
            const Vector2 o = b->offset;
            for (const Vector2 corner :
                 {Vector2(-h.x, -h.y), Vector2(h.x, -h.y), Vector2(h.x, h.y), Vector2(-h.x, h.y)})
                pts.push_back(Apply(m, o + corner));
        } else {
            auto* p = static_cast<PolygonCollider2D*>(r.collider);
            for (const Vector2& q : p->GetPoints()) pts.push_back(Apply(m, q + p->offset));
        }
        CleanPoints(pts, true);
        // A mirrored node, such as one with x scale -1, reverses the winding. Triangulate needs
        // counter-clockwise order, so the outline is turned round again.
        if (pts.size() >= 3 && SignedArea(pts) < 0) std::reverse(pts.begin(), pts.end());
    }

    // Convex pieces of a box or polygon, each usable by Box2D.
    static void ConvexPieces(const std::vector<Vector2>& pts, std::vector<b2PolygonShape>& out) {
        out.clear();
        if (pts.size() < 3) return;
        auto add = [&](const Vector2* v, size_t n) {
            b2Vec2 bv[b2_maxPolygonVertices];
            for (size_t i = 0; i < n; ++i) bv[i] = ToB2(v[i]);
            if (!UsablePolygon(bv, static_cast<int>(n))) return;
            b2PolygonShape s;
            s.Set(bv, static_cast<int>(n));
            out.push_back(s);
        };
        if (pts.size() <= static_cast<size_t>(b2_maxPolygonVertices) && ConvexPolygon(pts)) {
            add(pts.data(), pts.size());
            return;
        }
        std::vector<std::array<Vector2, 3>> tris;
        Triangulate(pts, tris);
        for (auto& t : tris) add(t.data(), 3);
    }

    // Builds or refreshes a collider's fixtures from its node and shape. Circles and polygons
    // whose piece count is unchanged are edited in place, so their contacts carry on.
    void BuildShape(ColliderRec& r) {
        ++shapeBuilds;
        const Matrix4 m = RelativeMatrix(r);
        // What the build is based on is recorded first, for Sync to compare with later. This holds
        // even when no usable shape comes out, so a degenerate collider is not rebuilt until
        // something changes.
        r.rel = m;
        r.shapeVersion = r.collider->ShapeVersion();
        r.params = ShapeParams(r.collider, r.kind);
        r.stamp = ChainStamp(r.collider->GetNode());
        bool edited = false;
        switch (r.kind) {
            case ShapeKind::Circle: {
                b2Vec2 centre;
                float radius;
                CircleParams(r, m, centre, radius);
                if (r.fixtures.size() == 1) {
                    auto* s = static_cast<b2CircleShape*>(r.fixtures[0]->GetShape());
                    // Writing into the live shape keeps the fixture and with it Box2D's contacts,
                    // so a growing circle does not begin its contacts anew.
                    s->m_p = centre;
                    s->m_radius = radius;
                    edited = true;
                } else {
                    DestroyFixtures(r);
                    b2CircleShape s;
                    s.m_p = centre;
                    s.m_radius = radius;
                    AddFixture(r, s);
                }
                break;
            }
            case ShapeKind::Box:
            case ShapeKind::Polygon: {
                std::vector<Vector2> pts;
                OutlinePoints(r, m, pts);
                std::vector<b2PolygonShape> pieces;
                ConvexPieces(pts, pieces);
                // Pieces are matched to fixtures by position, which requires equal counts. An
                // outline with no pieces loses its fixtures but stays registered.
                if (!pieces.empty() && pieces.size() == r.fixtures.size()) {
                    for (size_t i = 0; i < pieces.size(); ++i)
                        *static_cast<b2PolygonShape*>(r.fixtures[i]->GetShape()) = pieces[i];
                    edited = true;
                } else {
                    DestroyFixtures(r);
                    for (auto& p : pieces) AddFixture(r, p);
                }
                break;
            }
            case ShapeKind::Edge: {
                DestroyFixtures(r);
                auto* e = static_cast<EdgeCollider2D*>(r.collider);
                std::vector<Vector2> pts;
                pts.reserve(e->PointCount());
                for (const Vector2& q : e->GetPoints()) pts.push_back(Apply(m, q + e->offset));
                // Not treated as closed: a final point that repeats the first is kept, as it forms
                // the closing segment.
                CleanPoints(pts, false);
                // One segment per pair of neighbours, so 4 points give 3 fixtures. Writing the
                // bound as i + 1 keeps an empty list from wrapping below zero.
                for (size_t i = 0; i + 1 < pts.size(); ++i) {
                    b2EdgeShape s;
                    s.SetTwoSided(ToB2(pts[i]), ToB2(pts[i + 1]));
                    AddFixture(r, s);
                }
                break;
            }
            case ShapeKind::None:
                break;
        }
        if (edited) {
            // Refresh the broad-phase boxes of the edited shapes and let the body react.
            b2Body* body = r.owner->body;
            body->SetTransform(body->GetPosition(), body->GetAngle());
            if (body->GetType() != b2_staticBody) body->SetAwake(true);
        }
        // Adding or removing fixtures makes Box2D recompute the mass, and an edited shape spreads
        // it differently. For a lone collider's fixed body this does nothing.
        ApplyMass(*r.owner);
    }

    // Applies trigger and material changes to the existing fixtures, so neither needs a new shape
    // build.
    void ApplyFixtureSettings(ColliderRec& r) {
        Collider2D* c = r.collider;
        if (c->isTrigger != r.isTrigger) {
            r.isTrigger = c->isTrigger;
            for (b2Fixture* f : r.fixtures) f->SetSensor(r.isTrigger);
        }
        if (!(c->material == r.material)) {
            r.material = c->material;
            for (b2Fixture* f : r.fixtures) {
                f->SetFriction(r.material.friction);
                f->SetRestitution(r.material.bounciness);
            }
            // Running contacts keep their mixed values; refresh them.
            for (b2Fixture* f : r.fixtures)
                for (b2ContactEdge* ce = f->GetBody()->GetContactList(); ce; ce = ce->next) {
                    ce->contact->ResetFriction();
                    ce->contact->ResetRestitution();
                }
        }
    }

    // Puts the collider on its owner's body (or a fixed body of its own) and builds its shape.
    void Home(ColliderRec& r) {
        // Comes first, while owner still names the body that holds the fixtures; the branches
        // below may destroy that body.
        DestroyFixtures(r);
        BodyRec* owner = FindOwner(r.collider);
        if (!owner) {
            // A fixed body from an earlier homing is reused. CreateBody is needed only when the
            // collider has none yet.
            if (!r.ownBody.body) CreateBody(r.ownBody, r.collider->GetNode(), b2_staticBody);
            owner = &r.ownBody;
        } else if (r.ownBody.body) {
            world.DestroyBody(r.ownBody.body);
            r.ownBody.body = nullptr;
        }
        r.owner = owner;
        r.parents = ParentChain(r.collider->GetNode());
        BuildShape(r);
    }

    // Brings one body in line with its node: a node moved by hand teleports the body.
    void SyncBody(BodyRec& b) {
        const uint64_t stamp = ChainStamp(b.node);
        if (stamp == b.stamp) return;
        // Stored even if the pose turns out unusable, so a node with a non-finite pose is looked
        // at again only after its next change.
        b.stamp = stamp;
        Vector2 pos;
        float angle;
        PlanarPose(b.node, pos, angle);
        if (!Finite(pos) || !std::isfinite(angle)) return;  // keep the last usable pose
        if (pos != b.syncedPos || angle != b.syncedAngle) {
            b.syncedPos = pos;
            b.syncedAngle = angle;
            b.body->SetTransform(ToB2(pos), angle);
            if (b.body->GetType() != b2_staticBody) b.body->SetAwake(true);
        }
    }

    // Takes in bodies first and colliders second. A collider is tested in steps of rising cost:
    // version, fields and stamp, then its parent chain, and last the relative matrix.
    void Sync() {
        for (BodyRec* b : bodies) {
            ApplyBodySettings(*b, false);
            SyncBody(*b);
        }
        for (ColliderRec* r : colliders) {
            // RemoveBody leaves destroyed colliders without an owner until they are removed
            // themselves.
            if (!r->owner) continue;
            if (r->owner == &r->ownBody) SyncBody(r->ownBody);
            ApplyFixtureSettings(*r);
            const bool sameShape = r->shapeVersion == r->collider->ShapeVersion() &&
                                   r->params == ShapeParams(r->collider, r->kind);
            const uint64_t stamp = ChainStamp(r->collider->GetNode());
            if (sameShape && stamp == r->stamp) continue;
            r->stamp = stamp;
            // Moved to another parent: it may have left its body or come under another one.
            if (ParentChain(r->collider->GetNode()) != r->parents) {
                r->parents = ParentChain(r->collider->GetNode());
                // FindOwner gives nullptr for a collider without a rigid body, so its own fixed
                // body has to count as nullptr in the comparison.
                if (FindOwner(r->collider) != (r->owner == &r->ownBody ? nullptr : r->owner)) {
                    Home(*r);
                    continue;
                }
            }
            // When a body's node moves, the stamps of the colliders below it change too, but their
            // place relative to the body does not. The matrix test spares them a rebuild.
            if (!sameShape || !SameMatrix(RelativeMatrix(*r), r->rel)) BuildShape(*r);
        }
    }

    // Copies the poses of awake, non-static bodies to their nodes. An unchanged pose is skipped,
    // so the node's stamp stays the same and nothing looks moved.
    void WriteBack() {
        for (BodyRec* b : bodies) {
            if (b->body->GetType() == b2_staticBody || !b->body->IsAwake()) continue;
            const Vector2 pos = FromB2(b->body->GetPosition());
            const float angle = b->body->GetAngle();
            // The body's angle winds on past a full turn; the node's stays within one.
            constexpr float kTurn = 6.2831853f;
            // remainder brings the difference to within half a turn. A body at 6.5 radians matches
            // a node at about 0.2168, as they are one full turn apart.
            if (pos == b->syncedPos && std::abs(std::remainder(angle - b->syncedAngle, kTurn)) <= 1e-6f)
                continue;
            Node* n = b->node;
            const Vector3 old = n->Position();
            // The world has no z axis, so the node keeps its own depth.
            n->SetPosition(Vector3(pos.x, pos.y, old.z));
            Vector2 nowPos;
            float nowAngle;
            PlanarPose(n, nowPos, nowAngle);
            const float turn = std::remainder(angle - nowAngle, kTurn);
            if (std::abs(turn) > 1e-6f) {
                // Turn about the world z axis, keeping any tilt the node has.
                n->SetRotation(glm::angleAxis(turn, Vector3(0, 0, 1)) * n->Rotation());
                PlanarPose(n, nowPos, nowAngle);
            }
            // The pose is read back from the node rather than copied from the body. Storing it
            // through parents and quaternions may round it, and SyncBody compares exactly, so the
            // body's own values could later pass for a move by hand.
            b->syncedPos = nowPos;
            b->syncedAngle = nowAngle;
            b->stamp = ChainStamp(n);
        }
    }
};

// ---------------------------------------------------------------------------------------------

Physics2DSystem::Physics2DSystem() : impl_(std::make_unique<Impl>()) {}

// Clears the components' pointers before deleting the records, so a later OnDisable or accessor
// finds no backend. The Box2D bodies and fixtures go with the world when impl_ is destroyed.
Physics2DSystem::~Physics2DSystem() {
    for (ColliderRec* r : impl_->colliders) {
        r->collider->backend_ = nullptr;
        delete r;
    }
    for (BodyRec* b : impl_->bodies) {
        b->rb->backend_ = nullptr;
        delete b;
    }
}

void Physics2DSystem::Run(Phase phase, Scene&, float dt) {
    if (phase == Phase::FixedStep) Step(dt);
}

// Drops contacts that were recorded but not yet handed over for delivery.
void Physics2DSystem::OnSceneCleared(Scene&) {
    impl_->begins.clear();
}

Vector2 Physics2DSystem::Gravity() const {
    return FromB2(impl_->world.GetGravity());
}
void Physics2DSystem::SetGravity(const Vector2& g) {
    impl_->world.SetGravity(ToB2(g));
}

void Physics2DSystem::SyncTransforms() {
    impl_->Sync();
}

// The order matters: syncing first lets the step see current nodes, and writing back before
// delivery lets callbacks read the new poses. With dt at 0 or below the world does not advance,
// but nodes are still synced.
void Physics2DSystem::Step(float dt) {
    Impl& m = *impl_;
    m.Sync();
    m.begins.clear();
    // Box2D takes 8 velocity and 3 position iterations here; more would make stacks stiffer at a
    // higher cost.
    if (dt > 0) m.world.Step(dt, 8, 3);
    m.WriteBack();

    // Deliver after the step; callbacks may add, remove or move anything.
    m.delivering.swap(m.begins);
    m.begins.clear();
    // Tells one side of a contact about the other. Step calls it twice per contact with the roles
    // swapped, and selfIsA says which way the stored normal and velocities have to be turned.
    auto deliver = [](Collider2D* self, Collider2D* other, const Impl::Begin& b, bool selfIsA) {
        // A callback for an earlier contact may have disabled this collider.
        if (!self->InWorld()) return;
        // The rigid body's node is added only when it is a different one, so behaviours on a
        // shared node are not told twice.
        Node* nodes[2] = {self->GetNode(), nullptr};
        if (Rigidbody2D* rb = self->AttachedRigidbody(); rb && rb->GetNode() != nodes[0])
            nodes[1] = rb->GetNode();
        Collision2D col;
        if (!b.trigger) {
            col.collider = other;
            col.rigidbody = other->AttachedRigidbody();
            col.otherCollider = self;
            col.otherRigidbody = self->AttachedRigidbody();
            col.contactCount = b.pointCount;
            for (int i = 0; i < b.pointCount; ++i) {
                col.contacts[i].point = b.points[i].point;
                // Box2D's normal points from A to B.
                col.contacts[i].normal = selfIsA ? b.points[i].normal : -b.points[i].normal;
            }
            // If A moves at (3, 0) into a resting B, A is told (-3, 0) and B is told (3, 0).
            col.relativeVelocity = selfIsA ? b.velocityB - b.velocityA : b.velocityA - b.velocityB;
        }
        for (Node* n : nodes) {
            if (!n) continue;
            // The count is read again on each pass because a callback may add or remove
            // components.
            for (size_t i = 0; i < n->ComponentCount(); ++i) {
                Component* c = n->GetComponentAt(i);
                if (c->IsDestroyed() || !c->IsActiveAndEnabled()) continue;
                if (b.trigger)
                    c->OnTriggerEnter2D(other);
                else
                    c->OnCollisionEnter2D(col);
            }
        }
    };
    for (size_t i = 0; i < m.delivering.size(); ++i) {
        const Impl::Begin& b = m.delivering[i];
        Collider2D* a = b.a.Get();
        Collider2D* c = b.b.Get();
        if (!a || !c) continue;
        deliver(a, c, b, true);
        // Both are looked up again, since the first delivery may have destroyed either one.
        if ((a = b.a.Get()) && (c = b.b.Get())) deliver(c, a, b, false);
    }
    m.delivering.clear();
}

// Box2D's tree proposes fixtures whose bounds meet the circle's box, and an exact overlap test
// decides. The sync up front makes moves since the last step count. A radius of 0 tests a single
// point.
void Physics2DSystem::OverlapCircle(const Vector2& center, float radius, std::vector<Collider2D*>& out) {
    Impl& m = *impl_;
    // Written as a negation so that a NaN radius is turned away as well. out is left untouched.
    if (!(radius >= 0) || !Finite(center)) return;
    m.Sync();
    const uint32_t stamp = ++m.queryStamp;
    b2CircleShape circle;
    circle.m_radius = radius;
    b2Transform xf;
    xf.Set(ToB2(center), 0);
    struct Query : b2QueryCallback {
        const b2CircleShape* circle;
        const b2Transform* xf;
        uint32_t stamp;
        std::vector<Collider2D*>* out;
        bool ReportFixture(b2Fixture* f) override {
            auto* r = reinterpret_cast<ColliderRec*>(f->GetUserData().pointer);
            // Returning true carries on the search; false would end it at this fixture.
            if (!r || r->queryStamp == stamp) return true;
            for (int child = 0; child < f->GetShape()->GetChildCount(); ++child)
                if (b2TestOverlap(circle, 0, f->GetShape(), child, *xf, f->GetBody()->GetTransform())) {
                    r->queryStamp = stamp;
                    out->push_back(r->collider);
                    break;
                }
            return true;
        }
    } q;
    q.circle = &circle;
    q.xf = &xf;
    q.stamp = stamp;
    q.out = &out;
    b2AABB box;
    box.lowerBound = b2Vec2(center.x - radius, center.y - radius);
    box.upperBound = b2Vec2(center.x + radius, center.y + radius);
    m.world.QueryAABB(&q, box);
}

std::vector<Collider2D*> Physics2DSystem::OverlapCircleAll(const Vector2& center, float radius) {
    std::vector<Collider2D*> out;
    OverlapCircle(center, radius, out);
    return out;
}

// Includes registered colliders that have no usable shape at present.
size_t Physics2DSystem::ColliderCount() const {
    return impl_->colliders.size();
}
uint64_t Physics2DSystem::ShapeBuildCount() const {
    return impl_->shapeBuilds;
}
// Counts Box2D bodies, among them the fixed ones of lone colliders. One rigid body with its
// collider and two lone colliders make 3.
size_t Physics2DSystem::BodyCount() const {
    return impl_->world.GetBodyCount();
}

// Settings are copied into the record before Home, because AddFixture reads them from there.
// Adding a collider that is already in the world does nothing.
void Physics2DSystem::AddCollider(Collider2D* c) {
    if (c->backend_) return;
    auto* r = new ColliderRec;
    r->collider = c;
    r->kind = KindOf(c);
    r->isTrigger = c->isTrigger;
    r->material = c->material;
    r->index = impl_->colliders.size();
    impl_->colliders.push_back(r);
    c->backend_ = r;
    impl_->Home(*r);
}

void Physics2DSystem::RemoveCollider(Collider2D* c) {
    auto* r = static_cast<ColliderRec*>(c->backend_);
    if (!r) return;
    impl_->DestroyFixtures(*r);
    // Destroying fixtures makes Box2D recompute the body's mass from what is left, so the authored
    // mass is applied again.
    if (r->owner && r->owner != &r->ownBody) Impl::ApplyMass(*r->owner);
    if (r->ownBody.body) impl_->world.DestroyBody(r->ownBody.body);
    auto& list = impl_->colliders;
    // Removal in constant time: the last record takes the freed slot and learns its new index.
    // Removing slot 1 of 4 moves record 3 there. It also works when the record is itself the last.
    list[r->index] = list.back();
    list[r->index]->index = r->index;
    list.pop_back();
    c->backend_ = nullptr;
    delete r;
}

void Physics2DSystem::AddBody(Rigidbody2D* rb) {
    if (rb->backend_) return;
    Impl& m = *impl_;
    auto* b = new BodyRec;
    b->rb = rb;
    m.CreateBody(*b, rb->GetNode(), Impl::B2Type(rb->bodyType));
    b->index = m.bodies.size();
    m.bodies.push_back(b);
    // Has to be set before colliders are looked at below, as FindOwner recognises a body in the
    // world by this pointer.
    rb->backend_ = b;
    m.ApplyBodySettings(*b, true);
    // Velocity set while there was no body, or saved by RemoveBody, takes effect now.
    b->body->SetLinearVelocity(ToB2(rb->pendingVelocity_));
    b->body->SetAngularVelocity(rb->pendingAngularVelocity_ * kDeg2Rad);
    // Colliders beneath it now move with it.
    std::vector<Collider2D*> below;
    rb->GetNode()->GetComponentsInChildren(below, false);
    for (Collider2D* c : below) {
        auto* r = static_cast<ColliderRec*>(c->backend_);
        // Colliders with a nearer rigid body keep it, because FindOwner stops at the first one
        // going up.
        if (r && Impl::FindOwner(c) != r->owner) m.Home(*r);
    }
}

// Saves the velocity so that disabling and enabling again carries the motion on. The Box2D body
// goes last, after its colliders have been moved off, because destroying it also frees any
// fixtures still on it.
void Physics2DSystem::RemoveBody(Rigidbody2D* rb) {
    auto* b = static_cast<BodyRec*>(rb->backend_);
    if (!b) return;
    Impl& m = *impl_;
    rb->pendingVelocity_ = FromB2(b->body->GetLinearVelocity());
    rb->pendingAngularVelocity_ = b->body->GetAngularVelocity() * kRad2Deg;
    // Cleared before the colliders find new homes, or FindOwner would hand them back to this body.
    rb->backend_ = nullptr;
    // Its colliders go to the next body up, or become fixed shapes.
    for (size_t i = 0; i < m.colliders.size(); ++i) {
        ColliderRec* r = m.colliders[i];
        if (r->owner == b) {
            for (b2Fixture* f : r->fixtures) b->body->DestroyFixture(f);
            r->fixtures.clear();
            // Tells Home that there are no old fixtures to destroy; they went with the loop above.
            r->owner = nullptr;
            // A collider going away with its node is not worth a fixed body of its own.
            if (!r->collider->IsDestroyed()) m.Home(*r);
        }
    }
    m.world.DestroyBody(b->body);
    auto& list = m.bodies;
    list[b->index] = list.back();
    list[b->index]->index = b->index;
    list.pop_back();
    delete b;
}

// ---------------------------------------------------------------------------------------------
// Component accessors

Rigidbody2D* Collider2D::AttachedRigidbody() const {
    auto* r = static_cast<ColliderRec*>(backend_);
    return r && r->owner ? r->owner->rb : nullptr;
}

Node* Collision2D::GetNode() const {
    return collider ? collider->GetNode() : nullptr;
}

namespace {
// Expects the backend_ of a Rigidbody2D. A collider's backend_ points to a ColliderRec and must
// not be passed here.
b2Body* BodyOf(const void* backend) {
    return backend ? static_cast<const BodyRec*>(backend)->body : nullptr;
}
}  // namespace

Vector2 Rigidbody2D::Velocity() const {
    b2Body* b = BodyOf(backend_);
    return b ? FromB2(b->GetLinearVelocity()) : pendingVelocity_;
}

void Rigidbody2D::SetVelocity(const Vector2& v) {
    if (b2Body* b = BodyOf(backend_)) {
        b->SetLinearVelocity(ToB2(v));
        // A zero velocity does not wake a sleeping body.
        if (glm::dot(v, v) > 0) b->SetAwake(true);
    } else {
        pendingVelocity_ = v;
    }
}

float Rigidbody2D::AngularVelocity() const {
    b2Body* b = BodyOf(backend_);
    return b ? b->GetAngularVelocity() * kRad2Deg : pendingAngularVelocity_;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
    if (b2Body* b = BodyOf(backend_)) {
        b->SetAngularVelocity(degreesPerSecond * kDeg2Rad);
        b->SetAwake(true);
    } else {
        // Kept in degrees, as the caller gave it; AddBody converts it to radians.
        pendingAngularVelocity_ = degreesPerSecond;
    }
}

// Without a body the force is dropped, not saved like a velocity. Non-finite values are refused
// because they would spread into the body's velocity and position.
void Rigidbody2D::AddForce(const Vector2& force, ForceMode2D mode) {
    b2Body* b = BodyOf(backend_);
    if (!b || !Finite(force)) return;
    if (mode == ForceMode2D::Impulse)
        b->ApplyLinearImpulseToCenter(ToB2(force), true);
    else
        b->ApplyForceToCenter(ToB2(force), true);
}

// A force off the centre of mass also turns the body. The point is in world coordinates.
void Rigidbody2D::AddForceAtPosition(const Vector2& force, const Vector2& worldPoint, ForceMode2D mode) {
    b2Body* b = BodyOf(backend_);
    if (!b || !Finite(force) || !Finite(worldPoint)) return;
    if (mode == ForceMode2D::Impulse)
        b->ApplyLinearImpulse(ToB2(force), ToB2(worldPoint), true);
    else
        b->ApplyForce(ToB2(force), ToB2(worldPoint), true);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
    b2Body* b = BodyOf(backend_);
    if (!b || !std::isfinite(torque)) return;
    if (mode == ForceMode2D::Impulse)
        b->ApplyAngularImpulse(torque, true);
    else
        b->ApplyTorque(torque, true);
}

Vector2 Rigidbody2D::Position() const {
    if (b2Body* b = BodyOf(backend_)) return FromB2(b->GetPosition());
    const Vector3 p = GetNode()->Position();
    return {p.x, p.y};
}

// A body's angle keeps counting, so two full turns read as 720. Taken from the node, it stays
// between -180 and 180.
float Rigidbody2D::Rotation() const {
    if (b2Body* b = BodyOf(backend_)) return b->GetAngle() * kRad2Deg;
    Vector2 p;
    float a;
    PlanarPose(GetNode(), p, a);
    return a * kRad2Deg;
}

bool Rigidbody2D::IsAwake() const {
    b2Body* b = BodyOf(backend_);
    return b && b->IsAwake();
}

void Rigidbody2D::WakeUp() {
    if (b2Body* b = BodyOf(backend_)) b->SetAwake(true);
}

// Gives nullptr when no scene is active.
Physics2DSystem* Physics2D() {
    Scene* s = Scene::Active();
    return s ? &s->Sys<Physics2DSystem>() : nullptr;
}

std::vector<Collider2D*> OverlapCircleAll(const Vector2& center, float radius) {
    Physics2DSystem* p = Physics2D();
    return p ? p->OverlapCircleAll(center, radius) : std::vector<Collider2D*>{};
}

}  // namespace jd
