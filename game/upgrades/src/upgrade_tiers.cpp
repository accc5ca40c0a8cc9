/*
 * Moves upgrade tiers between a scene, the saved record and the JSON of a replay file. The
 * upgrades found by walking the scene's node tree decide which names count, both when tiers are
 * collected and when they are applied. Reading checks the member's shape and range strictly, while
 * writing replaces that one member and keeps the document's others.
 */
#include "game/upgrades/upgrade_tiers.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "game/core/game_data.h"
#include "game/upgrades/upgrade.h"

namespace game {

namespace {
constexpr const char* kMember = "upgrades";

std::vector<UpgradeBase*> SceneUpgrades(jd::Scene& scene) {
    std::vector<UpgradeBase*> out;
    std::vector<jd::Node*> stack;
    // Children and roots are pushed in reverse because the stack hands back the last one first.
    // Roots A (with children B and C) and D are therefore visited as A, B, C, D, which is the
    // scene order that SceneUpgradeTiers returns.
    for (size_t i = scene.RootCount(); i-- > 0;) stack.push_back(scene.GetRoot(i));
    while (!stack.empty()) {
        jd::Node* n = stack.back();
        stack.pop_back();
        n->GetComponents(out);
        for (size_t i = n->ChildCount(); i-- > 0;) stack.push_back(n->GetChild(i));
    }
    return out;
}

bool ReadJson(const std::string& path, nlohmann::json& doc, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    // With exceptions turned off by the last argument, malformed text gives a discarded value,
    // which the next test turns into an error.
    doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        *error = path + ": not a JSON object";
        return false;
    }
    return true;
}
}  // namespace

UpgradeTiers SceneUpgradeTiers(jd::Scene& scene) {
    UpgradeTiers out;
    for (UpgradeBase* u : SceneUpgrades(scene)) {
        const bool seen =
            std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == u->UpgradeName(); });
        // Upgrades of one class share a saved tier, so skipping a repeated name loses nothing.
        // GetTierIndex also creates a missing saved entry at 0.
        if (!seen) out.emplace_back(u->UpgradeName(), u->GetTierIndex());
    }
    return out;
}

void ApplyUpgradeTiers(jd::Scene& scene, GameData& data, const UpgradeTiers& tiers) {
    const std::vector<UpgradeBase*> upgrades = SceneUpgrades(scene);
    for (const auto& [name, tier] : tiers) {
        // A plain copy: the browser build's compiler cannot capture a structured binding.
        const std::string& wanted = name;
        const bool known = std::any_of(upgrades.begin(), upgrades.end(),
                                       [&](UpgradeBase* u) { return u->UpgradeName() == wanted; });
        if (!known) {
            jd::LogInfo("The replay names an upgrade this game does not have: " + name);
            continue;
        }
        // The tier is not checked against the table here; CurrentTier clamps it when it is read.
        // Upgrades that the record does not name keep their saved tier, and this function raises
        // no controller event.
        data.UpgradeData.Set(name, tier);
    }
}

bool ReadReplayUpgrades(const std::string& path, UpgradeTiers& out, bool* present, std::string* error) {
    out.clear();
    *present = false;
    nlohmann::json doc;
    if (!ReadJson(path, doc, error)) return false;
    // Absence is not an error. An empty "upgrades" object differs from it: out is empty as well,
    // but present becomes true.
    if (!doc.contains(kMember)) return true;
    const nlohmann::json& m = doc[kMember];
    if (!m.is_object()) {
        *error = path + ": \"upgrades\" must be an object of upgrade names and tiers";
        return false;
    }
    for (const auto& [name, tier] : m.items()) {
        // The type test comes first because get would throw on a string. A fraction, even 2.0, is
        // refused, and the upper limit keeps the cast to int32_t below from overflowing. After a
        // failure out may still hold the entries read before the bad one.
        if (!tier.is_number_integer() || tier.get<int64_t>() < 0 ||
            tier.get<int64_t>() > std::numeric_limits<int32_t>::max()) {
            *error = path + ": \"upgrades\"." + name + " must be a tier index (a whole number from 0)";
            return false;
        }
        out.emplace_back(name, static_cast<int32_t>(tier.get<int64_t>()));
    }
    *present = true;
    return true;
}

namespace {
nlohmann::json TiersJson(const UpgradeTiers& tiers) {
    // Starting from an object makes an empty list come out as {} rather than null, which
    // ReadReplayUpgrades would refuse.
    nlohmann::json m = nlohmann::json::object();
    for (const auto& [name, tier] : tiers) m[name] = tier;
    return m;
}
}  // namespace

std::string WithUpgradeTiers(const std::string& jsonObject, const UpgradeTiers& tiers) {
    nlohmann::json doc = nlohmann::json::parse(jsonObject, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) doc = nlohmann::json::object();
    doc[kMember] = TiersJson(tiers);
    return doc.dump();
}

bool WriteReplayUpgrades(const std::string& path, const UpgradeTiers& tiers, std::string* error) {
    nlohmann::json doc;
    if (!ReadJson(path, doc, error)) return false;
    doc[kMember] = TiersJson(tiers);
    // Opening with trunc empties the file, so this must follow the complete read above. A file
    // that cannot be parsed is left untouched.
    std::ofstream out(path, std::ios::trunc);
    out << doc.dump(1) << "\n";
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace game
