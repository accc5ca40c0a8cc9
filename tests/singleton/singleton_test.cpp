#include "game/core/singleton.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace game {
namespace {

struct Service : Singleton<Service> {
    int created = 0;
    void Awake() override {
        Singleton<Service>::Awake();
        ++created;  // runs for a duplicate too
    }
};

constexpr float kFrame = 1.f / 60.f;

TEST(Singleton, DuplicateDestroysItsWholeNodeAtEndOfFrame) {
    jd::Scene scene;
    Service* first = scene.CreateNode("first")->AddComponent<Service>();
    jd::Node* dupNode = scene.CreateNode("dup");
    struct Other : jd::Behaviour {};
    Other* other = dupNode->AddComponent<Other>();
    jd::Ref<Other> otherRef(other);
    Service* dup = dupNode->AddComponent<Service>();
    EXPECT_EQ(dup->created, 1);  // its own creation code ran
    EXPECT_EQ(Service::Instance(), first);
    EXPECT_TRUE(otherRef);
    scene.Frame(kFrame);
    EXPECT_FALSE(otherRef);  // everything on the duplicate's node went
    EXPECT_EQ(scene.RootCount(), 1u);
    EXPECT_EQ(Service::Request(), first);
}

TEST(Singleton, InstanceFindsAndRegistersBeforeCreation) {
    jd::Scene scene;
    jd::Node* holder = scene.CreateNode("holder");
    holder->SetActive(false);
    Service* s = holder->AddComponent<Service>();  // not created yet: node inactive
    EXPECT_EQ(Service::Instance(), nullptr);       // inactive nodes are not searched
    holder->SetActive(true);                       // created now; registers itself
    EXPECT_EQ(Service::Instance(), s);
    EXPECT_EQ(s->created, 1);
}

TEST(Singleton, InstanceRegistersServiceWhoseCreationHasNotRun) {
    jd::Scene scene;
    // A detached tree holds a service that has not been created; Instance finds it once in the
    // scene, and its creation then finds itself already registered.
    struct Probe : jd::Behaviour {
        Service* seen = nullptr;
        void Awake() override { seen = Service::Instance(); }
    };
    auto tree = std::make_unique<jd::Node>("root");
    auto* probe = tree->AddComponent<Probe>();
    auto* svc = tree->AddComponent<Service>();
    scene.AddTree(std::move(tree));
    EXPECT_EQ(probe->seen, svc);
    EXPECT_EQ(svc->created, 1);
    EXPECT_EQ(Service::Request(), svc);
    jd::Scene::Active()->Clear();
}

TEST(Singleton, RequestLogsUntilRegisteredAndAgainAfterDestruction) {
    jd::Scene scene;
    jd::LogCapture log;
    const std::string line = "There is no instance of Service in the scene";
    EXPECT_EQ(Service::Request(), nullptr);
    EXPECT_EQ(log.Count(line), 1);
    jd::Node* n = scene.CreateNode("svc");
    n->AddComponent<Service>();
    EXPECT_NE(Service::Request(), nullptr);
    EXPECT_EQ(log.Count(line), 1);
    jd::Destroy(n);
    scene.Frame(kFrame);
    EXPECT_EQ(Service::Request(), nullptr);
    EXPECT_EQ(log.Count(line), 2);
    EXPECT_EQ(Service::Instance(), nullptr);  // searches again, finds nothing, no message
    EXPECT_EQ(log.Count(line), 2);
}

TEST(Singleton, ForceRequestCreatesOne) {
    jd::Scene scene;
    Service* s = Service::ForceRequest();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Service::ForceRequest(), s);
    EXPECT_EQ(scene.RootCount(), 1u);
}

}  // namespace
}  // namespace game
