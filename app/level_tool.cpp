/*
 * Rewrites the edge collider of one node in a level file as a ring of points. The file is parsed
 * whole as JSON, the node is found by its path of names, the point count comes from one of its
 * components and the points go into another. The helpers return pointers into the document, so the
 * change lands in the text that is written back, and the checks on the data all come before that
 * write.
 */
#include "app/level_tool.h"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/serialization/file_io.h"
#include "game/liquid/particle_contacts.h"

namespace {

using Json = nlohmann::ordered_json;

// Also keeps the later narrowing to int32_t exact.
constexpr int kMostEdges = 4096;

int Usage(std::ostream& err) {
    err << "usage: juicydig level create-circle FILE NODE\n";
    return 2;
}

Json* Component(Json& node, const std::string& type) {
    if (!node.contains("components") || !node["components"].is_array()) return nullptr;
    for (Json& c : node["components"])
        if (c.is_object() && c.value("type", "") == type) return &c;
    return nullptr;
}

// The node at a path of names; the first name is the file's top node.
Json* FindNode(Json& top, const std::string& path) {
    std::vector<std::string> names;
    std::stringstream in(path);
    for (std::string part; std::getline(in, part, '/');) names.push_back(part);
    if (names.empty() || !top.is_object() || top.value("name", "") != names[0]) return nullptr;
    Json* at = &top;
    for (size_t i = 1; i < names.size(); ++i) {
        Json* next = nullptr;
        // contains() is asked first because [] on a non-const Json would add the missing key. The
        // first child with the name is taken; a later one of the same name isn't tried.
        if (at->contains("children") && (*at)["children"].is_array())
            for (Json& child : (*at)["children"])
                if (child.is_object() && child.value("name", "") == names[i]) {
                    next = &child;
                    break;
                }
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

int CreateCircle(const std::string& file, const std::string& path, std::ostream& out, std::ostream& err) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        err << file << ": cannot be read\n";
        return 1;
    }
    Json doc = Json::parse(in, nullptr, false);
    if (doc.is_discarded()) {
        err << file << ": not valid JSON\n";
        return 1;
    }
    Json* node = FindNode(doc, path);
    if (!node) {
        err << file << ": no node " << path << "\n";
        return 1;
    }
    Json* gate = Component(*node, "TestCollision");
    Json* edge = Component(*node, "EdgeCollider2D");
    if (!gate || !edge) {
        err << file << ": " << path << ": needs a TestCollision and an EdgeCollider2D\n";
        return 1;
    }
    // A missing NumEdges reads as 0 and fails the lower limit; 8.0 is parsed as a float and fails
    // too.
    const Json edges = gate->value("NumEdges", Json(0));
    if (!edges.is_number_integer() || edges.get<int64_t>() < 2 || edges.get<int64_t>() > kMostEdges) {
        err << file << ": " << path << ": TestCollision.NumEdges must be a whole number from 2 to " << kMostEdges << "\n";
        return 1;
    }
    Json points = Json::array();
    for (const jd::Vector2& p : game::GateCirclePoints(edges.get<int32_t>())) points.push_back({p.x, p.y});
    (*edge)["points"] = points;
    // ordered_json keeps members in the order they were read, so the rewrite doesn't shuffle the
    // file; dump(1) indents by one space.
    const std::string text = doc.dump(1) + "\n";
    std::string error;
    if (!jd::ReplaceFileDurably(file, std::vector<uint8_t>(text.begin(), text.end()), error)) {
        err << error << "\n";
        return 1;
    }
    out << path << ": " << edges.get<int32_t>() << " points on the ring\n";
    return 0;
}

}  // namespace

int RunLevelTool(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // argc is tested first, so argv[0] is read only when it exists.
    if (argc == 3 && std::string(argv[0]) == "create-circle") return CreateCircle(argv[1], argv[2], out, err);
    return Usage(err);
}
