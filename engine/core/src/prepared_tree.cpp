/*
 * Builds a copy of a node tree in time slices, so that the cost can be spread over several calls.
 * Step first advances the copy, then gathers the components of the finished tree and lets them
 * prepare one after another, keeping its place in root_ and next_ between calls. Take finishes
 * whatever is left and hands the tree over.
 */
#include "engine/core/prepared_tree.h"

#include "engine/core/component.h"
#include "engine/core/scene.h"

namespace jd {

namespace {
void Collect(Node& n, std::vector<Component*>& out) {
    for (size_t i = 0; i < n.ComponentCount(); ++i) out.push_back(n.GetComponentAt(i));
    for (size_t i = 0; i < n.ChildCount(); ++i) Collect(*n.GetChild(i), out);
}
}  // namespace

PreparedTree::PreparedTree(Scene& scene, const Node& source) : scene_(scene), copy_(source) {}

PreparedTree::~PreparedTree() = default;

bool PreparedTree::Step(double budgetSeconds) {
    using Clock = std::chrono::steady_clock;
    if (done_) return true;
    // A negative budget means no deadline, which is how Take runs the rest in one go.
    const Clock::time_point until = budgetSeconds < 0
                                        ? Clock::time_point::max()
                                        : Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                             std::chrono::duration<double>(budgetSeconds));
    if (!root_) {
        if (!copy_.Step(until)) return false;
        root_ = copy_.Take();
        // Components that a component adds while it prepares belong to it: only these are asked.
        Collect(*root_, components_);
        if (Clock::now() >= until) return false;
    }
    while (next_ < components_.size()) {
        // A component that reports false is asked again on the next call, because next_ has not
        // moved.
        if (!components_[next_]->PrepareAhead(scene_, until)) return false;
        ++next_;
        // After the last component the deadline no longer matters: the tree is done, and the
        // caller is spared another call.
        if (Clock::now() >= until && next_ < components_.size()) return false;
    }
    done_ = true;
    return true;
}

std::unique_ptr<Node> PreparedTree::Take() {
    Step(-1);
    return std::move(root_);
}

}  // namespace jd
