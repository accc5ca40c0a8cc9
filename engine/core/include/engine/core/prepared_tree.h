#pragma once
// A copy of a template built ahead over several frames, outside the scene (a level made behind a
// screen fade): the copy in slices, then each component's PrepareAhead. Nothing of it acts, draws,
// collides or is found until it is taken into the scene (Scene::AddTree), which creates its
// components as it would those of an Instantiate.
#include <chrono>
#include <memory>

#include "engine/core/data_file.h"

namespace jd {

class Component;
class Node;
class Scene;

class PreparedTree {
  public:
    PreparedTree(Scene& scene, const Node& source);
    ~PreparedTree();
    PreparedTree(const PreparedTree&) = delete;
    PreparedTree& operator=(const PreparedTree&) = delete;

    // Works for about budgetSeconds (to the end with a negative budget); true when all is done.
    bool Step(double budgetSeconds);
    bool Done() const { return done_; }
    // The finished copy, detached (finished first if need be); empty after the first call.
    std::unique_ptr<Node> Take();

  private:
    Scene& scene_;
    TreeCopy copy_;
    std::unique_ptr<Node> root_;
    std::vector<Component*> components_;  // of the copy, in hierarchy order, still preparing
    size_t next_ = 0;
    bool done_ = false;
};

}  // namespace jd
